// Settings: binary values stored as hexadecimal lines, the harness's keys saved and
// restored through a settings file, the selection by full name, damaged files, and
// which file the profile operations reach while a restore or save is under way.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

#include "fixture.h"
#include "sys/library.h"
#include "sys/profile.h"
#include "sys/profile_document.h"

namespace {

// Every helper below reads this section, and every file a test writes starts with the matching
// "[Fixture Module]" header, so the two names must stay in step.
constexpr const char* kSection = "Fixture Module";

// Ends the shell's filter and then its log when the session is destroyed, so a test that drops its
// session also closes them.
struct Session : HarnessSession {
    using HarnessSession::HarnessSession;
    ~Session() {
        shell->EndFilter();
        shell->EndLog();
    }
};

// A failed Start() is recorded with EXPECT rather than ASSERT, because an ASSERT cannot be used in
// a function that returns a value; the test then goes on with the session as it is. Every session
// started here has SF_QUIET set.
std::unique_ptr<Session> StartSession() {
    auto session = std::make_unique<Session>();
    EXPECT_TRUE(session->Start());
    session->shell->SetFlags(SF_QUIET);
    return session;
}

// Reads straight from the file through sys::ProfileRead rather than through the shell, so a test
// sees what was actually stored. A missing key gives std::nullopt, which the tests use to prove a
// deletion.
std::optional<std::string> Key(const std::string& file, const std::string& key) {
    return sys::ProfileRead(file, kSection, key);
}

// The section's keys that start with `prefix`, as written.
std::vector<std::string> KeysStartingWith(const std::string& file, const std::string& prefix) {
    // rfind with a start position of 0 can only match at the front, so this is a case-sensitive
    // prefix test; the tests check "Blob" and "BLOB" separately for that reason. The keys keep the
    // order ProfileKeys returns them in, and the tests compare them as whole vectors.
    std::vector<std::string> keys;
    for (const auto& key : sys::ProfileKeys(file, kSection))
        if (key.rfind(prefix, 0) == 0) keys.push_back(key);
    return keys;
}

// Formats bytes[from, from + count) as uppercase pairs, so Bytes(2) gives "052A". Nothing here
// checks that from + count stays within the vector; the caller must keep it there.
std::string Hex(const std::vector<BYTE>& bytes, std::size_t from, std::size_t count) {
    std::string text;
    // Two hex digits and the terminator that snprintf always writes.
    char digits[3];
    for (std::size_t i = from; i < from + count; ++i) {
        std::snprintf(digits, sizeof digits, "%02X", bytes[i]);
        text += digits;
    }
    return text;
}

// Each byte is i * 37 + 5 cut to eight bits: 5, 42, 79, and at i = 7 the value 264 wraps to 8.
// Because 37 is odd, the first 256 bytes are all different, so a byte read back from the wrong
// place is noticed.
std::vector<BYTE> Bytes(std::size_t count) {
    std::vector<BYTE> bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<BYTE>(i * 37 + 5);
    return bytes;
}

// The full names that the save test expects under testcasename keys for kPassingRow, kDeepRow and
// kOtherRow, and that a restore maps back to those rows.
const char* const kPassingName = "Fixture Root\\Automatic\\Passing case";
const char* const kDeepName = "Fixture Root\\Nested\\Deeper\\Deep case";
const char* const kOtherName = "Second Root\\Other case";

// Resets the shared Fixture both before and after each test so nothing carries over. The member
// home is constructed before SetUp runs and gives each test its own paths through File() and
// DefaultProfile().
class Settings : public ::testing::Test {
protected:
    void SetUp() override { Fixture().Reset(); }
    void TearDown() override { Fixture().Reset(); }

