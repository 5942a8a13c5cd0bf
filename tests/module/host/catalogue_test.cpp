// The catalogue as data: rows, tree, IDs and flag words.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

#include "module/families/notify.h"
#include "module/host/catalogue.h"
#include "tests/module/modulelog.h"

namespace {

int Depth(const tcinfo_tag& row) {
    int d = 0;
    while (row.szName[d] == ' ') ++d;
    return d;
}

TEST(Catalogue, TreeIsWellFormedAndEveryCaseHasAUniqueIdAndAFunction) {
    std::set<std::string> ids;
    int cases = 0;
    std::vector<std::string> path;
    for (DWORD i = 0; i < kCatalogueRows; ++i) {
        const tcinfo_tag& row = rgTestCaseInfo[i];
        int depth = Depth(row);
        ASSERT_LE(depth, static_cast<int>(path.size())) << "row " << i << " has no parent";
        path.resize(static_cast<std::size_t>(depth));
        path.push_back(row.szName + depth);
        std::string full;
        for (const auto& part : path) full += (full.empty() ? "" : "\\") + part;
        EXPECT_LE(full.size(), 255u) << full;
        bool isCase = row.szID[0] != '\0';
        EXPECT_EQ(isCase, row.pfnTest != nullptr) << i;
        EXPECT_EQ(isCase, depth == 3) << i;
        if (isCase) {
            ++cases;
            EXPECT_TRUE(ids.insert(row.szID).second) << "duplicate ID " << row.szID;
        }
    }
    EXPECT_EQ(cases, 95);
    EXPECT_STREQ(rgTestCaseInfo[0].szName, "Sorrel - Kavra Driver Test");
    EXPECT_STREQ(rgTestCaseInfo[98].szName, "KavraCapTest - Kavra Capture Driver Test");
    EXPECT_STREQ(rgTestCaseInfo[3].szName, "   Driver Certification test");
}

TEST(Catalogue, FlagWordsFollowTheGroupsOfCases) {
    const std::map<std::string, DWORD> extra = {
        {"11", TCF_NEEDSFOREGROUND},  {"18", TCF_NEEDSFOREGROUND},  {"36.1", TCF_NEEDSFOREGROUND},
        {"36.2", TCF_NEEDSFOREGROUND}, {"38.1", TCF_PENDINGIS3DPASS}, {"38.5", TCF_PENDINGIS3DPASS},
        {"42", TCF_PENDINGIS3DPASS},  {"46", TCF_PENDINGIS3DPASS},  {"50.2", TCF_PENDINGIS3DPASS},
        {"50.1", TCF_PENDINGISVMPASS}, {"50.3", TCF_PENDINGISVMPASS}, {"90.1", TCF_NEEDSLOOPBACK},
        {"90.2", TCF_NEEDSLOOPBACK},  {"101", DWORD{TCF_PENDINGIS3DPASS} | TCF_MANUAL},
        {"104", DWORD{TCF_PENDINGIS3DPASS} | TCF_MANUAL}, {"300", TCF_MANUAL}, {"1", 0}, {"15.2", 0}, {"200", 0},
        {"50.4", 0}};
    for (DWORD i = 0; i < kCatalogueRows; ++i) {
        const tcinfo_tag& row = rgTestCaseInfo[i];
        if (row.szID[0] == '\0') continue;
        DWORD device = i <= 97 ? TCF_NEEDSRENDER : TCF_NEEDSCAPTURE;
        EXPECT_EQ(row.dwFlags & (TCF_NEEDSRENDER | TCF_NEEDSCAPTURE), device) << row.szID;
        auto it = extra.find(row.szID);
        if (it != extra.end()) {
            EXPECT_EQ(row.dwFlags & ~device, it->second) << row.szID;
        }
    }
}

TEST(Catalogue, FamiliesNotBuiltYetSayNotImplemented) {
    ModuleLog log;
    EXPECT_EQ(Test_BufferMultiNotify(), TPR_NOTIMPL);
    EXPECT_EQ(log.Take(), std::vector<std::string>{"NOT IMPL: Test_BufferMultiNotify is not built yet"});
}

}  // namespace
