/*
 * Exercises the profile reader and writer through both the sys::Profile* calls and the classic
 * Get/WritePrivateProfile* calls. The tests cover reads of hand-written files, case-insensitive
 * names where the first duplicate wins, edits that keep every other byte (LF, CRLF, byte order
 * mark), where new keys and sections land, buffer truncation, integer parsing and refused names.
 * Writes are checked to replace the file whole through a temporary: earlier readers keep the old
 * bytes, failures leave no leftovers, links and permissions are kept, and concurrent writers lose
 * nothing. Transactions hold edits in memory until Commit. Each test gets a fresh mkdtemp
 * directory from the fixture. The g_temporaryCreated hook is set only inside a test and is reset
 * to nullptr there.
 */
#include "sys/profile.h"
#include "sys/profile_document.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Puts \r before every \n, so "a\nb" becomes "a\r\nb". Tests use it to turn each LF fixture into
// its CRLF twin.
std::string ToCrlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Every test works in its own empty directory and compares files byte for byte.
class Profile : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the trailing XXXXXX in place. The pattern must therefore be a writable
        // buffer, and afterwards it holds the created directory's path.
        std::string pattern = (fs::temp_directory_path() / "sorrel-profile-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        // The error_code overload keeps a missing or partly removed directory from throwing out of
        // TearDown.
        fs::remove_all(dir_, ignored);
    }

    std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }
    void Put(const std::string& name, const std::string& bytes) const {
        // Binary mode writes \r\n and the byte order mark unchanged. The temporary stream closes
        // at the end of the statement, so the file is complete before the call under test reads
        // it.
        std::ofstream(PathOf(name), std::ios::binary) << bytes;
    }
    std::string Get(const std::string& name) const {
        std::ifstream in(PathOf(name), std::ios::binary);
        std::ostringstream bytes;
        // Copies the whole file through its buffer, so comparisons are byte for byte, including
        // line ends.
        bytes << in.rdbuf();
        return bytes.str();
    }
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
        // Sorted, so comparisons don't depend on directory order. Tests use it to prove no
        // temporary or stray file is left.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;
};

TEST_F(Profile, ValuesReadBackExactlyAsWritten) {
    const std::string file = PathOf("round.ini");
    // The values include empty, whitespace-padded, quoted, and half-quoted strings. Others contain
    // '=' or look like comments or section headers. There is also UTF-8, and one 100 KiB string.
    const std::vector<std::string> values = {
        "plain", "", "  padded both  ", "\ttab lead", "trail ", "\"quoted\"", "\"", "\"\"", "\"half",
        "a \"mid\" b", "x=y=z", "; not a comment", "#hash", "[not a section]", "caf\xC3\xA9",
        std::string(100 * 1024, 'v'),
    };
    for (std::size_t i = 0; i < values.size(); ++i) {
        ASSERT_TRUE(sys::ProfileWrite(file, "s", "k" + std::to_string(i), values[i])) << i;
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sys::ProfileRead(file, "s", "k" + std::to_string(i)), values[i]);
        // The buffer holds exactly the value plus a terminator. The returned length must equal the
        // value's length, which shows an exact fit is not cut.
        std::vector<char> buffer(values[i].size() + 1, 'X');
        std::string key = "k" + std::to_string(i);
        EXPECT_EQ(sys::GetPrivateProfileStringA("s", key.c_str(), "default", buffer.data(),
                                                static_cast<std::uint32_t>(buffer.size()), file.c_str()),
                  values[i].size());
        EXPECT_EQ(std::string(buffer.data()), values[i]);
    }
    // Each write added a distinct key, so the section holds all 16.
    EXPECT_EQ(sys::ProfileKeys(file, "s").size(), values.size());
}

TEST_F(Profile, MissingFileSectionOrKeyReadsAsNothing) {
    EXPECT_EQ(sys::ProfileRead(PathOf("absent.ini"), "s", "k"), std::nullopt);
    EXPECT_TRUE(sys::ProfileKeys(PathOf("absent.ini"), "s").empty());
    Put("a.ini", "[s]\nk=1\n");
    EXPECT_EQ(sys::ProfileRead(PathOf("a.ini"), "other", "k"), std::nullopt);
    EXPECT_EQ(sys::ProfileRead(PathOf("a.ini"), "s", "other"), std::nullopt);
    EXPECT_EQ(sys::ProfileRead(PathOf("a.ini"), "s", ""), std::nullopt);
    EXPECT_EQ(sys::ProfileRead("", "s", "k"), std::nullopt);
    // A directory is not a profile.
    EXPECT_EQ(sys::ProfileRead(dir_.string(), "s", "k"), std::nullopt);
    // None of the failed reads created a file.
    EXPECT_EQ(Entries(), std::vector<std::string>{"a.ini"});
}

