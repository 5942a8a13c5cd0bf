// The command line: options, quoted values, settings-file tokens and malformed input.
#include <gtest/gtest.h>

#include "fixture.h"
#include "harness/cmdline.h"

#include <random>

namespace {

// One row of the table: the single text handed to ParseCmdLine and every result the shell is then
// asked for. The name becomes the test's name, so it must be unique and use only letters.
struct CommandLineCase {
    const char* name;
    std::string line;
    // The flags ParseCmdLine returns, combined from SF_ bits; 0 when no option sets any.
    DWORD start;
    std::string settingsFile;
    // Empty means no parameter was accepted, which the cases keep apart from an accepted empty
    // value.
    std::optional<std::string> parameters;
    std::vector<std::string> logTypes;
    std::vector<std::string> filterTypes;
    // What ReturnRawResult reports afterwards; in this table only the case with /Z expects true.
    bool raw;
};

class CommandLine : public ::testing::TestWithParam<CommandLineCase> {};

// Each check compares a whole value, so a case must list every log and filter type, in the order
// they appeared.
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

// Longer than the 511 characters a value or file name keeps, so LongValueIsCut sees both the
// parameter and the file name cut.
const std::string k600(600, 'x');

// "/AC" is not two options but a file named "C". The last bare word is the settings file. A "/P"
// with no quoted value after it stops parsing, so a later "/A" is lost. A "/P" reaches past
// unquoted words to the next quote, and a backslash before a quote keeps that quote in the value.
// Traced: 600 x's come back as their first 511.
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

// As this test expects, CopyWithQuotes copies from the first double quote up to the next one not
// preceded by a backslash, dropping that backslash, and returns a pointer at the closing quote, or
// null when there is no quote. Traced: P "a\"b" rest gives a"b and a pointer at the text \" rest.
TEST(CopyWithQuotes, CopiesTheValueAndPointsAtItsClosingQuote) {
    char out[512];
    const char* source = R"(P "a\"b" rest)";
    const char* close = CopyWithQuotes(out, source);
    ASSERT_NE(close, nullptr);
    EXPECT_STREQ(out, "a\"b");
    EXPECT_STREQ(close, "\" rest");
    EXPECT_EQ(CopyWithQuotes(out, "P no quotes"), nullptr);
}

// The program's arguments as a shell hands them over, each one token to the parser.
struct ArgumentsCase {
    const char* name;
    std::vector<std::string> argv;  // without the program's name
    // Flags returned by ParseArguments; /C and /A each bring SF_AUTORUN with them.
    DWORD start;
    std::string settingsFile;
    std::optional<std::string> parameters;
    std::vector<std::string> logTypes;
};

class Arguments : public ::testing::TestWithParam<ArgumentsCase> {};

// What the program does with its argv, up to the parser.
DWORD ParseProgramArguments(CBrannock& shell, const std::vector<std::string>& arguments) {
    // The first entry is a program name the parser must skip, as in a real argv. The pointers
    // point into arguments, which outlives the call.
    std::vector<const char*> argv{"sorrel"};
    for (const auto& a : arguments) argv.push_back(a.c_str());
    return shell.ParseArguments(ProgramArguments(static_cast<int>(argv.size()), argv.data()));
}