    ScratchHome home;
};

// Runs on a started session with no settings file chosen, so the shell's profile calls land in
// home.DefaultProfile(); the profile member keeps that path so that Key can check what reached
// disk.
class BinaryValues : public Settings {
protected:
    void SetUp() override {
        Settings::SetUp();
        session = StartSession();
        shell = session->shell;
        profile = home.DefaultProfile();
    }
    std::unique_ptr<Session> session;
    // Borrowed from session and only valid while session exists.
    CBrannock* shell = nullptr;
    std::string profile;
};

// A line holds at most 30 bytes, which is 60 hex digits. So 31 bytes need Hex0000 with 30 of them,
// Hex0001 with the last one, and a Size key. Neighbour is written first to show that the delete at
// the end touches only Blob's keys.
TEST_F(BinaryValues, ThirtyOneBytesAreASizeAndTwoLinesAndDeletingRemovesAllThree) {
    ASSERT_TRUE(shell->WriteProfileStringA("Neighbour", "stays"));
    const auto data = Bytes(31);
    ASSERT_TRUE(shell->WriteProfileBinary("Blob", data.data(), 31));
    EXPECT_EQ(KeysStartingWith(profile, "Blob."),
              (std::vector<std::string>{"Blob.Size", "Blob.Hex0000", "Blob.Hex0001"}));
    EXPECT_EQ(Key(profile, "Blob.Size"), "31");
    EXPECT_EQ(Key(profile, "Blob.Hex0000"), Hex(data, 0, 30));
    EXPECT_EQ(Key(profile, "Blob.Hex0001"), Hex(data, 30, 1));

    EXPECT_EQ(shell->GetProfileBinarySize("Blob"), 31u);
    std::vector<BYTE> back(31);
    // GetProfileBinary returns how many bytes it copied, here all 31.
    EXPECT_EQ(shell->GetProfileBinary("Blob", back.data(), 31), 31u);
    EXPECT_EQ(back, data);

    // A null pointer with length 0 deletes the value. The check uses the prefix "Blob" without the
    // dot so that no stray key is missed, and GetProfileBinarySize then reports 0.
    EXPECT_TRUE(shell->WriteProfileBinary("Blob", nullptr, 0));
    EXPECT_TRUE(KeysStartingWith(profile, "Blob").empty());
    EXPECT_EQ(Key(profile, "Neighbour"), "stays");
    EXPECT_EQ(shell->GetProfileBinarySize("Blob"), 0u);
}

// 32 * 30 = 960 bytes fill exactly 32 lines. The last line is number 31, which is written in
// lowercase hexadecimal as 001f, not as decimal 0031.
TEST_F(BinaryValues, ThirtyTwoLinesAreNumberedUpTo001f) {
    const auto data = Bytes(32 * 30);
    ASSERT_TRUE(shell->WriteProfileBinary("Wide", data.data(), static_cast<UINT>(data.size())));
    std::vector<std::string> expected = {"Wide.Size"};
    char key[32];
    for (int line = 0; line < 32; ++line) {
        // %04x builds the expected names in lowercase hex, four digits wide: 10 becomes 000a and
        // 31 becomes 001f.
        std::snprintf(key, sizeof key, "Wide.Hex%04x", line);
        expected.push_back(key);
    }
    EXPECT_EQ(KeysStartingWith(profile, "Wide."), expected);
    EXPECT_EQ(expected.back(), "Wide.Hex001f");
    std::vector<BYTE> back(data.size());
    // All 960 bytes come back in one call when the buffer is large enough.
    EXPECT_EQ(shell->GetProfileBinary("Wide", back.data(), static_cast<UINT>(back.size())), data.size());
    EXPECT_EQ(back, data);
    EXPECT_TRUE(shell->WriteProfileBinary("Wide", nullptr, 0));
    EXPECT_TRUE(KeysStartingWith(profile, "Wide").empty());
}

// The 16-byte buffer is filled with 0xEE, so the check at index 10 shows that a 10-byte request
// copies exactly 10 bytes. A zero size, a null buffer and an absent value each return 0.
TEST_F(BinaryValues, ASmallerBufferGetsOnlyItsShare) {
    const auto data = Bytes(31);
    ASSERT_TRUE(shell->WriteProfileBinary("Blob", data.data(), 31));
    std::vector<BYTE> back(16, 0xEE);
    EXPECT_EQ(shell->GetProfileBinary("Blob", back.data(), 10), 10u);
    EXPECT_TRUE(std::equal(back.begin(), back.begin() + 10, data.begin()));
    EXPECT_EQ(back[10], 0xEE);
    EXPECT_EQ(shell->GetProfileBinary("Blob", back.data(), 0), 0u);
    EXPECT_EQ(shell->GetProfileBinary("Blob", nullptr, 10), 0u);
    EXPECT_EQ(shell->GetProfileBinary("Missing", back.data(), 10), 0u);
}

// Reading stops at the first problem and keeps what came before it. A problem is a pair that is
// not two hex digits, an odd trailing digit, a missing line, or reaching the count in Size,
// whichever comes first. Hex digits are accepted in either case. So "0A0BZZ0D" gives two bytes,
// Size=2 over four bytes gives two, and Size=100 over two bytes gives two. A Size that is not a
// number gives none, and so does a missing Hex0000, even when Hex0001 exists.
TEST_F(BinaryValues, DamagedValuesEndReadingCleanly) {
    struct Case {
        const char* lines;
        std::vector<BYTE> expected;
    };
    // One full line: 30 bytes written as 60 hex digits, used by the check after the loop.
    const std::string full = Hex(Bytes(30), 0, 30);
    const Case cases[] = {
        {"Blob.Size=4\nBlob.Hex0000=0A0B0C0D\n", {0x0A, 0x0B, 0x0C, 0x0D}},
        {"Blob.Size=4\nBlob.Hex0000=0a0bfCFf\n", {0x0A, 0x0B, 0xFC, 0xFF}},
        {"Blob.Size=4\nBlob.Hex0000=0A0B0\n", {0x0A, 0x0B}},
        {"Blob.Size=4\nBlob.Hex0000=0A0BZZ0D\n", {0x0A, 0x0B}},
        {"Blob.Size=4\nBlob.Hex0000=0A-B0C0D\n", {0x0A}},
        {"Blob.Size=4\nBlob.Hex0000=0AG\n", {0x0A}},
        {"Blob.Size=4\n", {}},
        {"Blob.Size=4\nBlob.Hex0001=0A0B0C0D\n", {}},
        {"Blob.Size=100\nBlob.Hex0000=0A0B\n", {0x0A, 0x0B}},
        {"Blob.Size=2\nBlob.Hex0000=0A0B0C0D\n", {0x0A, 0x0B}},
        {"Blob.Size=abc\nBlob.Hex0000=0A0B\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        // WriteFile replaces the whole profile, so each case starts from only its own lines.
        WriteFile(profile, std::string("[Fixture Module]\n") + c.lines);
        // The 0xEE sentinel shows at back[n] whether anything was written past the bytes reported.
        // n is at most 4 here, so back[n] stays inside the 64 bytes.
        std::vector<BYTE> back(64, 0xEE);
        const UINT n = shell->GetProfileBinary("Blob", back.data(), static_cast<UINT>(back.size()));
        // An ASSERT inside the loop stops the whole test at the first wrong count, not only the
        // current case.
        ASSERT_EQ(n, c.expected.size());
        EXPECT_TRUE(std::equal(c.expected.begin(), c.expected.end(), back.begin()));
        EXPECT_EQ(back[n], 0xEE) << "nothing written past what was read";
    }
    // An empty line ends the value even when more is promised.
    WriteFile(profile, "[Fixture Module]\nBlob.Size=60\nBlob.Hex0000=" + full + "\nBlob.Hex0001=\nBlob.Hex0002=0A\n");
    std::vector<BYTE> back(64);
    // Size=60 promises two lines, but the empty Hex0001 ends the value after the 30 bytes of
    // Hex0000, so Hex0002 is never reached.
    EXPECT_EQ(shell->GetProfileBinary("Blob", back.data(), 64), 30u);
}

// The Size here is the largest 32-bit value, which cannot describe the lines present, and one line
// is spelt in capitals. The delete must still remove both lines, so the test expects this removal
// to match keys without regard to case. Keep shows that unrelated keys survive.
TEST_F(BinaryValues, DeletingAValueWhoseSizeIsGarbledRemovesItsLines) {
    WriteFile(profile, "[Fixture Module]\nBlob.Size=4294967295\nBlob.Hex0000=0A\nBLOB.HEX0001=0B\nKeep=1\n");
    EXPECT_TRUE(shell->WriteProfileBinary("Blob", nullptr, 0));
    EXPECT_TRUE(KeysStartingWith(profile, "Blob").empty());
    EXPECT_TRUE(KeysStartingWith(profile, "BLOB").empty());
    EXPECT_EQ(Key(profile, "Keep"), "1");
}

// GetProfileStringA returns the number of characters copied, not counting the terminator: 5 for
// "value". With a 4-byte buffer the default is cut to "def" and 3 is returned. WriteProfileInt
// keeps the full unsigned 32-bit range, and a missing number gives the default 7.
TEST_F(BinaryValues, StringsAndNumbersAndTheListOfKeys) {
    ASSERT_TRUE(shell->WriteProfileStringA("Name", "value"));
    ASSERT_TRUE(shell->WriteProfileInt("Count", 4294967295u));
    char buffer[64];
    EXPECT_EQ(shell->GetProfileStringA("Name", "default", buffer, sizeof buffer), 5);
    EXPECT_STREQ(buffer, "value");
    EXPECT_EQ(shell->GetProfileStringA("Missing", "default", buffer, 4), 3);
    EXPECT_STREQ(buffer, "def");
    EXPECT_EQ(shell->GetProfileIntA("Count", 7), 4294967295u);
    EXPECT_EQ(shell->GetProfileIntA("Missing", 7), 7u);
    // A null key lists the key names, each ended by a NUL, the list by another.
    std::memset(buffer, 'x', sizeof buffer);
    // With both the key and the default null, the call lists the section's keys instead of reading
    // a value.
    const int n = shell->GetProfileStringA(nullptr, nullptr, buffer, sizeof buffer);
    // "Name\0Count\0" has 11 characters, so n is 11, a count that leaves out the final terminator.
    // Adding 1 takes that terminator in, giving the 12 characters compared.
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(n) + 1), std::string("Name\0Count\0", 12));
    // A null value deletes the key, while a null key name is refused with FALSE.
    EXPECT_TRUE(shell->WriteProfileStringA("Name", nullptr));
    EXPECT_EQ(Key(profile, "Name"), std::nullopt);
    EXPECT_FALSE(shell->WriteProfileStringA(nullptr, "value"));
}