// A file as people write it by hand, read with LF and with CRLF line ends.
TEST_F(Profile, HandWrittenFileLoads) {
    const std::string text =
        "\xEF\xBB\xBF"
        "orphan=before any section\n"
        "; Sorrel settings\n"
        "   # indented comment\n"
        "\n"
        "  [ Audio Device ]  \n"
        "  Rate  =  48000  \n"
        "Name = \"  Card 1  \"\n"
        "this line is garbage\n"
        "Empty=\n"
        "Path=C:\\x=y\n"
        "; Rate=1\n"
        "rate=2\n"
        "   \t \n"
        "[Mixer] ; trailing note\n"
        "Volume=80\n"
        "=no name\n"
        "[audio device]\n"
        "Rate=3\n"
        "Late=4";
    // Section and key names are trimmed and compared without case, so " audio device " finds "[
    // Audio Device ]". Values are trimmed, but one pair of surrounding quotes keeps the spaces
    // inside. Path keeps everything after the first '='. "Late" sits in the second, duplicate
    // section, so it is not found. "=no name" gives no empty key. Keys before any section can't be
    // read under "".
    struct Case { const char* section; const char* key; std::optional<std::string> value; };
    const Case cases[] = {
        {"Audio Device", "Rate", "48000"},
        {"AUDIO DEVICE", "rate", "48000"},
        {" audio device ", " RATE ", "48000"},
        {"Audio Device", "Name", "  Card 1  "},
        {"Audio Device", "Empty", ""},
        {"Audio Device", "Path", "C:\\x=y"},
        {"Audio Device", "this line is garbage", std::nullopt},
        {"Audio Device", "Late", std::nullopt},
        {"Mixer", "Volume", "80"},
        {"Mixer", "", std::nullopt},
        {"", "orphan", std::nullopt},
    };
    // The same cases must hold with CRLF endings, and with the "[Mixer] ; trailing note" header
    // still recognised.
    for (const std::string& variant : {text, ToCrlf(text)}) {
        Put("hand.ini", variant);
        const std::string file = PathOf("hand.ini");
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.section) + "/" + c.key);
            EXPECT_EQ(sys::ProfileRead(file, c.section, c.key), c.value);
        }
        // Names come in file order from the first matching section only. The garbage line, the
        // comment and the later "rate=2" duplicate are left out.
        EXPECT_EQ(sys::ProfileKeys(file, "audio device"), (std::vector<std::string>{"Rate", "Name", "Empty", "Path"}));
        EXPECT_EQ(sys::GetPrivateProfileIntA("Audio Device", "Rate", 0, file.c_str()), 48000u);
    }
}

TEST_F(Profile, NamesMatchIgnoringCaseAndTheFirstDuplicateWins) {
    // Two sections differ only in case, and the first holds two spellings of the same key.
    Put("dup.ini", "[Audio]\nRate=1\nRATE=2\n[AUDIO]\nrate=3\nExtra=4\n");
    const std::string file = PathOf("dup.ini");
    EXPECT_EQ(sys::ProfileRead(file, "audio", "rate"), "1");
    EXPECT_EQ(sys::ProfileRead(file, "audio", "extra"), std::nullopt);
    EXPECT_EQ(sys::ProfileKeys(file, "aUdIo"), std::vector<std::string>{"Rate"});

    // Only the first match changes, keeping its spelling "Rate". The later duplicates stay as they
    // were.
    ASSERT_TRUE(sys::ProfileWrite(file, "AUDIO", "rAtE", "9"));
    EXPECT_EQ(Get("dup.ini"), "[Audio]\nRate=9\nRATE=2\n[AUDIO]\nrate=3\nExtra=4\n");

    // Deleting takes every copy in that section, so no older value shows through.
    ASSERT_TRUE(sys::ProfileDelete(file, "audio", "RATE"));
    EXPECT_EQ(Get("dup.ini"), "[Audio]\n[AUDIO]\nrate=3\nExtra=4\n");
    // The second section's "rate=3" still doesn't show, because only the first matching section is
    // read.
    EXPECT_EQ(sys::ProfileRead(file, "audio", "rate"), std::nullopt);
}