// Unlike ParseCmdLine's single string, each argument here stays one token, so blanks, quotes and a
// trailing backslash inside it are kept as written.
TEST_P(Arguments, KeepTheirBoundaries) {
    const auto& c = GetParam();
    ScriptedFrontEnd frontEnd;
    CBrannock shell(frontEnd);
    EXPECT_EQ(ParseProgramArguments(shell, c.argv), c.start);
    EXPECT_EQ(shell.SettingsFile(), c.settingsFile);
    EXPECT_EQ(shell.ParameterString(), c.parameters);
    EXPECT_EQ(shell.PendingLogTypes(), c.logTypes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Arguments,
    ::testing::Values(
        ArgumentsCase{"TrailingBackslash", {"/P", "x\\", "/C", "run.pro"}, SF_QUITAFTER | SF_AUTORUN, "run.pro",
                      std::string("x\\"), {}},
        ArgumentsCase{"ValueLikeAnOption", {"/P", "-v", "/R"}, SF_AUTORUN, "", std::string("-v"), {}},
        ArgumentsCase{"ValueLikeAPath", {"/L", "/opt/x/liblog.so", "-a"}, SF_RUNALL | SF_AUTORUN, "",
                      std::nullopt, {"/opt/x/liblog.so"}},
        ArgumentsCase{"QuoteInAFileName", {"my \"best\".pro", "/Z"}, 0, "my \"best\".pro", std::nullopt, {}},
        ArgumentsCase{"QuotesAndBlanksInAValue", {"/L", "console,0,1,\"My Log\"", "a b.pro"}, 0, "a b.pro",
                      std::nullopt, {"console,0,1,\"My Log\""}},
        ArgumentsCase{"AbsolutePathIsAFile", {"/tmp/run.pro", "-C"}, SF_QUITAFTER | SF_AUTORUN, "/tmp/run.pro",
                      std::nullopt, {}},
        ArgumentsCase{"EmptyValue", {"/P", "", "/A"}, SF_RUNALL | SF_AUTORUN, "", std::string(""), {}},
        ArgumentsCase{"ValueMissingAtTheEnd", {"/R", "/P"}, SF_AUTORUN, "", std::nullopt, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// --help and --version stand beside the options; as the value of an option they are
// that value, and the option-like forms the program never had stay what they were.
struct InfoRequestCase {
    const char* name;
    std::vector<std::string> argv;
    bool help, version;
    // Empty when the list names no settings file or no parameter.
    std::optional<std::string> settingsFile, parameters;
};

// Lets gtest name a failing case by its name instead of printing its bytes.
void PrintTo(const InfoRequestCase& c, std::ostream* os) { *os << c.name; }

class InfoRequests : public ::testing::TestWithParam<InfoRequestCase> {};

TEST_P(InfoRequests, AreWholeArgumentsOutsideValues) {
    const auto& c = GetParam();
    // ParseArgumentList takes the arguments alone, with no program name in front and no shell.
    const CommandLineOptions options = ParseArgumentList(c.argv);
    EXPECT_EQ(options.help, c.help);
    EXPECT_EQ(options.version, c.version);
    EXPECT_EQ(options.settingsFile, c.settingsFile);
    EXPECT_EQ(options.parameters, c.parameters);
}

// Only the exact spellings --help and --version are requests. "-h" is an unknown option and is
// ignored. "--Help" and "--version=1" are file names, and the later one wins. After /P or /L the
// same words are that option's value.
INSTANTIATE_TEST_SUITE_P(
    Cases, InfoRequests,
    ::testing::Values(InfoRequestCase{"Help", {"--help"}, true, false, std::nullopt, std::nullopt},
                      InfoRequestCase{"VersionAmongOptions", {"run.pro", "/A", "--version"}, false, true,
                                      std::string("run.pro"), std::nullopt},
                      InfoRequestCase{"HelpAsAParameter", {"/P", "--help", "/C"}, false, false, std::nullopt,
                                      std::string("--help")},
                      InfoRequestCase{"VersionAsALogType", {"/L", "--version"}, false, false, std::nullopt,
                                      std::nullopt},
                      InfoRequestCase{"ShortFormIsAnIgnoredOption", {"-h"}, false, false, std::nullopt, std::nullopt},
                      InfoRequestCase{"OtherSpellingsAreFileNames", {"--Help", "--version=1"}, false, false,
                                      std::string("--version=1"), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Random argument lists a shell can pass: every option, value and file name comes
// back as it went in.
TEST(Arguments, RandomListsComeThroughWhole) {
    // A fixed seed gives the same 2000 rounds on every run, so a failing round can be reproduced.
    std::mt19937 random(20261213);
    // Blanks, tabs, quotes, backslashes, slashes and dashes are what a single-string parser would
    // split on or unquote. The option letters let random values look like options.
    const std::string alphabet = "ab /-\\\"'\t,.;=xyzLPFV*?$";
    auto randomText = [&](std::size_t maxLength) {
        std::string text;
        // The length runs from 0 to maxLength, so empty values occur too.
        const std::size_t length = random() % (maxLength + 1);
        for (std::size_t i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
        return text;
    };
    // Each round builds zero to seven arguments and, alongside them, the results the parser should
    // give.
    for (int round = 0; round < 2000; ++round) {
        std::vector<std::string> argv;
        DWORD start = 0;
        bool raw = false;
        std::string file;
        std::optional<std::string> parameters;
        std::vector<std::string> logs, filters;
        const int count = static_cast<int>(random() % 8);
        for (int i = 0; i < count; ++i) {
            // Either lead is used, and the option letters below mix upper and lower case, so every
            // combination must be accepted.
            const char lead = random() % 2 ? '/' : '-';
            switch (random() % 9) {
            case 0: argv.push_back({lead, 'A'}); start |= SF_RUNALL | SF_AUTORUN; break;
            case 1: argv.push_back({lead, 'r'}); start |= SF_AUTORUN; break;
            case 2: argv.push_back({lead, 'C'}); start |= SF_QUITAFTER | SF_AUTORUN; break;
            case 3: argv.push_back({lead, 'z'}); raw = true; break;
            // A later /P replaces an earlier value, so only the last one is expected.
            case 4: argv.push_back({lead, 'P'}); argv.push_back(randomText(12)); parameters = argv.back(); break;
            // Log and filter types accumulate in the order given.
            case 5: argv.push_back({lead, 'L'}); argv.push_back(randomText(12)); logs.push_back(argv.back()); break;
            case 6: argv.push_back({lead, 'f'}); argv.push_back(randomText(12)); filters.push_back(argv.back()); break;
            // /V consumes a value too. Its effect is not among the checked results, but the value
            // must not turn up as the file name or in a list.
            case 7: argv.push_back({lead, 'V'}); argv.push_back(randomText(12)); break;
            default: {
                std::string name = randomText(14);
                // Options, and the lone "/" or "-" that names nothing, are not file names.
                if (name.size() <= 2 && (name.empty() || name[0] == '/' || name[0] == '-')) name = "f" + name;
                argv.push_back(name);
                // The last bare name is the expected settings file, as LastBareArgumentWins shows
                // for the single-string parser.
                file = name;
                break;
            }
            }
        }
        ScriptedFrontEnd frontEnd;
        CBrannock shell(frontEnd);
        std::string shown;
        // Brackets make empty arguments and leading or trailing blanks visible when a round fails.
        for (const auto& a : argv) shown += "[" + a + "] ";
        SCOPED_TRACE(shown);
        // ASSERT ends the test at the first wrong round, so one mistake does not repeat across
        // 2000 rounds.
        ASSERT_EQ(ParseProgramArguments(shell, argv), start);
        ASSERT_EQ(shell.ReturnRawResult(), raw);
        ASSERT_EQ(shell.SettingsFile(), file);
        ASSERT_EQ(shell.ParameterString(), parameters);
        ASSERT_EQ(shell.PendingLogTypes(), logs);
        ASSERT_EQ(shell.PendingFilterTypes(), filters);
    }
}

}  // namespace