// What one harness saves, a fresh one restores.
TEST_F(Settings, EverythingSavedComesBackInAFreshHarness) {
    // The first harness saves to run1.pro inside its own block, so its session is destroyed before
    // the second harness starts and restores from the same file. The raw keys are checked in
    // between.
    const std::string pro = home.File("run1.pro");
    // Only option bits are used here, because the restore is checked through Flags() &
    // SF_OPTIONSMASK.
    const DWORD options = SF_RANDOM | SF_STRESS | SF_QUIET | SF_MANUAL | SF_VARITER | SF_TOOLBAR;
    // The fields are faceName, height, weight, styleAndCharset and precisionAndFamily. FontAttr
    // stores the last four in decimal, so 0x010000EE is 16777454 and 0x01020031 is 16908337.
    const FontDescription font{"Mono Sans", -17, 700, 0x010000EE, 0x01020031};
    {
        ScratchHome first;
        auto session = StartSession();
        CBrannock& shell = *session->shell;
        // These rows are saved in this order as testcasename0000 to 0002, not in row order.
        shell.Selection() = {kDeepRow, kPassingRow, kOtherRow};
        shell.ClearFlags(SF_OPTIONSMASK);
        shell.SetFlags(options);
        shell.SetRunCount(7);
        // Negative coordinates are stored as unsigned 32-bit numbers: -10 becomes 2^32 - 10 =
        // 4294967286 and -20 becomes 4294967276. The restore turns them back into -10 and -20.
        session->frontEnd.placement = WindowRect{-10, -20, 800, 600};
        shell.SourcePath() = "/data/in";
        shell.DestinationPath() = "/data/out";
        shell.SearchText() = "needle";
        // Only the destination named Window gets level 3. The stored keys are "Log" + name +
        // "Level", which gives a key containing a space for the Log File destination.
        for (auto& d : shell.Destinations()) d.level = d.name == "Window" ? 3 : 0;
        session->frontEnd.userFont = true;
        session->frontEnd.font = font;
        session->frontEnd.chosenFile = pro;
        // Save As takes its file from chosenFile, names the window after that file, and leaves
        // SF_USEFILE clear when it is done.
        session->Command(IDM_SAVESETTINGSAS);
        EXPECT_EQ(session->frontEnd.title, "Fixture Module - run1");
        EXPECT_FALSE(shell.Flags() & SF_USEFILE);
    }
    const std::pair<const char*, std::string> stored[] = {
        {"Position", "4294967286, 4294967276, 800, 600"},
        {"Options", std::to_string(options)},
        {"RunCount", "7"},
        {"SrcPath", "/data/in"},
        {"DstPath", "/data/out"},
        {"Search", "needle"},
        {"LogWindowLevel", "3"},
        {"LogLog FileLevel", "0"},
        {"FontName", "Mono Sans"},
        {"FontAttr", "-17 700 16777454 16908337"},
        {"NumTests", "3"},
        {"testcasename0000", kDeepName},
        {"testcasename0001", kPassingName},
        {"testcasename0002", kOtherName},
    };
    // Each value is read from the file itself, and the key name is printed if the check fails.
    for (const auto& [key, value] : stored) EXPECT_EQ(Key(pro, key), value) << key;

    ScratchHome second;
    auto session = StartSession();
    CBrannock& shell = *session->shell;
    // SF_VERDICT lies outside SF_OPTIONSMASK, so the load must leave it set. The ASSERT that
    // follows makes sure the masked bits really differ before loading.
    shell.SetFlags(SF_VERDICT);  // a bit above the options: kept
    ASSERT_NE(shell.Flags() & SF_OPTIONSMASK, options);
    session->frontEnd.chosenFile = pro;
    session->Command(IDM_LOADSETTINGS);
    EXPECT_EQ(session->frontEnd.title, "Fixture Module - run1");
    EXPECT_EQ(shell.Selection(), (std::vector<DWORD>{kDeepRow, kPassingRow, kOtherRow}));
    EXPECT_EQ(shell.Flags() & SF_OPTIONSMASK, options);
    EXPECT_TRUE(shell.Flags() & SF_VERDICT);
    EXPECT_FALSE(shell.Flags() & SF_USEFILE);
    EXPECT_EQ(shell.RunCount(), 7u);
    EXPECT_EQ(session->frontEnd.placement.left, -10);
    EXPECT_EQ(session->frontEnd.placement.top, -20);
    EXPECT_EQ(session->frontEnd.placement.right, 800);
    EXPECT_EQ(session->frontEnd.placement.bottom, 600);
    EXPECT_EQ(shell.SourcePath(), "/data/in");
    EXPECT_EQ(shell.DestinationPath(), "/data/out");
    EXPECT_EQ(shell.SearchText(), "needle");
    // Levels come back per destination, and MaxLogLevel then reports 3.
    for (const auto& d : shell.Destinations()) EXPECT_EQ(d.level, d.name == "Window" ? 3u : 0u) << d.name;
    EXPECT_EQ(shell.MaxLogLevel(), 3u);
    ASSERT_TRUE(session->frontEnd.userFont);
    EXPECT_EQ(session->frontEnd.font.faceName, font.faceName);
    EXPECT_EQ(session->frontEnd.font.height, font.height);
    EXPECT_EQ(session->frontEnd.font.weight, font.weight);
    EXPECT_EQ(session->frontEnd.font.styleAndCharset, font.styleAndCharset);
    EXPECT_EQ(session->frontEnd.font.precisionAndFamily, font.precisionAndFamily);
}