// Each edit on the same file must change only the line it is about; run with LF,
// CRLF and a byte order mark, where the expected file changes the same way.
TEST_F(Profile, EditsChangeOnlyTheirLine) {
    const std::string original =
        "; settings  \n"
        "  [Main]  \n"
        "  Key1 =  old value \t\n"
        "garbage ~~~ line\n"
        "Key2=x\n"
        "# note=not a key\n"
        "\n"
        "[Other]\n"
        "A=1\n"
        "; end\n";
    struct Edit {
        const char* name;
        const char* section;
        const char* key;
        std::optional<std::string> value;  // nullopt deletes
        std::string expected;
    };
    // A replace keeps "  Key1 =  " but drops the old value's trailing spaces. A value that starts
    // and ends with quotes is wrapped in one more pair, so reading it strips back to "\"q\"". A
    // new key goes right after the section's last key, ahead of its comments and blank line. A new
    // section follows "; end" after one blank line.
    const Edit edits[] = {
        {"replace keeps spelling and spacing", "MAIN", "key1", "new",
         "; settings  \n  [Main]  \n  Key1 =  new\ngarbage ~~~ line\nKey2=x\n# note=not a key\n\n"
         "[Other]\nA=1\n; end\n"},
        {"replace with a quoted value", "Main", "Key2", "\"q\"",
         "; settings  \n  [Main]  \n  Key1 =  old value \t\ngarbage ~~~ line\nKey2=\"\"q\"\"\n# note=not a key\n\n"
         "[Other]\nA=1\n; end\n"},
        {"new key after the last key, before closing comments", "main", "New", "v",
         "; settings  \n  [Main]  \n  Key1 =  old value \t\ngarbage ~~~ line\nKey2=x\nNew=v\n# note=not a key\n\n"
         "[Other]\nA=1\n; end\n"},
        {"new key in the last section", "Other", "B", "2",
         "; settings  \n  [Main]  \n  Key1 =  old value \t\ngarbage ~~~ line\nKey2=x\n# note=not a key\n\n"
         "[Other]\nA=1\nB=2\n; end\n"},
        {"new section at the end after a blank line", "Third", "K", "v",
         "; settings  \n  [Main]  \n  Key1 =  old value \t\ngarbage ~~~ line\nKey2=x\n# note=not a key\n\n"
         "[Other]\nA=1\n; end\n\n[Third]\nK=v\n"},
        {"delete", "main", "KEY2", std::nullopt,
         "; settings  \n  [Main]  \n  Key1 =  old value \t\ngarbage ~~~ line\n# note=not a key\n\n"
         "[Other]\nA=1\n; end\n"},
        {"delete of a missing key", "Main", "nothing", std::nullopt, original},
        {"comment lines are not keys", "Main", "# note", std::nullopt, original},
    };
    struct Variant { const char* name; std::string (*convert)(const std::string&); };
    const Variant variants[] = {
        {"LF", [](const std::string& s) { return s; }},
        {"CRLF", ToCrlf},
        {"BOM", [](const std::string& s) { return "\xEF\xBB\xBF" + s; }},
    };
    const std::string file = PathOf("edit.ini");
    // Put restores the original before every edit, so edits never pile up. Both the original and
    // the expected text pass through the same conversion, so each edit must keep the file's line
    // ends and byte order mark.
    for (const Variant& variant : variants) {
        for (const Edit& edit : edits) {
            SCOPED_TRACE(std::string(variant.name) + ": " + edit.name);
            Put("edit.ini", variant.convert(original));
            bool ok = edit.value ? sys::ProfileWrite(file, edit.section, edit.key, *edit.value)
                                 : sys::ProfileDelete(file, edit.section, edit.key);
            ASSERT_TRUE(ok);
            EXPECT_EQ(Get("edit.ini"), variant.convert(edit.expected));
        }
    }
}

TEST_F(Profile, NewKeysAndSectionsGoWhereTheyBelong) {
    struct Case { const char* name; std::optional<std::string> before; std::string after; };
    // The placement rules are: a byte order mark is kept, and a key goes right under a header
    // followed only by comments. A missing final line end is added first, and a CRLF file gets
    // CRLF lines. A key above every section doesn't count as [s], and the new key goes after the
    // last key, ahead of a following garbage line.
    const Case cases[] = {
        {"missing file", std::nullopt, "[s]\nk=v\n"},
        {"empty file", "", "[s]\nk=v\n"},
        {"only a byte order mark", "\xEF\xBB\xBF", "\xEF\xBB\xBF[s]\nk=v\n"},
        {"section without keys", "[s]\n", "[s]\nk=v\n"},
        {"section with only a comment", "[s]\n; about s\n\n[t]\n", "[s]\nk=v\n; about s\n\n[t]\n"},
        {"no final line end", "[s]\na=1", "[s]\na=1\nk=v\n"},
        {"new section, file ends blank", "[t]\nx=1\n\n", "[t]\nx=1\n\n[s]\nk=v\n"},
        {"new section, no final line end", "[t]\nx=1", "[t]\nx=1\n\n[s]\nk=v\n"},
        {"new section in a CRLF file", "[t]\r\nx=1\r\n", "[t]\r\nx=1\r\n\r\n[s]\r\nk=v\r\n"},
        {"key before any section is not in it", "k=orphan\n", "k=orphan\n\n[s]\nk=v\n"},
        {"a garbage line after the keys stays after them", "[s]\na=1\njunk\n", "[s]\na=1\nk=v\njunk\n"},
    };
    const std::string file = PathOf("place.ini");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Returns false without throwing when the file is already gone, as in the first case.
        fs::remove(file);
        if (c.before) Put("place.ini", *c.before);
        ASSERT_TRUE(sys::ProfileWrite(file, "s", "k", "v"));
        EXPECT_EQ(Get("place.ini"), c.after);
        EXPECT_EQ(sys::ProfileRead(file, "s", "k"), "v");
    }
}

