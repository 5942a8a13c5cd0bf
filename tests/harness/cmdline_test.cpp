// The command line: options, quoted values, settings-file tokens and malformed input.
#include <gtest/gtest.h>

#include "fixture.h"
#include "harness/cmdline.h"

namespace {

struct CommandLineCase {
    const char* name;
    std::string line;
    DWORD start;
    std::string settingsFile;
    std::optional<std::string> parameters;
    std::vector<std::string> logTypes;
    std::vector<std::string> filterTypes;
    bool raw;
};

class CommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLine, ParsesAsTheRulesSay) {
    const auto& c = GetParam();
    ScriptedFrontEnd frontEnd;
    CBrannock shell(frontEnd);
    EXPECT_EQ(shell.ParseCmdLine(c.line.c_str()), c.start);
    EXPECT_EQ(shell.SettingsFile(), c.settingsFile);
    EXPECT_EQ(shell.ParameterString(), c.parameters);
    EXPECT_EQ(shell.PendingLogTypes(), c.logTypes);
    EXPECT_EQ(shell.PendingFilterTypes(), c.filterTypes);
    EXPECT_EQ(shell.ReturnRawResult(), c.raw);
}

const std::string k600(600, 'x');

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    ::testing::Values(
        CommandLineCase{"Empty", "", 0, "", std::nullopt, {}, {}, false},
        CommandLineCase{"RunAll", "/A", SF_RUNALL | SF_AUTORUN, "", std::nullopt, {}, {}, false},
        CommandLineCase{"SameOption", "-a /a\t/A", SF_RUNALL | SF_AUTORUN, "", std::nullopt, {}, {}, false},
        CommandLineCase{"RunAndClose", "/R /C", SF_AUTORUN | SF_QUITAFTER, "", std::nullopt, {}, {}, false},
        CommandLineCase{"JoinedLettersNameAFile", "/AC", 0, "C", std::nullopt, {}, {}, false},
        CommandLineCase{"LastBareArgumentWins", "one.pro two.pro", 0, "two.pro", std::nullopt, {}, {}, false},
        CommandLineCase{"QuotedFile", "\"my settings.pro\" /Z", 0, "my settings.pro", std::nullopt, {}, {}, true},
        CommandLineCase{"UnbalancedQuote", "\"open ended", 0, "open ended", std::nullopt, {}, {}, false},
        CommandLineCase{"EscapedQuotes", R"(/P "say \"hi\" now")", 0, "", std::string("say \"hi\" now"), {}, {}, false},
        CommandLineCase{"LoneParameterEndsParsing", "/P /A", 0, "", std::nullopt, {}, {}, false},
        CommandLineCase{"ParameterAtTheEnd", "/A /P", SF_RUNALL | SF_AUTORUN, "", std::nullopt, {}, {}, false},
        CommandLineCase{"ValueSkipsAheadToItsQuote", "/P x.pro \"v\" /R", SF_AUTORUN, "", std::string("v"), {}, {}, false},
        CommandLineCase{"RepeatableLists", R"(/L "a,1" /F "f" /l "b,,2")", 0, "", std::nullopt, {"a,1", "b,,2"}, {"f"}, false},
        CommandLineCase{"UnclosedValue", "/P \"abc", 0, "", std::string("abc"), {}, {}, false},
        CommandLineCase{"LongValueIsCut", "/P \"" + k600 + "\" " + k600, 0, k600.substr(0, 511),
                        std::string(k600.substr(0, 511)), {}, {}, false},
        CommandLineCase{"UnknownLetterIgnored", "/Q /R", SF_AUTORUN, "", std::nullopt, {}, {}, false},
        CommandLineCase{"LoneSlash", "/", 0, "", std::nullopt, {}, {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CopyWithQuotes, CopiesTheValueAndPointsAtItsClosingQuote) {
    char out[512];
    const char* source = R"(P "a\"b" rest)";
    const char* close = CopyWithQuotes(out, source);
    ASSERT_NE(close, nullptr);
    EXPECT_STREQ(out, "a\"b");
    EXPECT_STREQ(close, "\" rest");
    EXPECT_EQ(CopyWithQuotes(out, "P no quotes"), nullptr);
}

TEST(JoinCommandLine, QuotesOptionValuesAndArgumentsWithBlanks) {
    const char* argv[] = {"sorrel", "/L", "console", "/a", "my file.pro", "/P", "say \"x\""};
    std::string line = JoinCommandLine(7, argv);
    EXPECT_EQ(line, R"(/L "console" /a "my file.pro" /P "say \"x\"")");
    const char* paths[] = {"sorrel", "/tmp/run.pro", "-C"};
    EXPECT_EQ(JoinCommandLine(3, paths), "\"/tmp/run.pro\" -C");
    ScriptedFrontEnd frontEnd;
    CBrannock shell(frontEnd);
    EXPECT_EQ(shell.ParseCmdLine(line.c_str()), SF_RUNALL | SF_AUTORUN);
    EXPECT_EQ(shell.PendingLogTypes(), std::vector<std::string>{"console"});
    EXPECT_EQ(shell.SettingsFile(), "my file.pro");
    EXPECT_EQ(shell.ParameterString(), std::optional<std::string>("say \"x\""));
}

}  // namespace