// A path is stored only when it differs, as a string, from sys::ProgramDirectory(). For the
// program directory itself, the old /old entries are removed rather than kept. A trailing slash or
// an uppercase spelling counts as a different path and is stored.
TEST_F(Settings, OnlyPathsOtherThanTheProgramDirectoryAreStored) {
    auto session = StartSession();
    CBrannock& shell = *session->shell;
    const std::string program = sys::ProgramDirectory();
    std::string upper = program;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string pro = home.File("paths.pro");
    // SaveCurrentSettings below writes into this file.
    shell.SetSettingsFile(pro);
    // File names are case-sensitive here: another spelling is another directory.
    for (const std::string& path : {program, program + "/", upper, std::string("/elsewhere")}) {
        SCOPED_TRACE(path);
        // The old entries are written again before each case, so a removed key shows as nullopt
        // and not as the previous case's value.
        WriteFile(pro, "[Fixture Module]\nSrcPath=/old\nDstPath=/old\n");
        shell.SourcePath() = path;
        shell.DestinationPath() = path;
        shell.SaveCurrentSettings(FALSE);
        const auto expected = path == program ? std::nullopt : std::optional<std::string>(path);
        EXPECT_EQ(Key(pro, "SrcPath"), expected);
        EXPECT_EQ(Key(pro, "DstPath"), expected);
    }
}