TEST_F(Profile, DeletingWithTheClassicCall) {
    const std::string file = PathOf("del.ini");
    Put("del.ini", "[s]\na=1\nb=2\n");
    // A null value deletes the key. Section and key match without case, and a nonzero result means
    // success.
    EXPECT_NE(sys::WritePrivateProfileStringA("S", "A", nullptr, file.c_str()), 0);
    EXPECT_EQ(Get("del.ini"), "[s]\nb=2\n");
    // The deleted key falls back to the default, 7.
    EXPECT_EQ(sys::GetPrivateProfileIntA("s", "a", 7, file.c_str()), 7u);

    // Nothing to delete in a missing file: success, and no file appears.
    EXPECT_TRUE(sys::ProfileDelete(PathOf("absent.ini"), "s", "a"));
    // A path that can't be read as a file can't be vouched for.
    fs::create_directory(PathOf("dir.ini"));
    EXPECT_FALSE(sys::ProfileDelete(PathOf("dir.ini"), "s", "a"));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"del.ini", "dir.ini"}));
}

TEST_F(Profile, NullKeyListsTheSectionsKeyNames) {
    // "BC" repeats "bc" and the "; x=0" line is a comment, so neither is listed.
    Put("list.ini", "[s]\na=1\nbc=2\n; x=0\ndef=3\nBC=4\n[t]\nzz=1\n");
    const std::string file = PathOf("list.ini");
    struct Case { std::uint32_t size; std::string bytes; std::uint32_t result; };
    // The list holds NUL-terminated names plus a final NUL, and the result counts all but that
    // last NUL. Size 10 fits "a\0bc\0def\0\0" exactly and gives 9. At size 9 the last name is cut
    // so the list still ends in two NULs, and the result is size - 2 = 7.
    const Case cases[] = {
        {32, "a\0bc\0def\0\0"s, 9},
        {10, "a\0bc\0def\0\0"s, 9},  // exactly fits
        {9, "a\0bc\0de\0\0"s, 7},    // names cut short: size - 2
        {5, "a\0b\0\0"s, 3},
        {2, "\0\0"s, 0},
        {1, "\0"s, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::vector<char> buffer(40, 'X');
        EXPECT_EQ(sys::GetPrivateProfileStringA("S", nullptr, "ignored", buffer.data(), c.size, file.c_str()),
                  c.result);
        EXPECT_EQ(std::string(buffer.data(), c.bytes.size()), c.bytes);
        // No byte at or past the given size may be written.
        EXPECT_EQ(std::count(buffer.begin() + c.size, buffer.end(), 'X'), 40 - static_cast<long>(c.size));
    }
    std::vector<char> buffer(8, 'X');
    // An unknown section gives an empty list, a single NUL and 0, even with a null fallback.
    EXPECT_EQ(sys::GetPrivateProfileStringA("nope", nullptr, nullptr, buffer.data(), 8, file.c_str()), 0u);
    EXPECT_EQ(buffer[0], '\0');
}

TEST_F(Profile, ValueCopiesAreCutToTheBuffer) {
    Put("buf.ini", "[s]\nk=hello\n");
    const std::string file = PathOf("buf.ini");
    struct Case { const char* key; const char* fallback; std::uint32_t size; std::string text; std::uint32_t result; };
    // Copies are cut to size - 1 characters and terminated, and the result counts the characters
    // copied. "hello" into 5 bytes gives "hell" and 4. A missing key copies the fallback, cut the
    // same way. A null fallback gives an empty string.
    const Case cases[] = {
        {"k", "d", 32, "hello", 5},  {"k", "d", 6, "hello", 5}, {"k", "d", 5, "hell", 4},
        {"k", "d", 1, "", 0},        {"x", "dflt", 32, "dflt", 4}, {"x", "dflt", 3, "df", 2},
        {"x", nullptr, 32, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " size " + std::to_string(c.size));
        std::vector<char> buffer(40, 'X');
        EXPECT_EQ(sys::GetPrivateProfileStringA("s", c.key, c.fallback, buffer.data(), c.size, file.c_str()), c.result);
        EXPECT_EQ(std::string(buffer.data()), c.text);
        EXPECT_EQ(std::count(buffer.begin() + c.size, buffer.end(), 'X'), 40 - static_cast<long>(c.size));
    }
    std::vector<char> untouched(4, 'X');
    // A zero size writes nothing at all, not even a terminator.
    EXPECT_EQ(sys::GetPrivateProfileStringA("s", "k", "d", untouched.data(), 0, file.c_str()), 0u);
    EXPECT_EQ(std::string(untouched.begin(), untouched.end()), "XXXX");
}

TEST_F(Profile, IntegersParseAndWrapTo32Bits) {
    struct Case { std::string value; std::uint32_t result; };
    // Leading spaces and surrounding quotes are stripped, and digits are read up to the first
    // other character. A leading '-' negates in 32-bit wrap, so -1 becomes 0xFFFFFFFF. Larger
    // numbers wrap modulo 2^32: 4294967301 is 2^32 + 5 and gives 5. A '+', a space after '-', or a
    // hex prefix stops at 0.
    const Case cases[] = {
        {"0", 0},
        {"42", 42},
        {"  7", 7},
        {"\" \t13\"", 13},
        {"12abc", 12},
        {"-1", 0xFFFFFFFFu},
        {"-2147483648", 0x80000000u},
        {"4294967295", 0xFFFFFFFFu},
        {"4294967296", 0},
        {"4294967301", 5},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"+5", 0},
        {"- 5", 0},
        {"0x10", 0},
    };
    const std::string file = PathOf("int.ini");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Put("int.ini", "[n]\nv=" + c.value + "\n");
        EXPECT_EQ(sys::GetPrivateProfileIntA("n", "v", 77, file.c_str()), c.result);
    }
    // Only a missing key or a missing file gives the default. A present but unparseable value
    // gives 0, not 77.
    EXPECT_EQ(sys::GetPrivateProfileIntA("n", "missing", 77, file.c_str()), 77u);
    EXPECT_EQ(sys::GetPrivateProfileIntA("n", "v", 77, PathOf("absent.ini").c_str()), 77u);
}

