// Binding the wrapper by name and the private description query, against the
// libraries built beside the tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "module/host/analysisbinding.h"
#include "module/host/kavraprivate.h"
#include "module/host/tkavrabinding.h"
#include "sys/library.h"

namespace {

// Holds one entry per device reported by Collect; it is global and outlives each test, so it is
// cleared before every enumeration.
std::vector<std::string> g_devices;

// Enumeration callback: a null GUID marks the default device and gets the "default: " prefix, any
// other gets "device: ". It returns TRUE on every call.
BOOL Collect(const GUID* guid, const char* description, const char*, void*) {
    g_devices.push_back(std::string(guid == nullptr ? "default: " : "device: ") + description);
    return TRUE;
}

TEST(Binding, TheWrapperIsBoundByNameAndWorks) {
    // Without a name, the table is bound from the default wrapper library; the pointers checked
    // next stay null until this returns KAVRA_OK.
    ASSERT_EQ(LoadFunctionsNotLinkToLib(), KAVRA_OK);
    ASSERT_NE(fptKavraCreate, nullptr);
    ASSERT_NE(fptSetDPFLoggingLevel, nullptr);
    g_devices.clear();
    ASSERT_EQ(fptKavraEnumerateA(Collect, nullptr), KAVRA_OK);
    // At least two entries are required, yet only the first is checked, for the default prefix.
    ASSERT_GE(g_devices.size(), 2u);
    EXPECT_EQ(g_devices[0].rfind("default: ", 0), 0u);  // the default device comes first, without a GUID
    ItKavra* kavra = nullptr;
    // The created instance is released below, so the test leaves no reference behind.
    ASSERT_EQ(fptKavraCreate(nullptr, &kavra, nullptr), KAVRA_OK);
    ASSERT_NE(kavra, nullptr);
    kavra->Release();
}

TEST(Binding, AMissingLibraryOrEntryPointLeavesTheTableEmpty) {
    // The previous test left fptKavraCreate bound, so a null here shows that a failed load clears
    // the whole table instead of keeping old pointers.
    EXPECT_EQ(LoadFunctionsNotLinkToLib("no-such-wrapper"), KAVRAERR_GENERIC);
    EXPECT_EQ(fptKavraCreate, nullptr);
    // The sound library itself lacks the wrapper's entry points.
    EXPECT_EQ(LoadFunctionsNotLinkToLib("kavra"), KAVRAERR_GENERIC);
    EXPECT_EQ(fptSetLoggingProc, nullptr);
}

TEST(Binding, ThePrivateDescriptionGivesDriverTypeAndWaveDevice) {
    // KavraPrivateCreate hands ownership of the query object to the unique_ptr.
    std::unique_ptr<CTKavraPrivate> query;
    ASSERT_EQ(KavraPrivateCreate(&query), KAVRA_OK);
    KavraDescription description;
    // A null device asks for the default device's description.
    ASSERT_EQ(query->PrvGetDeviceDescription(nullptr, &description), KAVRA_OK);
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->Type, KAVRADEVICE_TYPE_STANDARD);
    EXPECT_EQ(description->DataFlow, KAVRADEVICE_DATAFLOW_RENDER);
    EXPECT_EQ(description->WaveDeviceId, 0u);
    ASSERT_NE(description->Description, nullptr);
    EXPECT_GT(std::strlen(description->Description), 0u);
}

}  // namespace

namespace {

TEST(AnalysisBinding, TheAnalysisLibraryIsBoundFromTheProgramsDirectory) {
    // InitAnalyzer returns 1 when the library and all its entry points are bound, and 0 otherwise.
    ASSERT_EQ(InitAnalyzer(), 1);
    EXPECT_NE(g_hinstAnalyzer, nullptr);
    EXPECT_NE(g_fxnAnalyze, nullptr);
    EXPECT_NE(g_fxnGetDBPower, nullptr);
    EXPECT_NE(g_fxnShowData, nullptr);
    EXPECT_NE(g_fxnFindLag, nullptr);
    EXPECT_NE(g_fxnMeasureDistortion, nullptr);
    EXPECT_NE(g_fxnFindGlitches, nullptr);
    // CloseAnalyzer unloads the library and nulls every entry point, as the next two checks show.
    EXPECT_EQ(CloseAnalyzer(), 1);
    EXPECT_EQ(g_fxnAnalyze, nullptr);
    EXPECT_EQ(g_fxnFindGlitches, nullptr);
    // With nothing bound, showing data is a harmless no-op.
    EXPECT_EQ(ShowData(nullptr), 1);
}

TEST(AnalysisBinding, ALibraryInTheCurrentDirectoryIsNeverPickedUp) {
    // A copy of the analysis library under a name nothing beside the program has.
    char directory[] = "/tmp/sorrel-cwd-XXXXXX";
    // mkdtemp rewrites the XXXXXX in place, so directory names the real folder from here on.
    ASSERT_NE(::mkdtemp(directory), nullptr);
    std::string copy = std::string(directory) + "/libdecoyanalysis.so";
    std::filesystem::copy_file(sys::ProgramDirectory() + "/liblumet.so", copy);
    std::string previous = std::filesystem::current_path();
    // The decoy now exists only in the current directory; InitAnalyzer must return 0, which shows
    // that it searches only beside the program. EXPECT, not ASSERT, keeps going to the restore
    // below.
    std::filesystem::current_path(directory);
    EXPECT_EQ(InitAnalyzer("decoyanalysis"), 0);
    EXPECT_EQ(g_hinstAnalyzer, nullptr);
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(directory);
}

TEST(AnalysisBinding, ALibraryWithoutTheEntryPointsIsRefused) {
    EXPECT_EQ(InitAnalyzer("no-such-analysis"), 0);
    // A library that loads but lacks the analysis entry points is refused just like a missing one.
    EXPECT_EQ(InitAnalyzer("kavra"), 0);
    EXPECT_EQ(g_fxnAnalyze, nullptr);
    // Unbinds anything left over, so later tests start from an empty table.
    CloseAnalyzer();
}

}  // namespace