// Whether NumTests says 5 or a count beyond a signed 32-bit int, saving three cases leaves only
// the names 0000 to 0002. The bare testcasename is not one of the numbered names and is kept.
TEST_F(Settings, SavingFewerCasesRemovesTheStaleNames) {
    auto session = StartSession();
    CBrannock& shell = *session->shell;
    const std::string pro = home.File("fewer.pro");
    shell.SetSettingsFile(pro);
    for (const char* stored : {"5", "4000000000"}) {
        SCOPED_TRACE(stored);
        std::string text = std::string("[Fixture Module]\nNumTests=") + stored + "\n";
        // j stays below 10, so "000" + j gives the four-digit names 0000 to 0004.
        for (int j = 0; j < 5; ++j) text += "testcasename000" + std::to_string(j) + "=" + kOtherName + "\n";
        text += "testcasename=kept\n";
        WriteFile(pro, text);
        shell.Selection() = {kOtherRow, kDeepRow, kPassingRow};
        shell.SaveCurrentSettings(FALSE);
        const std::vector<std::string> left = {"testcasename0000", "testcasename0001", "testcasename0002",
                                               "testcasename"};
        // The expected order is the file's order: the numbered names first, then the bare
        // testcasename.
        EXPECT_EQ(KeysStartingWith(pro, "testcasename"), left);
        EXPECT_EQ(Key(pro, "NumTests"), "3");
        EXPECT_EQ(Key(pro, "testcasename0001"), kDeepName);
        EXPECT_EQ(Key(pro, "testcasename0002"), kPassingName);
    }
}