TEST_F(Profile, WritesThatCannotLandCreateNothing) {
    Put("plain", "x");
    fs::create_directory(PathOf("sub"));
    // The targets are: parent directories that don't exist, a parent that is a plain file, an
    // existing directory, a directory with a trailing slash, and an empty path.
    for (const std::string& target : {PathOf("missing/dir/a.ini"), PathOf("plain/a.ini"), PathOf("sub"),
                                      PathOf("sub/"), std::string()}) {
        SCOPED_TRACE(target);
        EXPECT_FALSE(sys::ProfileWrite(target, "s", "k", "v"));
        EXPECT_EQ(sys::WritePrivateProfileStringA("s", "k", "v", target.c_str()), 0);
    }
    // No failed write left a file or temporary behind, and the existing entries are unchanged.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"plain", "sub"}));
    EXPECT_EQ(Get("plain"), "x");
    EXPECT_TRUE(fs::is_empty(PathOf("sub")));
}

TEST_F(Profile, WritesReplaceTheFileWhole) {
    const std::string file = PathOf("a.ini");
    Put("a.ini", "[s]\nk=old\n");
    ::chmod(file.c_str(), 0640);
    // A reader that opened the file before the write keeps seeing the whole old file,
    // which an in-place rewrite would not give it.
    std::ifstream earlier(file, std::ios::binary);
    ASSERT_TRUE(sys::ProfileWrite(file, "s", "k", "new"));
    std::ostringstream seen;
    seen << earlier.rdbuf();
    EXPECT_EQ(seen.str(), "[s]\nk=old\n");
    EXPECT_EQ(Get("a.ini"), "[s]\nk=new\n");
    EXPECT_EQ(Entries(), std::vector<std::string>{"a.ini"});
    // The replacement keeps the old file's 0640 permissions instead of taking the creation
    // default.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// Runs a call with files limited to a few bytes, so writing the new file fails
// partway (EFBIG instead of the signal, which is ignored meanwhile).
template <class Call>
auto WithFileSizeLimit(rlim_t bytes, Call call) {
    // Only the soft limit is lowered, so the saved limit can be restored without privilege. The
    // previous SIGXFSZ handler comes back afterwards too.
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limited);
    auto result = call();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    return result;
}

