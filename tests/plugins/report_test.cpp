// The report log types' shared part: a run gathered from the log messages, its JUnit
// XML and KTAP forms, and the file replaced in one step.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "plugins/report/report.h"

namespace {

using sorrel::report::RunCollector;
using namespace std::chrono_literals;

// A run of five cases, one per result, fed as the harness feeds a destination.
sorrel::report::RunReport FiveCaseRun() {
    // The collector is fed in the order a destination sees the run: StartRun, then StartCase, Text
    // and EndCase for each case, then EndRun, which returns the finished report.
    RunCollector collector;
    const RunCollector::Clock::time_point t0{};
    char module[] = "Module <1>";
    logrecord_tag run{};
    run.szName = module;
    collector.StartRun(run, t0, "2026-12-13T07:17:35");
    // Text that arrives outside a case must not be attached to any case; the first case's empty
    // failLines shows it was kept out.
    collector.Text("FAIL: before any case, not part of one");

    // One case as the harness logs it: its case ID, its backslash-separated name, the raw log text
    // and its result code.
    struct Row {
        const char* caseId;
        const char* name;
        const char* lines;
        uint32_t result;
    };
    // One case per result code 0 to 4; the lines test the line rules: "FAILED as expected" is not
    // a FAIL line, case 2 mixes FAIL lines, a banner and a failed call, case 3 has only a bare
    // banner and a failed call, and the last case has no case ID.
    const Row rows[] = {
        {"1", "Root\\Group\\Passing", "IKavra::Play returned KAVRA_OK\r\n    FAILED as expected is not a FAIL line", 0},
        {"2", "Root\\Group\\Failing # 2",
         "    FAIL: level <3> & \"x\"\r\n    detail\r\n  -- FAIL: second --\r\n    X failed: E_FAIL", 1},
        {"3", "Root\\Aborting", "------------- FAIL --------------\r\nIKavraBuffer::Play failed: KAVRAERR_INVALIDCALL", 2},
        {"4", "Root\\Other\\Missing", "NOT IMPL: Test_Missing is not built yet", 3},
        {"", "Loose", "WARNING: cannot detect loopback cable", 4},
    };
    auto now = t0;
    for (const Row& row : rows) {
        logrecord_tag record{};
        record.szName = row.name;
        record.szCaseID = row.caseId;
        // With major 16, minor 4 and case ID "1" the case gets the id "16.4:1".
        record.dwIDMajor = 16;
        record.dwIDMinor = 4;
        collector.StartCase(record, now);
        // The lines go in as one CRLF-separated text; the collector splits it and trims the
        // leading spaces, as the expected diagnostics show.
        collector.Text(row.lines);
        now += 250ms;
        collector.EndCase(row.result, record, now);
    }
    collector.Text("FAIL: after the cases");
    // Five cases of 250 ms end at 1.25 s and the run ends a second later, giving the 2.25 s the
    // first test expects; the status 1 appears as status FAIL in the JUnit properties.
    return collector.EndRun(1, now + 1s);
}

TEST(ReportRun, EachCaseKeepsItsIdNameResultTimeAndLines) {
    const auto run = FiveCaseRun();
    ASSERT_EQ(run.cases.size(), 5u);
    EXPECT_EQ(run.module, "Module <1>");
    EXPECT_DOUBLE_EQ(run.seconds, 2.25);
    EXPECT_EQ(run.cases[0].id, "16.4:1");
    EXPECT_EQ(run.cases[4].id, "") << "no case ID, no ID";
    EXPECT_DOUBLE_EQ(run.cases[1].seconds, 0.25);
    EXPECT_TRUE(run.cases[0].failLines.empty());
    // Case 2 has FAIL lines, so only those and the banner naming a reason are kept; "detail" and
    // the failed-call line are dropped.
    EXPECT_EQ(run.cases[1].Diagnostics(), (std::vector<std::string>{"FAIL: level <3> & \"x\"", "-- FAIL: second --"}))
        << "FAIL lines, banners that say why among them, before failed calls";
    // Case 3 has no FAIL line, so its failed call is used instead, and its banner of dashes alone
    // carries no reason and is dropped.
    EXPECT_EQ(run.cases[2].Diagnostics(), (std::vector<std::string>{"IKavraBuffer::Play failed: KAVRAERR_INVALIDCALL"}))
        << "without FAIL lines, the failed calls; a bare banner says nothing";
    EXPECT_EQ(run.cases[3].notes, (std::vector<std::string>{"NOT IMPL: Test_Missing is not built yet"}));
    for (uint32_t result = 0; result <= 4; ++result) EXPECT_EQ(run.Count(result), 1u) << result;

    logrecord_tag noMajor{};
    noMajor.dwIDMinor = 4;
    noMajor.szCaseID = "7";
    // Without a major number the id is minor:case, giving "4:7".
    EXPECT_EQ(sorrel::report::CaseId(noMajor), "4:7");
}

// Results map to outcomes: 0 passes, 1 is a failure, 2 an error of type ABORTED, 3 and 4 are
// skipped, giving failures 1, errors 1, skipped 2; classname is the name up to its last backslash
// and the testcase name is the id plus the last segment, while Loose, having no backslash, uses
// itself for both.
TEST(ReportRun, JUnitHasOneTestcasePerCaseWithItsOutcome) {
    const std::string xml = sorrel::report::JUnitXml(FiveCaseRun(), "lab & box");
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<testsuites name=\"Module &lt;1&gt;\" tests=\"5\" failures=\"1\" errors=\"1\" skipped=\"2\" time=\"2.250\">\n"
        "  <testsuite name=\"Module &lt;1&gt;\" package=\"Module &lt;1&gt;\" id=\"0\" tests=\"5\" failures=\"1\" "
        "errors=\"1\" skipped=\"2\" time=\"2.250\" timestamp=\"2026-12-13T07:17:35\" hostname=\"lab &amp; box\">\n"
        "    <properties>\n"
        "      <property name=\"status\" value=\"FAIL\"/>\n"
        "    </properties>\n"
        "    <testcase name=\"16.4:1 Passing\" classname=\"Root\\Group\" time=\"0.250\"/>\n"
        "    <testcase name=\"16.4:2 Failing # 2\" classname=\"Root\\Group\" time=\"0.250\">\n"
        "      <failure message=\"FAIL: level &lt;3&gt; &amp; &quot;x&quot;\" type=\"FAIL\">"
        "FAIL: level &lt;3&gt; &amp; &quot;x&quot;\n-- FAIL: second --</failure>\n"
        "    </testcase>\n"
        "    <testcase name=\"16.4:3 Aborting\" classname=\"Root\" time=\"0.250\">\n"
        "      <error message=\"IKavraBuffer::Play failed: KAVRAERR_INVALIDCALL\" type=\"ABORTED\">"
        "IKavraBuffer::Play failed: KAVRAERR_INVALIDCALL</error>\n"
        "    </testcase>\n"
        "    <testcase name=\"16.4:4 Missing\" classname=\"Root\\Other\" time=\"0.250\">\n"
        "      <skipped message=\"NOT IMPL: Test_Missing is not built yet\"/>\n"
        "    </testcase>\n"
        "    <testcase name=\"Loose\" classname=\"Loose\" time=\"0.250\">\n"
        "      <skipped message=\"WARNING: cannot detect loopback cable\"/>\n"
        "    </testcase>\n"
        "    <system-out/>\n"
        "    <system-err/>\n"
        "  </testsuite>\n"
        "</testsuites>\n";
    EXPECT_EQ(xml, expected);
}

// Diagnostics come before their case's result line; the '#' in "Failing # 2" becomes '_' because
// in KTAP a '#' after the name starts a directive, aborted cases get a "# ABORTED" line, and
// skipped cases take "# SKIP" with their note.
TEST(ReportRun, KtapHasThePlanOneResultLinePerCaseAndTheFailLinesAsDiagnostics) {
    const std::string expected =
        "KTAP version 1\n"
        "# Module <1>\n"
        "1..5\n"
        "ok 1 16.4:1 Root\\Group\\Passing\n"
        "# FAIL: level <3> & \"x\"\n"
        "# -- FAIL: second --\n"
        "not ok 2 16.4:2 Root\\Group\\Failing _ 2\n"
        "# IKavraBuffer::Play failed: KAVRAERR_INVALIDCALL\n"
        "# ABORTED\n"
        "not ok 3 16.4:3 Root\\Aborting\n"
        "ok 4 16.4:4 Root\\Other\\Missing # SKIP NOT IMPL: Test_Missing is not built yet\n"
        "ok 5 Loose # SKIP WARNING: cannot detect loopback cable\n"
        "# Totals: pass:1 fail:1 xfail:0 xpass:0 skip:2 error:1\n";
    EXPECT_EQ(sorrel::report::Ktap(FiveCaseRun()), expected);
}

// 60 FAIL lines are more than are kept: the first 50 stay and one summary line counts the other
// 10, so Diagnostics has 51 entries.
TEST(ReportRun, ACaseThatFailsInALoopKeepsItsFirstLinesAndCountsTheRest) {
    RunCollector collector;
    logrecord_tag record{};
    // A zeroed record gives the run and its case no names or IDs at all.
    collector.StartRun(record, {}, "2026-12-13T07:17:35");
    collector.StartCase(record, {});
    for (int i = 0; i < 60; ++i) collector.Text(("FAIL: round " + std::to_string(i)).c_str());
    collector.EndCase(1, record, {});
    const auto lines = collector.EndRun(1, {}).cases.at(0).Diagnostics();
    ASSERT_EQ(lines.size(), 51u);
    EXPECT_EQ(lines[49], "FAIL: round 49");
    EXPECT_EQ(lines[50], "(10 more lines in the log file)");
}

TEST(ReportRun, AnEmptyRunHasAnEmptyPlanAndNoTestcase) {
    RunCollector collector;
    logrecord_tag run{};
    collector.StartRun(run, {}, "2026-12-13T07:17:35");
    const auto report = collector.EndRun(0, {});
    EXPECT_NE(sorrel::report::Ktap(report).find("\n1..0\n"), std::string::npos);
    const std::string xml = sorrel::report::JUnitXml(report, "");
    EXPECT_EQ(xml.find("<testcase"), std::string::npos);
    EXPECT_NE(xml.find("tests=\"0\""), std::string::npos);
    // An empty host name is written as localhost.
    EXPECT_NE(xml.find("hostname=\"localhost\""), std::string::npos) << "the attribute may not be empty";
}

// One text case: the input, its expected XmlText form and its expected OneLine form.
struct TextCase {
    const char* name;
    std::string in;
    std::string xml;
    std::string line;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class ReportText : public ::testing::TestWithParam<TextCase> {};

TEST_P(ReportText, OnlyWellFormedCharactersPass) {
    EXPECT_EQ(sorrel::report::XmlText(GetParam().in), GetParam().xml);
    EXPECT_EQ(sorrel::report::OneLine(GetParam().in), GetParam().line);
}

// Bytes that are not well-formed UTF-8 become one '?' each: the overlong pair gives two, the
// encoded surrogate three, and the cut-off sequence at the end one; valid multi-byte sequences
// pass unchanged, the tab is kept, and the other controls become a space, with CR LF together
// making just one.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReportText,
    ::testing::Values(TextCase{"Markup", "a<b>&'\"", "a&lt;b&gt;&amp;&apos;&quot;", "a<b>&'\""},
                      TextCase{"Utf8Kept", "\xc3\xa9t\xc3\xa9 \xe2\x82\xac", "\xc3\xa9t\xc3\xa9 \xe2\x82\xac",
                               "\xc3\xa9t\xc3\xa9 \xe2\x82\xac"},
                      TextCase{"BrokenUtf8", "a\xff" "b\xc3", "a?b?", "a?b?"},
                      TextCase{"Overlong", "\xc0\xaf", "??", "??"},
                      TextCase{"Surrogate", "\xed\xa0\x80", "???", "???"},
                      TextCase{"Controls", "a\tb\x01" "c\r\nd", "a\tb c d", "a\tb c d"}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

// Each test gets its own directory from mkdtemp, removed afterwards, so Entries counts exactly
// what WriteAtomically left behind.
class ReportFile : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/sorrel-report-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::size_t Entries() const {
        std::size_t n = 0;
        // The entry is only counted, never used.
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) ++n;
        return n;
    }
    std::string dir;
};

TEST_F(ReportFile, ReplacesTheFileWholeAndLeavesNothingElse) {
    const std::string path = dir + "/report.xml";
    // The longer first report makes a leftover tail visible if the second write did not replace
    // the file whole.
    EXPECT_EQ(sorrel::report::WriteAtomically(path, "first run, a long report\n"), "");
    EXPECT_EQ(sorrel::report::WriteAtomically(path, "second\n"), "");
    EXPECT_EQ(Read(path), "second\n");
    EXPECT_EQ(Entries(), 1u) << "no temporary file left";
    // The finished file is readable by others.
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::others_read,
              std::filesystem::perms::others_read);
}

TEST_F(ReportFile, AFailedWriteSaysWhyAndKeepsTheOldFile) {
    // A missing parent directory makes the write fail with a non-empty reason.
    EXPECT_NE(sorrel::report::WriteAtomically(dir + "/missing/report.xml", "x"), "");
    EXPECT_EQ(sorrel::report::WriteAtomically("", "x"), "no file name");
    const std::string path = dir + "/report.xml";
    ASSERT_EQ(sorrel::report::WriteAtomically(path, "old\n"), "");
    // A directory in the report's place: the new file can't replace it.
    const std::string blocked = dir + "/blocked";
    std::filesystem::create_directory(blocked);
    std::ofstream(blocked + "/inside") << "kept";
    // A file cannot replace a non-empty directory, so the write fails, and both the directory's
    // content and the earlier report stay as they were; the two entries are report.xml and
    // blocked.
    EXPECT_NE(sorrel::report::WriteAtomically(blocked, "new\n"), "");
    EXPECT_EQ(Read(blocked + "/inside"), "kept");
    EXPECT_EQ(Read(path), "old\n");
    EXPECT_EQ(Entries(), 2u) << "no temporary file left";
}

}  // namespace