// Names are read as testcasename plus the index in the %04d form, matched without regard to case,
// for each index below NumTests. Each name is looked up, and a missing or empty one is skipped. A
// negative or non-numeric count clears the selection. A count beyond the names present reads only
// the names that exist, for example index 99999 when the count is 100000.
TEST_F(Settings, TheSelectionKeepsTheNamesFoundInTheirOrder) {
    auto session = StartSession();
    CBrannock& shell = *session->shell;
    const std::string pro = home.File("selection.pro");
    shell.SetSettingsFile(pro);
    struct Case {
        std::string lines;
        std::vector<DWORD> expected;
    };
    const std::string other = std::string("=") + kOtherName + "\n";
    const std::string passing = std::string("=") + kPassingName + "\n";
    const Case cases[] = {
        // A case that no longer exists is dropped; the others keep their order.
        {"NumTests=4\ntestcasename0000" + other + "testcasename0001=Fixture Root\\Gone\n" +
             "testcasename0002" + passing + "testcasename0003=\n",
         {kOtherRow, kPassingRow}},
        // The count bounds the names read, whatever else is there.
        {"NumTests=1\ntestcasename0000" + other + "testcasename0001" + passing, {kOtherRow}},
        // Any count: only the names present are looked up.
        {"NumTests=100000\nTESTCASENAME0001" + passing + "testcasename99999" + other + "testcasename0000" + other,
         {kOtherRow, kPassingRow, kOtherRow}},
        {"NumTests=4000000000\ntestcasename0000" + passing, {kPassingRow}},
        {"NumTests=-5\ntestcasename0000" + passing, {}},
        {"NumTests=junk\ntestcasename0000" + passing, {}},
        // Names not in the "%04d" form are not the selection's.
        {"NumTests=10\ntestcasename1" + passing + "testcasename00001" + passing + "testcasename0002" + other,
         {kOtherRow}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        WriteFile(pro, "[Fixture Module]\n" + c.lines);
        // Each case starts from {kDeepRow}, so an empty expected selection proves the selection
        // was replaced, not left alone.
        shell.Selection() = {kDeepRow};
        shell.RestorePreviousSettings(FALSE);
        EXPECT_EQ(shell.Selection(), c.expected);
    }
    // Without the count the selection stays as it is.
    WriteFile(pro, "[Fixture Module]\ntestcasename0000" + passing);
    shell.Selection() = {kDeepRow};
    shell.RestorePreviousSettings(FALSE);
    EXPECT_EQ(shell.Selection(), std::vector<DWORD>{kDeepRow});
}

// Whatever the stored number is, only its low twelve bits replace the options, and every higher
// flag stays. 4294967295 gives 0xFFF, 4096 (0x1000) gives 0, and 2049 gives 0x801.
TEST_F(Settings, OptionsReplaceOnlyTheTwelveLowBits) {
    auto session = StartSession();
    CBrannock& shell = *session->shell;
    const std::string pro = home.File("options.pro");
    shell.SetSettingsFile(pro);
    struct Case { const char* value; DWORD low; };
    for (const Case& c : {Case{"4294967295", 0xFFF}, Case{"4096", 0}, Case{"2049", 0x801}, Case{"0", 0}}) {
        SCOPED_TRACE(c.value);
        WriteFile(pro, std::string("[Fixture Module]\nOptions=") + c.value + "\n");
        // The options are cleared and two high flags set before each case, so that high records
        // exactly what must survive the restore.
        shell.ClearFlags(SF_OPTIONSMASK);
        shell.SetFlags(SF_VERDICT | SF_AUTOMATED);
        const DWORD high = shell.Flags() & ~SF_OPTIONSMASK;
        shell.RestorePreviousSettings(FALSE);
        EXPECT_EQ(shell.Flags() & SF_OPTIONSMASK, c.low);
        EXPECT_EQ(shell.Flags() & ~SF_OPTIONSMASK, high);
    }
}

// The loader skips comment lines, lines without an equals sign, a line with an empty key, control
// bytes and a 10000-character line. It trims spaces around keys and values and accepts CRLF
// endings. Among the damaged values, the three-number Position is ignored, the unreadable FontAttr
// gives the default attributes, the level keeps its leading 4, and the empty second case name
// drops out.
TEST_F(Settings, AHandWrittenFileWithGarbageLoads) {
    auto session = StartSession();
    CBrannock& shell = *session->shell;
    const std::string pro = home.File("garbage.pro");
    std::string text =
        "; written by hand\r\n"
        "# and not tidily\r\n"
        "[Fixture Module]\r\n"
        "a line without an equals sign\r\n"
        "=a value without a key\r\n"
        "   Search   =   found it   \r\n"
        "Position=ten, 20, thirty\r\n"
        "FontName=Courier\r\n"
        "FontAttr=garbage\r\n"
        "LogWindowLevel=4 and more\r\n"
        "\x01\x02\x7f\xff binary\r\n" +
        std::string(10000, 'x') + "\r\n" +
        "NumTests=2\r\n"
        "testcasename0000=" + kPassingName + "\r\n"
        "testcasename0001=\r\n";
    WriteFile(pro, text);
    const WindowRect before = session->frontEnd.placement;
    session->frontEnd.chosenFile = pro;
    session->Command(IDM_LOADSETTINGS);
    EXPECT_EQ(session->frontEnd.title, "Fixture Module - garbage");
    EXPECT_EQ(shell.SearchText(), "found it");
    EXPECT_EQ(session->frontEnd.placement.left, before.left) << "three numbers do not move the window";
    EXPECT_EQ(session->frontEnd.placement.bottom, before.bottom);
    ASSERT_TRUE(session->frontEnd.userFont);
    EXPECT_EQ(session->frontEnd.font.faceName, "Courier");
    // FontName is used but FontAttr is not, so height -13 and weight 400 are the defaults, the
    // same ones the range cases expect.
    EXPECT_EQ(session->frontEnd.font.height, -13);
    EXPECT_EQ(session->frontEnd.font.weight, 400);
    EXPECT_EQ(session->frontEnd.font.precisionAndFamily, 16908593u);  // the stored default
    EXPECT_EQ(shell.Destinations().front().level, 4u);
    EXPECT_EQ(shell.Selection(), std::vector<DWORD>{kPassingRow});
}

// Only the last extension is removed, so archive.tar.pro keeps archive.tar and a name without a
// dot stays whole. The directory part is dropped from the title, while SettingsFile() keeps the
// full path.
TEST_F(Settings, TheWindowTitleNamesTheSettingsFileWithoutItsExtension) {
    auto session = StartSession();
    // The dot in dir.d checks that a dot in a directory name is not taken for the file's
    // extension.
    ASSERT_EQ(::mkdir(home.File("dir.d").c_str(), 0755), 0);
    struct Case { const char* file; const char* title; };
    const Case cases[] = {
        {"run1.pro", "Fixture Module - run1"},
        {"archive.tar.pro", "Fixture Module - archive.tar"},
        {"noext", "Fixture Module - noext"},
        {"dir.d/run2.pro", "Fixture Module - run2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = home.File(c.file);
        WriteFile(path, "[Fixture Module]\n");
        // The title is cleared first, so each case shows the title set by its own load.
        session->frontEnd.title.clear();
        session->frontEnd.chosenFile = path;
        session->Command(IDM_LOADSETTINGS);
        EXPECT_EQ(session->frontEnd.title, c.title);
        EXPECT_EQ(session->shell->SettingsFile(), path);
    }
    // Cancelling the chooser changes nothing.
    session->frontEnd.title.clear();
    session->frontEnd.chosenFile.clear();
    session->Command(IDM_LOADSETTINGS);
    EXPECT_EQ(session->frontEnd.title, "");
}

// A destination that reads and writes through the module's profile operations when
// asked to restore or save, as the module's own settings code would.
std::vector<std::string> g_routed;

// For each restore or save message, records the Marker value seen through the module's profile
// calls and whether SF_USEFILE is set. On a save it also writes WrittenBySave, so the test can see
// which file received it. Every other message is ignored and answered with 0.
intptr_t RoutedProcedure(uint32_t message, uintptr_t, uintptr_t, intptr_t) {
    if (message != SORREL_LOG_RESTORE && message != SORREL_LOG_SAVE) return 0;
    // Zeroed, so the recorded text is empty rather than garbage if the read leaves the buffer
    // untouched.
    char value[64] = {};
    g_IShell->GetProfileStringA("Marker", "none", value, sizeof value);
    const bool useFile = (static_cast<CBrannock*>(g_pShell)->Flags() & SF_USEFILE) != 0;
    g_routed.push_back(std::string(message == SORREL_LOG_RESTORE ? "restore " : "save ") + value +
                       (useFile ? " +usefile" : ""));
    if (message == SORREL_LOG_SAVE) g_IShell->WriteProfileStringA("WrittenBySave", "yes");
    return 0;
}

// The default profile and run1.pro carry different Marker values, so each recorded entry shows
// which file was read. A restore from the file sees "file" with SF_USEFILE set, and a direct read
// afterwards sees "default" again. The save reaches only run1.pro. RestorePreviousSettings(TRUE)
// reads the default profile with SF_USEFILE clear.
TEST_F(Settings, TheModulesProfileCallsReachTheSettingsFileOnlyDuringRestoreAndSave) {
    WriteFile(home.DefaultProfile(), "[Fixture Module]\nMarker=default\n");
    const std::string pro = home.File("run1.pro");
    WriteFile(pro, "[Fixture Module]\nMarker=file\n");
    auto session = StartSession();
    CBrannock& shell = *session->shell;
    g_routed.clear();
    // The procedure is installed under the name Routed, and the call returns 1 here.
    ASSERT_EQ(shell.InstallLogProc(0, 1, "Routed", RoutedProcedure), 1);

    shell.SetSettingsFile(pro);
    shell.RestorePreviousSettings(FALSE);
    char value[64] = {};
    shell.GetProfileStringA("Marker", "none", value, sizeof value);
    EXPECT_STREQ(value, "default") << "after the restore the default profile is used again";
    shell.SaveCurrentSettings(FALSE);
    shell.RestorePreviousSettings(TRUE);
    EXPECT_EQ(g_routed, (std::vector<std::string>{"restore file +usefile", "save file +usefile", "restore default"}));
    EXPECT_EQ(Key(pro, "WrittenBySave"), "yes");
    EXPECT_EQ(Key(home.DefaultProfile(), "WrittenBySave"), std::nullopt);
    EXPECT_FALSE(shell.Flags() & SF_USEFILE);
}

// Numbers in a settings file are checked before any arithmetic; a value out of range
// leaves the default in place and says so.
struct RangeCase {
    // Used as the generated test's name by the lambda given to INSTANTIATE_TEST_SUITE_P, so it may
    // contain only letters, digits and underscores.
    const char* name;
    std::string lines;
    WindowRect placement;  // where the window ends up
    // The expected height and weight after the restore. -13 and 400 are the defaults when FontAttr
    // is rejected or absent.
    int fontHeight;
    int fontWeight;
    // The expected level of the destination named Window; 1 when the file leaves it as it was.
    DWORD windowLevel;
    std::string warning;   // "" = none
};

// Each RangeCase runs as its own test with a fresh Settings fixture.
class Ranges : public Settings, public ::testing::WithParamInterface<RangeCase> {};

// The window is placed here before each restore, so a rejected Position shows up as the window
// staying here.
const WindowRect kStays{10, 20, 650, 500};

// FontName is always present, so font attributes are applied in every case. After the restore from
// hostile.pro, the test compares the placement, the font, the Window level, and either exactly one
// warning or none with the case.
TEST_P(Ranges, OutOfRangeValuesFallBackToTheDefaultAndAreLogged) {
    const RangeCase& c = GetParam();
    auto session = StartSession();
    session->frontEnd.placement = kStays;
    const std::string pro = home.File("hostile.pro");
    WriteFile(pro, std::string("[Fixture Module]\nFontName=Mono\n") + c.lines);
    // Cleared just before the restore, so only this restore's warnings are counted.
    Recorder::Instance().Clear();
    session->shell->SetSettingsFile(pro);
    session->shell->RestorePreviousSettings(FALSE);
    const WindowRect& at = session->frontEnd.placement;
    EXPECT_EQ(std::vector<int>({at.left, at.top, at.right, at.bottom}),
              std::vector<int>({c.placement.left, c.placement.top, c.placement.right, c.placement.bottom}));
    EXPECT_EQ(session->frontEnd.font.height, c.fontHeight);
    EXPECT_EQ(session->frontEnd.font.weight, c.fontWeight);
    for (const auto& d : session->shell->Destinations()) {
        if (d.name == "Window") {
            EXPECT_EQ(d.level, c.windowLevel);
        }
    }
    std::vector<std::string> warnings;
    for (const auto& text : Recorder::Instance().Texts(LOG_RAW))
        if (text.rfind("Warning: settings value ", 0) == 0) warnings.push_back(text);
    if (c.warning.empty()) {
        // The streamed message is only built when the check fails, which means warnings is
        // non-empty, so front() is never called on an empty vector.
        EXPECT_TRUE(warnings.empty()) << warnings.front();
    } else {
        ASSERT_EQ(warnings.size(), 1u);
        std::string warning = c.warning;
        // $PRO in the expected text is replaced by this test's file path, and the logged line ends
        // in CRLF.
        warning.replace(warning.find("$PRO"), 4, pro);
        EXPECT_EQ(warnings[0], "Warning: settings value " + warning + "\r\n");
    }
}

// Negative coordinates stored as unsigned 32-bit values come back as -10 and -20. Each of the
// following keeps the default and logs one warning: a right edge of 2147483648, which is past the
// largest int; 99999999999, which is past 32 bits; a height of -2147483648, which cannot be
// negated in an int; a height of -0, which is zero; and a level above 10. A level of exactly 10 is
// accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, Ranges,
    ::testing::Values(
        RangeCase{"PositionFromNegativeCoordinates", "Position=4294967286, 4294967276, 90, 80\n",
                  WindowRect{-10, -20, 90, 80}, -13, 400, 1, ""},
        RangeCase{"PositionWidthOverflows", "Position=2147483647, 0, 2147483648, 0\n", kStays, -13, 400, 1,
                  "Position=\"2147483647, 0, 2147483648, 0\" in \"$PRO\" is out of range; the window stays where "
                  "it is."},
        RangeCase{"PositionBeyond32Bits", "Position=0, 0, 99999999999, 10\n", kStays, -13, 400, 1,
                  "Position=\"0, 0, 99999999999, 10\" in \"$PRO\" is out of range; the window stays where it is."},
        RangeCase{"FontAttr", "FontAttr=-20 700 0 16908593\n", kStays, -20, 700, 1, ""},
        RangeCase{"FontHeightNegationOverflows", "FontAttr=-2147483648 400 0 16908593\n", kStays, -13, 400, 1,
                  "FontAttr=\"-2147483648 400 0 16908593\" in \"$PRO\" is out of range; the default font "
                  "attributes are used."},
        RangeCase{"FontHeightZero", "FontAttr=-0 510 0 2\n", kStays, -13, 400, 1,
                  "FontAttr=\"-0 510 0 2\" in \"$PRO\" is out of range; the default font attributes are used."},
        RangeCase{"FontPackedBeyond32Bits", "FontAttr=-16 400 99999999999 16908593\n", kStays, -13, 400, 1,
                  "FontAttr=\"-16 400 99999999999 16908593\" in \"$PRO\" is out of range; the default font "
                  "attributes are used."},
        RangeCase{"LevelBeyondTen", "LogWindowLevel=4294967295\n", kStays, -13, 400, 1,
                  "LogWindowLevel=\"4294967295\" in \"$PRO\" is out of range; the level stays as it was."},
        RangeCase{"LevelTen", "LogWindowLevel=10\n", kStays, -13, 400, 10, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Counts the temporary files that the profile code reports through its g_temporaryCreated hook.
int g_profileWrites = 0;

// A full save over a file holding a stale testcasename0008 must create one temporary file, so the
// file is written once. It must still drop the stale name, write NumTests=3, store the default log
// path for the Log File destination, and store the third case under testcasename0002.
TEST_F(Settings, SavingAllSettingsIsOneWriteOfTheWholeFile) {
    auto session = StartSession();
    session->shell->Selection() = {kPassingRow, kDeepRow, kOtherRow};
    const std::string pro = home.File("saved.pro");
    WriteFile(pro, "[Fixture Module]\nNumTests=9\ntestcasename0008=stale\n");
    session->shell->SetSettingsFile(pro);
    g_profileWrites = 0;
    // The hook is removed right after the save, so later code does not count into this test's
    // counter.
    sys::profile_detail::g_temporaryCreated = [](const std::string&) { ++g_profileWrites; };
    session->shell->SaveCurrentSettings(FALSE);
    sys::profile_detail::g_temporaryCreated = nullptr;
    EXPECT_EQ(g_profileWrites, 1);
    EXPECT_EQ(Key(pro, "NumTests"), std::optional<std::string>("3"));
    EXPECT_EQ(Key(pro, "testcasename0008"), std::nullopt);
    EXPECT_EQ(Key(pro, "LogFile.Log File"), std::optional<std::string>(home.DefaultLog()));
    EXPECT_EQ(Key(pro, "testcasename0002"), std::optional<std::string>(kOtherName));
}

// The file is made read-only. The save must leave it byte for byte as it was, log the error line,
// and name the file on standard error.
TEST_F(Settings, SavingIntoAReadOnlySettingsFileChangesNothingAndSaysSo) {
    auto session = StartSession();
    const std::string pro = home.File("locked.pro");
    const std::string before = "[Fixture Module]\nSearch=kept\n";
    WriteFile(pro, before);
    ASSERT_EQ(::chmod(pro.c_str(), 0444), 0);
    session->shell->SetSettingsFile(pro);
    Recorder::Instance().Clear();
    // Standard error is captured around the save alone, and each CaptureStderr is paired with a
    // GetCapturedStderr.
    testing::internal::CaptureStderr();
    session->shell->SaveCurrentSettings(FALSE);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadFile(pro), before);
    const std::string line = "Error: settings not saved: \"" + pro + "\" can't be written.";
    const auto raw = Recorder::Instance().Texts(LOG_RAW);
    EXPECT_NE(std::find(raw.begin(), raw.end(), line + "\r\n"), raw.end());
    EXPECT_NE(err.find(pro), std::string::npos) << err;
}

}  // namespace