TEST_F(Profile, AFailedWriteLeavesTheOldFileAndNoLeftovers) {
    const std::string file = PathOf("a.ini");
    Put("a.ini", "[s]\nk=old\n");
    // The 10-byte old file fits under 64 bytes, but the 4096-byte value cannot. Writing the new
    // file fails, and the write must report it.
    bool written = WithFileSizeLimit(64, [&] { return sys::ProfileWrite(file, "s", "k", std::string(4096, 'n')); });
    EXPECT_FALSE(written);
    EXPECT_EQ(Get("a.ini"), "[s]\nk=old\n");
    // The partly written temporary is removed too.
    EXPECT_EQ(Entries(), std::vector<std::string>{"a.ini"});
}

TEST_F(Profile, LineBreaksCannotInjectLines) {
    const std::string original = "[s]\nk=1\n";
    const std::string file = PathOf("inj.ini");

    struct Refused { const char* section; std::string key; };
    // The refused keys are those holding '=', CR or LF, those starting with '[', ';' or '#', and
    // those that are empty or all spaces. The refused sections are those holding ']', CR or LF,
    // and the empty one. Any of these could split a line or start a new section.
    const Refused refused[] = {
        {"s", "a=b"}, {"s", "a\nb"}, {"s", "a\rb"}, {"s", "\ninjected"}, {"s", "x\n[evil]\ninjected"},
        {"s", "[evil]"}, {"s", ";c"}, {"s", "#c"}, {"s", ""}, {"s", "   "},
        {"evil]\ninjected=2\n[s", "k"}, {"a]b", "k"}, {"", "k"}, {"a\rb", "k"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(::testing::PrintToString(std::string(r.section) + "|" + r.key));
        Put("inj.ini", original);
        EXPECT_FALSE(sys::ProfileWrite(file, r.section, r.key, "2"));
        EXPECT_EQ(sys::WritePrivateProfileStringA(r.section, r.key.c_str(), "2", file.c_str()), 0);
        EXPECT_EQ(Get("inj.ini"), original);
    }

    struct Flattened { std::string value; std::string read; };
    // Each CR and LF in a value becomes a space, so a CRLF adds two spaces. The trailing space in
    // "2 " survives the read. The read checks also prove no line was injected.
    const Flattened flattened[] = {
        {"2\ninjected=3", "2 injected=3"},
        {"2\r\n[evil]\r\ninjected=3", "2  [evil]  injected=3"},
        {"2\n", "2 "},
    };
    for (const Flattened& f : flattened) {
        SCOPED_TRACE(::testing::PrintToString(f.value));
        Put("inj.ini", original);
        ASSERT_TRUE(sys::ProfileWrite(file, "s", "k", f.value));
        EXPECT_EQ(sys::ProfileRead(file, "s", "k"), f.read);
        EXPECT_EQ(sys::ProfileKeys(file, "s"), std::vector<std::string>{"k"});
        EXPECT_EQ(sys::ProfileRead(file, "s", "injected"), std::nullopt);
        EXPECT_EQ(sys::ProfileRead(file, "evil", "injected"), std::nullopt);
    }
}

TEST_F(Profile, NullPointersFailCleanly) {
    Put("n.ini", "[s]\nk=v\n");
    const std::string file = PathOf("n.ini");
    char buffer[8] = "XXXXXXX";
    // A null section or file still copies the fallback, 1 character. All nulls give an empty
    // string and 0.
    EXPECT_EQ(sys::GetPrivateProfileStringA(nullptr, "k", "d", buffer, sizeof buffer, file.c_str()), 1u);
    EXPECT_STREQ(buffer, "d");
    EXPECT_EQ(sys::GetPrivateProfileStringA("s", "k", "d", buffer, sizeof buffer, nullptr), 1u);
    EXPECT_STREQ(buffer, "d");
    EXPECT_EQ(sys::GetPrivateProfileStringA(nullptr, nullptr, nullptr, buffer, sizeof buffer, nullptr), 0u);
    EXPECT_EQ(buffer[0], '\0');
    // A null buffer gets nothing and returns 0.
    EXPECT_EQ(sys::GetPrivateProfileStringA("s", "k", "d", nullptr, 8, file.c_str()), 0u);

    EXPECT_EQ(sys::WritePrivateProfileStringA(nullptr, "k", "v", file.c_str()), 0);
    // A null key fails here, unlike a null value, which deletes.
    EXPECT_EQ(sys::WritePrivateProfileStringA("s", nullptr, "v", file.c_str()), 0);
    EXPECT_EQ(sys::WritePrivateProfileStringA("s", "k", "v", nullptr), 0);
    EXPECT_EQ(sys::WritePrivateProfileStringA(nullptr, nullptr, nullptr, nullptr), 0);

    EXPECT_EQ(sys::GetPrivateProfileIntA(nullptr, "k", 5, file.c_str()), 5u);
    EXPECT_EQ(sys::GetPrivateProfileIntA("s", nullptr, 5, file.c_str()), 5u);
    EXPECT_EQ(sys::GetPrivateProfileIntA("s", "k", 5, nullptr), 5u);
    // None of the null calls touched the file.
    EXPECT_EQ(Get("n.ini"), "[s]\nk=v\n");
}

TEST_F(Profile, LongLinesWork) {
    const std::string junk(100 * 1024, '~');
    const std::string value(100 * 1024, 'v');
    Put("long.ini", "[s]\n" + junk + "\nk=" + value + "\n");
    const std::string file = PathOf("long.ini");
    EXPECT_EQ(sys::ProfileRead(file, "s", "k"), value);
    ASSERT_TRUE(sys::ProfileWrite(file, "s", "j", "1"));
    // The new key lands after the long value. The 100 KiB garbage line is copied through
    // unchanged.
    EXPECT_EQ(Get("long.ini"), "[s]\n" + junk + "\nk=" + value + "\nj=1\n");
}

TEST_F(Profile, ConcurrentWritersLoseNothing) {
    const std::string file = PathOf("shared.ini");
    constexpr int kThreads = 4;
    constexpr int kKeys = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Every write replaces the whole file. A write built from a stale read would drop another
        // thread's keys, and the checks below require all 100.
        threads.emplace_back([&file, t] {
            for (int k = 0; k < kKeys; ++k) {
                // Two shared sections, so threads also race to create them.
                std::string section = k % 2 == 0 ? "even" : "odd";
                std::string key = "t" + std::to_string(t) + "k" + std::to_string(k);
                // The result is not checked here. A failed or lost write shows up in the reads
                // after the join.
                sys::ProfileWrite(file, section, key, std::to_string(t * 1000 + k));
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        for (int k = 0; k < kKeys; ++k) {
            std::string section = k % 2 == 0 ? "even" : "odd";
            std::string key = "t" + std::to_string(t) + "k" + std::to_string(k);
            EXPECT_EQ(sys::ProfileRead(file, section, key), std::to_string(t * 1000 + k)) << key;
        }
    }
    EXPECT_EQ(sys::ProfileKeys(file, "even").size() + sys::ProfileKeys(file, "odd").size(),
              static_cast<std::size_t>(kThreads * kKeys));
    // No thread left a temporary behind.
    EXPECT_EQ(Entries(), std::vector<std::string>{"shared.ini"});
}

}  // namespace

namespace {

// Each write through a link, a read-only file or a file of narrow permissions.
struct GuardedWrite {
    const char* name;
    mode_t mode;        // of the existing file
    bool throughLink;   // the profile path is a symbolic link to the file
    bool written;       // whether the write succeeds
};

class GuardedWrites : public Profile, public ::testing::WithParamInterface<GuardedWrite> {};

// Filled by NoteTemporaryMode, which the hook calls with the path of each temporary it creates. It
// is global so a plain function can reach it.
std::vector<mode_t> g_temporaryModes;

void NoteTemporaryMode(const std::string& temporary) {
    struct stat info {};
    // 07777 keeps the setuid, setgid and sticky bits along with the permission bits. A failed stat
    // records nothing.
    if (::stat(temporary.c_str(), &info) == 0) g_temporaryModes.push_back(info.st_mode & 07777);
}

TEST_P(GuardedWrites, LinksAreWrittenThroughReadOnlyFilesRefusedAndTemporariesNoWider) {
    const GuardedWrite& c = GetParam();
    Put("real.ini", "[s]\nk=old\n");
    ASSERT_EQ(::chmod(PathOf("real.ini").c_str(), c.mode), 0);
    std::string file = PathOf("real.ini");
    if (c.throughLink) {
        fs::create_symlink("real.ini", PathOf("link.ini"));
        file = PathOf("link.ini");
    }
    // Cleared for each parameter, since the global outlives every test instance.
    g_temporaryModes.clear();
    sys::profile_detail::g_temporaryCreated = NoteTemporaryMode;
    const bool written = sys::ProfileWrite(file, "s", "k", "new");
    // Reset at once, so no later test calls into this test's function.
    sys::profile_detail::g_temporaryCreated = nullptr;

    EXPECT_EQ(written, c.written);
    EXPECT_EQ(Get("real.ini"), c.written ? "[s]\nk=new\n" : "[s]\nk=old\n");
    if (c.throughLink) {
        // Writing through a link must replace the target, not the link itself.
        EXPECT_TRUE(fs::is_symlink(PathOf("link.ini")));
    }
    struct stat info {};
    ASSERT_EQ(::stat(PathOf("real.ini").c_str(), &info), 0);
    // The real file keeps its mode, whether the write went through or was refused.
    EXPECT_EQ(info.st_mode & 07777, c.mode);
    // A temporary may hold no bit the file lacks. For a 0600 file, a 0644 temporary fails on 044.
    for (mode_t mode : g_temporaryModes) EXPECT_EQ(mode & ~c.mode, 0u) << std::oct << mode;
    std::vector<std::string> expected{"real.ini"};
    // Entries is sorted, and "link.ini" sorts before "real.ini".
    if (c.throughLink) expected.insert(expected.begin(), "link.ini");
    EXPECT_EQ(Entries(), expected);
}

// The 0444 and 0400 files are read-only and must be refused, the second through a link. 0664
// checks that a group-writable file keeps its wider mode when written through a link.
INSTANTIATE_TEST_SUITE_P(Cases, GuardedWrites,
                         ::testing::Values(GuardedWrite{"Private", 0600, false, true},
                                           GuardedWrite{"PrivateThroughLink", 0600, true, true},
                                           GuardedWrite{"ReadOnly", 0444, false, false},
                                           GuardedWrite{"ReadOnlyThroughLink", 0400, true, false},
                                           GuardedWrite{"Shared", 0664, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Profile, ADanglingLinkGetsItsTargetCreated) {
    fs::create_symlink("made.ini", PathOf("link.ini"));
    // The link's missing target, made.ini, is created beside it, and the link stays a link.
    ASSERT_TRUE(sys::ProfileWrite(PathOf("link.ini"), "s", "k", "v"));
    EXPECT_TRUE(fs::is_symlink(PathOf("link.ini")));
    EXPECT_EQ(Get("made.ini"), "[s]\nk=v\n");
}

// Counts temporaries. It is global so the capture-free hook lambda below can increment it.
int g_temporaries = 0;

TEST_F(Profile, ATransactionWritesTheFileOnceAtCommitAndDropsWhatIsNotCommitted) {
    const std::string file = PathOf("a.ini");
    Put("a.ini", "[s]\nold=1\ngone=2\n");
    g_temporaries = 0;
    sys::profile_detail::g_temporaryCreated = [](const std::string&) { ++g_temporaries; };
    {
        sys::ProfileTransaction outer(file);
        // These writes succeed without touching the disk. Later reads inside the transaction see
        // them.
        for (int i = 0; i < 50; ++i) ASSERT_TRUE(sys::ProfileWrite(file, "s", "k" + std::to_string(i), "v"));
        {
            sys::ProfileTransaction inner(file);  // nests: the outer one writes
            ASSERT_TRUE(sys::ProfileDelete(file, "s", "gone"));
            // An inner commit writes nothing. The temporary count below stays 0 until the outer
            // commit.
            EXPECT_TRUE(inner.Commit());
        }
        EXPECT_EQ(sys::ProfileRead(file, "s", "k49"), std::optional<std::string>("v"));
        EXPECT_EQ(sys::ProfileRead(file, "s", "gone"), std::nullopt);
        EXPECT_EQ(Get("a.ini"), "[s]\nold=1\ngone=2\n");  // nothing on disk yet
        EXPECT_EQ(g_temporaries, 0);
        EXPECT_TRUE(outer.Commit());
    }
    // 50 writes and a delete cost exactly one temporary, that is, one file replacement.
    EXPECT_EQ(g_temporaries, 1);
    // The 51 keys are "old" and k0 to k49. "gone" was deleted.
    EXPECT_EQ(sys::ProfileKeys(file, "s").size(), 51u);
    EXPECT_EQ(sys::ProfileRead(file, "s", "gone"), std::nullopt);
    {
        // Leaving the scope without Commit drops the transaction's edits. No temporary is made,
        // and "old" keeps 1.
        sys::ProfileTransaction dropped(file);
        ASSERT_TRUE(sys::ProfileWrite(file, "s", "old", "changed"));
    }
    sys::profile_detail::g_temporaryCreated = nullptr;
    EXPECT_EQ(g_temporaries, 1);
    EXPECT_EQ(sys::ProfileRead(file, "s", "old"), std::optional<std::string>("1"));
}

TEST_F(Profile, ATransactionOnAReadOnlyFileFailsAndLeavesIt) {
    const std::string file = PathOf("a.ini");
    Put("a.ini", "[s]\nk=old\n");
    ::chmod(file.c_str(), 0444);
    sys::ProfileTransaction transaction(file);
    // Only the commit tries to replace the file. It fails on the read-only file, which stays as it
    // was.
    EXPECT_TRUE(sys::ProfileWrite(file, "s", "k", "new"));  // held until the commit
    EXPECT_FALSE(transaction.Commit());
    EXPECT_EQ(Get("a.ini"), "[s]\nk=old\n");
}

}  // namespace
