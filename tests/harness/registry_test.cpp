// Log destinations and filters loaded from libraries: destination and filter strings and their
// defaults, where libraries come from, the list order, libraries that can't serve,
// line ends, the verdict destination and the exact messages each side receives.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>

#include "fixture.h"
#include "sys/library.h"

namespace {

// Time stamps such as "Fri Dec 11 19:48:53 2026" read as TIME.
std::string WithoutTimes(std::string text) {
    // Each 'A', 'a' or '0' stands for an uppercase letter, a lowercase letter or a digit; spaces
    // and colons must match exactly, so a match is always 24 characters long.
    static const std::string shape = "Aaa Aaa 00 00:00:00 0000";  // A upper, a lower, 0 digit
    auto fits = [&](std::size_t at) {
        for (std::size_t i = 0; i < shape.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(text[at + i]);
            const bool ok = shape[i] == 'A'   ? std::isupper(c) != 0
                            : shape[i] == 'a' ? std::islower(c) != 0
                            : shape[i] == '0' ? std::isdigit(c) != 0
                                              : c == static_cast<unsigned char>(shape[i]);
            if (!ok) return false;
        }
        return true;
    };
    // The bound is re-evaluated each pass because a replacement shortens text by 20 characters, 24
    // down to 4; scanning goes on inside the inserted "TIME", which can never fit the shape
    // itself.
    for (std::size_t at = 0; at + shape.size() <= text.size(); ++at)
        if (fits(at)) text.replace(at, shape.size(), "TIME");
    return text;
}

// A probe plug-in loaded by the test as well, so its journal outlives the harness's
// own handle to it.
class Probe {
public:
    // Loads the same library the harness will load and looks up its prefixed Journal, Reset and
    // SetCaps functions; any that are missing stay null and Ready reports false. Resetting here
    // makes each test start with an empty journal and default answers.
    Probe(const char* library, const char* prefix) {
        library_.Open(library);
        const std::string p = prefix;
        journal_ = reinterpret_cast<const char* (*)()>(library_.Symbol((p + "Journal").c_str()));
        reset_ = reinterpret_cast<void (*)()>(library_.Symbol((p + "Reset").c_str()));
        setCaps_ = reinterpret_cast<void (*)(intptr_t)>(library_.Symbol((p + "SetCaps").c_str()));
        if (reset_ != nullptr) reset_();
    }
    bool Ready() const { return journal_ != nullptr && reset_ != nullptr && setCaps_ != nullptr; }
    // Like Reset, to be called only after Ready has returned true, as neither checks its pointer.
    void SetCaps(intptr_t caps) const { setCaps_(caps); }
    void Reset() const { reset_(); }
    const sys::Library& Library() const { return library_; }

    // The journal's lines, with every time stamp shown as TIME.
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        // The journal text is copied into the stream at once, because the returned pointer stays
        // valid only until the next journal call.
        std::istringstream in(journal_());
        for (std::string line; std::getline(in, line);) lines.push_back(WithoutTimes(line));
        return lines;
    }
    // The lines of one installed destination or filter.
    std::vector<std::string> LinesOf(const std::string& name) const {
        std::vector<std::string> lines;
        for (const auto& line : Lines())
            if (line.rfind(name + " ", 0) == 0) lines.push_back(line);
        return lines;
    }

private:
    // Keeps the library loaded for the probe's lifetime; the function pointers below point into
    // it.
    sys::Library library_;
    const char* (*journal_)() = nullptr;
    void (*reset_)() = nullptr;
    void (*setCaps_)(intptr_t) = nullptr;
};

struct ProbeLog : Probe {
    // The prefix yields the names ProbeLogJournal, ProbeLogReset and ProbeLogSetCaps.
    ProbeLog() : Probe("probelog", "ProbeLog") {}
};

struct ProbeFilter : Probe {
    ProbeFilter() : Probe("probefilter", "ProbeFilter") {
        // Ready does not cover this symbol; tests pass Refuse a case id, or "*" for every case.
        refuse_ = reinterpret_cast<void (*)(const char*)>(Library().Symbol("ProbeFilterRefuse"));
    }
    void Refuse(const char* caseId) const { refuse_(caseId); }
    void (*refuse_)(const char*) = nullptr;
};

// Sessions end their filters and destinations when the test is over, as closing the
// window would (a no-op when the test closed it already).
struct Session : HarnessSession {
    using HarnessSession::HarnessSession;
    ~Session() {
        shell->EndFilter();
        shell->EndLog();
    }
};

// Names in the shell's list order, which the order test below pins down.
std::vector<std::string> DestinationNames(CBrannock& shell) {
    std::vector<std::string> names;
    for (const auto& d : shell.Destinations()) names.push_back(d.name);
    return names;
}

std::vector<std::string> FilterNames(CBrannock& shell) {
    std::vector<std::string> names;
    for (const auto& f : shell.Filters()) names.push_back(f.name);
    return names;
}

class Registry : public ::testing::Test {
protected:
    // The probe members are built before SetUp runs, so their journals are already empty here; a
    // probe that failed to load stops the test.
    void SetUp() override {
        Fixture().Reset();
        ASSERT_TRUE(log.Ready());
        ASSERT_TRUE(filter.Ready());
    }
    void TearDown() override { Fixture().Reset(); }

    // Start's result is checked with EXPECT, so a failed start still returns the session and the
    // test goes on.
    std::unique_ptr<Session> Start(const std::string& commandLine = "") {
        auto session = std::make_unique<Session>(commandLine);
        EXPECT_TRUE(session->Start());
        session->shell->SetFlags(SF_QUIET);
        return session;
    }
    // Replaces the selection with the given table rows and runs them as the run command does.
    static void Run(Session& session, std::vector<DWORD> cases) {
        session.shell->Selection() = std::move(cases);
        session.Command(IDM_DORUN);
    }
    void Profile(const std::string& lines) { WriteFile(home.DefaultProfile(), lines); }
    // For "M1" this gives "M1 install file=<default profile> section=Fixture Module own=M1
    // window", the line probelog writes when a destination installs.
    std::string InstallLine(const std::string& name) const {
        return name + " install file=" + home.DefaultProfile() + " section=Fixture Module own=" + name + " window";
    }

    ScratchHome home;
    ProbeLog log;
    ProbeFilter filter;
};

// Fields the destination string leaves out are asked of the library, in the order number, level,
// init, name. For "probelog,,7" the number is missing, so type number answers 7, the given level 7
// is kept, and with no name init and name are asked; a fully given string asks for the procedure
// only.
TEST_F(Registry, DestinationStringFieldsAndTheLibrarysDefaults) {
    auto session = Start();
    struct Case {
        const char* destination;
        DWORD number;
        DWORD level;
        const char* name;
        std::vector<std::string> asked;  // LogTypeProc requests, in order
    };
    const std::vector<std::string> all = {"type number", "type level", "type init", "type name", "type procedure"};
    // An unquoted name is ignored in favour of the library's "Probe Log", while stray text around
    // the numbers, as in " type 3x", still yields the number.
    const Case cases[] = {
        {R"(probelog,3,5,"Net Log")", 3, 5, "Net Log", {"type procedure"}},
        {"probelog", 7, 6, "Probe Log", all},
        {"probelog,,7", 7, 7, "Probe Log", {"type number", "type init", "type name", "type procedure"}},
        {R"(probelog,12,,"Name")", 12, 6, "Name", {"type level", "type procedure"}},
        {R"(probelog, type 3x, level:4 ,"Spaced Name")", 3, 4, "Spaced Name", {"type procedure"}},
        {R"(probelog,2,3,"A, B")", 2, 3, "A, B", {"type procedure"}},
        {"probelog,2,3,Unquoted", 2, 3, "Probe Log", {"type init", "type name", "type procedure"}},
        {R"(libprobelog.so,1,1,"Full File Name")", 1, 1, "Full File Name", {"type procedure"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination);
        log.Reset();
        // Each success answers 1 and puts the new destination at the front of the list.
        ASSERT_EQ(session->shell->InstallLogType(c.destination), 1);
        const LogDestination& d = session->shell->Destinations().front();
        EXPECT_EQ(d.logType, c.number);
        EXPECT_EQ(d.level, c.level);
        EXPECT_EQ(d.name, c.name);
        EXPECT_EQ(d.flags & LDF_LIBRARY, LDF_LIBRARY);
        // The bare name and the full file name both resolve to libprobelog.so in the program's
        // directory.
        EXPECT_EQ(d.library.Path(), sys::ProgramDirectory() + "/libprobelog.so");
        std::vector<std::string> expected = c.asked;
        // After the type requests the destination is asked for its capabilities with all three
        // arguments zero, and only then installed.
        expected.push_back("? caps 0 0 0");
        expected.push_back(InstallLine(c.name));
        EXPECT_EQ(log.Lines(), expected);
    }
}

// Only keys in the module's own section whose name begins with "LogType." in any letter case
// install; "LogType", "LogTypes", "XLogType.a" and the other section are ignored. Later keys come
// first: Second before Extra.
TEST_F(Registry, ProfileKeysStartingWithLogTypeInstallAndNoOthers) {
    Profile("[Fixture Module]\n"
            "logtype.extra=probelog,0,1,\"Extra\"\n"
            "LOGTYPE.Second=probelog,0,1,\"Second\"\n"
            "LogTypes=probelog,0,1,\"Plural\"\n"
            "LogType=probelog,0,1,\"Bare\"\n"
            "XLogType.a=probelog,0,1,\"Prefixed\"\n"
            "[Other Section]\n"
            "LogType.elsewhere=probelog,0,1,\"Elsewhere\"\n");
    {
        auto session = Start();
        EXPECT_EQ(DestinationNames(*session->shell),
                  (std::vector<std::string>{"Window", "Log File", "Second", "Extra"}));
    }
    // A settings file named on the command line is read instead of the default profile.
    const std::string pro = home.File("run.pro");
    WriteFile(pro, "[Fixture Module]\nLogType.FromFile=probelog,0,1,\"From File\"\n");
    // The quoted path is the whole command line; with it the profile's "Second" and "Extra" are no
    // longer installed.
    auto session = Start("\"" + pro + "\"");
    EXPECT_EQ(DestinationNames(*session->shell), (std::vector<std::string>{"Window", "Log File", "From File"}));
}

// A module that installs two log types of its own when asked.
DWORD OnlyCase() { return TPR_PASS; }
// A root row with no id and no function, then the single case "1"; m_dwNumCases counts both rows.
const tcinfo_tag kInstallingTable[] = {{"", "Root", 0, nullptr}, {"1", " Only case", 0, OnlyCase}};

class InstallingModule : public CTestModule {
public:
    InstallingModule() {
        m_szModuleName = "Fixture Module";
        m_pTestCases = kInstallingTable;
        m_dwNumCases = 2;
    }
    // Installing M1 before M2 leaves M2 ahead of M1 in the list, as the newest goes first.
    DWORD InitLogType() override {
        g_pShell->InstallLogType(R"(probelog,0,1,"M1")");
        g_pShell->InstallLogType(R"(probelog,0,1,"M2")");
        return 0;
    }
};

// Built-ins stay first, then the profile, module and command-line groups, each newest first: P2
// ahead of P1 and C2 ahead of C1. Filters follow the same rule, F2 from the profile ahead of F1.
TEST_F(Registry, ListOrderIsBuiltInsThenProfileModuleAndCommandLineEachNewestFirst) {
    Profile("[Fixture Module]\nLogType.1=probelog,0,1,\"P1\"\nLogType.2=probelog,0,1,\"P2\"\n"
            "FilterType.1=probefilter,\"F2\"\n");
    Session session(R"(/L "probelog,0,1,\"C1\"" /F "probefilter,\"F1\"" /L "probelog,0,1,\"C2\"")");
    // The module is swapped before Start so the harness calls its InitLogType during start-up.
    g_pTestModule->Destroy();
    g_pTestModule = new InstallingModule;
    ASSERT_TRUE(session.Start());
    EXPECT_EQ(DestinationNames(*session.shell),
              (std::vector<std::string>{"Window", "Log File", "P2", "P1", "M2", "M1", "C2", "C1"}));
    EXPECT_EQ(FilterNames(*session.shell), (std::vector<std::string>{"F2", "F1"}));

    // Messages reach them in list order.
    log.Reset();
    session.shell->Log(1, "in order");
    std::vector<std::string> order;
    // The first word of each journal line is the destination that received it, so this lists who
    // got the message, in turn.
    for (const auto& line : log.Lines()) order.push_back(line.substr(0, line.find(' ')));
    EXPECT_EQ(order, (std::vector<std::string>{"P2", "P1", "M2", "M1", "C2", "C1"}));
}

// A missing library, one without the entry point, a filter offered as a log type, one that fails
// to load, a non-library file, a directory, an empty string and a destination that refuses must
// each leave the list unchanged.
TEST_F(Registry, LibrariesThatCantServeInstallNothingAndHarmNoOther) {
    const std::string fake = home.File("libfake.so");
    WriteFile(fake, "not a shared library\n");
    auto session = Start(R"(/L "probelog,0,1,\"Keeper\"" /F "probefilter,\"Kept Filter\"")");
    CBrannock& shell = *session->shell;
    const auto destinations = DestinationNames(shell);
    struct Case { std::string destination; long answer; };
    const Case cases[] = {
        {"nosuchlog", 1},
        {"probenoentry", 1},
        {"probefilter", 1},      // a filter, not a log type
        {"probeunresolved", 1},  // can't be loaded
        {fake, 1},
        {home.Path(), 1},
        {"", 1},
        {R"(probelog,0,1,"Refuse This")", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination);
        // Every library that cannot serve answers 1; the refusing destination answers 0.
        EXPECT_EQ(shell.InstallLogType(c.destination.c_str()), c.answer);
        EXPECT_EQ(DestinationNames(shell), destinations);
    }
    // probelog's Install logs its line before refusing, so exactly one "Refuse This" line exists
    // although it never joins the list.
    EXPECT_EQ(log.LinesOf("Refuse").size(), 1u) << "asked to install, then dropped";

    const auto filters = FilterNames(shell);
    for (const std::string& filter : {std::string("nosuchfilter"), std::string("probenoentry"),
                                    std::string("probelog"), fake, std::string(R"(probefilter,"Refuse Me")")}) {
        SCOPED_TRACE(filter);
        // Only the unchanged list is checked for filters, not the answer.
        shell.InstallFilterType(filter.c_str());
        EXPECT_EQ(FilterNames(shell), filters);
    }

    // The ones that did install still work.
    Run(*session, {kPassingRow});
    EXPECT_EQ(Fixture().ran, (std::vector<std::string>{"1"}));
    // Message 11 closes the run, so "Keeper 11" shows the surviving destination got the end of the
    // run, and "query1" that the surviving filter was asked about the case.
    EXPECT_FALSE(log.LinesOf("Keeper 11").empty());
    EXPECT_FALSE(filter.LinesOf("Kept Filter query1").empty());
}

TEST_F(Registry, UnusableLibrariesOnTheCommandLineAndInTheProfileDontStopStartUp) {
    const std::string fake = home.File("libfake.so");
    // The literal is split after "\x7f" because a hex escape would otherwise swallow the following
    // 'E' as a hex digit; the file begins like an ELF header and holds nothing more.
    WriteFile(fake, "\x7f" "ELF but nothing more");
    Profile("[Fixture Module]\nLogType.a=" + fake + "\nLogType.b=probenoentry\nFilterType.a=probeunresolved\n");
    auto session = Start(R"(/L "nosuchlog" /L "probeunresolved" /L "probelog,0,1,\"Refuse\"" )"
                         R"(/L "probelog,0,1,\"Good\"" /F "probelog" /F "nosuchfilter")");
    // Of six command-line and three profile entries only "Good" installs; "probelog" offered as a
    // filter and all the rest are dropped without stopping start-up.
    EXPECT_EQ(DestinationNames(*session->shell), (std::vector<std::string>{"Window", "Log File", "Good"}));
    EXPECT_TRUE(session->shell->Filters().empty());
    Run(*session, {kPassingRow});
    EXPECT_EQ(Fixture().ran, (std::vector<std::string>{"1"}));
}

// The run status is mapped before it reaches the verdict destination: pass 0, fail 1, pending 4,
// aborted 1. probelog answers 100 plus that value, 101 for a failure, and that answer becomes the
// exit code. Here the /V name "JUDGE" still selects "Judge".
TEST_F(Registry, TheVerdictDestinationAnswersWithTheMappedRunStatusAtTheEnd) {
    struct Case { DWORD result; uintptr_t mapped; };
    for (const Case& c : {Case{TPR_PASS, 0}, Case{TPR_FAIL, 1}, Case{TPR_PENDING, 4}, Case{TPR_ABORTED, 1}}) {
        SCOPED_TRACE(c.result);
        log.Reset();
        Fixture().Reset();
        Fixture().body = [&c](const std::string&) { return c.result; };
        auto session = Start(R"(/L "probelog,0,1,\"Judge\"" /V "JUDGE")");
        Run(*session, {kPassingRow});
        // Closing sends the verdict and then end, so the verdict is the second-to-last Judge line.
        session->shell->OnClose(nullptr);
        const auto lines = log.LinesOf("Judge");
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2], "Judge verdict " + std::to_string(c.mapped));
        EXPECT_EQ(lines.back().rfind("Judge end ", 0), 0u);
        EXPECT_TRUE(session->shell->Flags() & SF_VERDICT);
        EXPECT_EQ(session->shell->VerdictExitCode(), 100 + c.mapped);
    }
}

// Naming the built-in file destination sets the verdict flag, yet the exit code stays 0 although
// the case failed.
TEST_F(Registry, AVerdictNamingTheFileDestinationGivesItsAnswer) {
    Fixture().body = [](const std::string&) { return DWORD{TPR_FAIL}; };
    auto session = Start(R"(/V "Log File")");
    Run(*session, {kPassingRow});
    session->shell->OnClose(nullptr);
    EXPECT_TRUE(session->shell->Flags() & SF_VERDICT);
    EXPECT_EQ(session->shell->VerdictExitCode(), 0u);
}

// The verdict destination is chosen only among those present at start-up, so "Late" gets no
// verdict message and the flag stays clear.
TEST_F(Registry, AVerdictNamingNoDestinationAtStartUpChangesNothing) {
    Fixture().body = [](const std::string&) { return DWORD{TPR_FAIL}; };
    auto session = Start(R"(/L "probelog,0,1,\"Present\"" /V "Late")");
    // Installed after start-up: too late to become the verdict destination.
    ASSERT_EQ(session->shell->InstallLogType(R"(probelog,0,1,"Late")"), 1);
    Run(*session, {kPassingRow});
    session->shell->OnClose(nullptr);
    for (const auto& line : log.Lines()) EXPECT_EQ(line.find("verdict"), std::string::npos) << line;
    EXPECT_FALSE(session->shell->Flags() & SF_VERDICT);
    EXPECT_EQ(session->shell->VerdictExitCode(), 0u);
}

// Capabilities are asked once, at install, so switching them between the two installs gives Bare
// none and Full the line-ends one. Both see the inner \n as \r\n; only Full gets a trailing \r\n.
// Messages 8, 10 and 11 come from Log, LogSummary and LogEndRun.
TEST_F(Registry, OnlyDestinationsThatAskForLineEndsGetTheFinalCrLf) {
    auto session = Start();
    log.SetCaps(0);
    ASSERT_EQ(session->shell->InstallLogType(R"(probelog,0,5,"Bare")"), 1);
    log.SetCaps(SORREL_LOGCAP_LINE_ENDS);
    ASSERT_EQ(session->shell->InstallLogType(R"(probelog,0,5,"Full")"), 1);
    // Reset clears the install lines; it also restores the probe's caps, which no longer matter to
    // either destination.
    log.Reset();
    session->shell->Log(1, "two\nlines");
    session->shell->LogSummary(1, "summary");
    session->shell->LogEndRun(0);
    const std::vector<std::string> bare = {R"(Bare 8 two\r\nlines)", "Bare 10 summary",
                                           "Bare 11 0 End Tests:Fixture Module:PASS:[TIME]"};
    const std::vector<std::string> full = {R"(Full 8 two\r\nlines\r\n)", R"(Full 10 summary\r\n)",
                                           R"(Full 11 0 End Tests:Fixture Module:PASS:[TIME]\r\n)"};
    EXPECT_EQ(log.LinesOf("Bare"), bare);
    EXPECT_EQ(log.LinesOf("Full"), full);
    // The destinations after the one that had it cut see the text whole again.
    const auto window = Recorder::Instance().Messages();
    ASSERT_EQ(window.size(), 3u);
    // The window destination still gets all three texts with their final \r\n.
    for (const auto& m : window) EXPECT_EQ(m.text.substr(m.text.size() - 2), "\r\n") << m.text;
}

// Every message a destination gets over a run of one passing case, from installation to close, in
// order.
TEST_F(Registry, ALoadedDestinationReceivesExactlyTheProtocolOfAShortRun) {
    Fixture().body = [](const std::string&) {
        g_IShell->Log(1, "inside the case");
        return DWORD{TPR_PASS};
    };
    auto session = Start(R"(/L "probelog,0,10,\"Probe\"")");
    Run(*session, {kPassingRow});
    session->shell->OnClose(nullptr);

    const std::string profile = home.DefaultProfile();
    const std::string block = "file=" + profile + " section=Fixture Module own=Probe window";
    const std::string bin = sys::ProgramDirectory();
    const std::string name = R"(Fixture Root\Automatic\Passing case)";
    const std::vector<std::string> expected = {
        "type procedure",
        "? caps 0 0 0",
        InstallLine("Probe"),
        "Probe restore " + block,
        "Probe paths " + bin + " | " + bin,
        R"(Probe 4 0 Start Tests:Fixture Module:[TIME]\r\n\r\n)",
        R"(Probe 6 0 Start Case: ID 16.4:1 : )" + name + R"(:[TIME]\r\n)",
        R"(Probe 8     inside the case\r\n)",
        "Probe commit",
        R"(Probe 9 0 End Case: ID 16.4:1 : PASS : )" + name + R"( : [TIME]\r\n\r\n)",
        "Probe 10",
        "Probe 5",
        "Probe 10",
        R"(Probe 11 0 End Tests:Fixture Module:PASS:[TIME]\r\n)",
        "Probe save " + block,
        "Probe end " + block,
    };
    // The statistics are the run engine's; here they count as one stretch of summaries
    // around the two configuration blocks.
    std::vector<std::string> shape;
    // Runs of lines starting "Probe 10 " or "Probe 5 " collapse to the bare kind, so summaries,
    // configuration, summaries become Probe 10, Probe 5, Probe 10 however many statistic lines the
    // engine writes.
    for (std::string line : log.Lines()) {
        for (const std::string kind : {"Probe 10", "Probe 5"}) {
            if (line.rfind(kind + " ", 0) != 0) continue;
            line = kind;
            // Only a repeat directly after the same kind is dropped, so alternating runs stay
            // visible.
            if (!shape.empty() && shape.back() == kind) line.clear();
        }
        if (!line.empty()) shape.push_back(line);
    }
    EXPECT_EQ(shape, expected);
    // Exactly two configuration lines lie in the collapsed stretch.
    EXPECT_EQ(log.LinesOf("Probe 5").size(), 2u);
    const auto lines = log.Lines();
    // One summary line must carry the run status.
    EXPECT_NE(std::find(lines.begin(), lines.end(), R"(Probe 10 \r\nStatus: PASS\r\n\r\n)"), lines.end());
}

TEST_F(Registry, AFilterWithoutTheQueryCapabilityIsNeverAsked) {
    // With each of these capability values the filter refuses every case, yet both cases run and
    // it logs no query, which shows it was never asked.
    for (intptr_t caps : {intptr_t{0}, intptr_t{SORREL_FILTERCAP_QUERY0}, intptr_t{SORREL_FILTERCAP_CONFIGURE}}) {
        SCOPED_TRACE(caps);
        Fixture().Reset();
        filter.Reset();
        filter.SetCaps(caps);
        filter.Refuse("*");
        auto session = Start(R"(/F "probefilter")");
        ASSERT_EQ(FilterNames(*session->shell), std::vector<std::string>{"Probe Filter"});
        Run(*session, {kPassingRow, kOtherRow});
        EXPECT_EQ(Fixture().ran, (std::vector<std::string>{"1", "6"}));
        for (const auto& line : filter.Lines()) EXPECT_EQ(line.find("query"), std::string::npos) << line;
    }
}

TEST_F(Registry, ACaseAFilterRefusesDisappearsWithoutAnyRecord) {
    // Only case id 2 is refused: it runs nothing, leaves neither its id nor its name in the
    // transcript, and the run status stays pass.
    filter.Refuse("2");
    auto session = Start(R"(/F "probefilter")");
    Run(*session, {kPassingRow, kFailingRow, kOtherRow});
    EXPECT_EQ(Fixture().ran, (std::vector<std::string>{"1", "6"}));
    EXPECT_EQ(Recorder::Instance().Transcript().find("16.4:2"), std::string::npos);
    EXPECT_EQ(Recorder::Instance().Transcript().find("Failing case"), std::string::npos);
    EXPECT_EQ(session->shell->RunStatus(), TPR_PASS);
    // Each query carries the total of 3 and the row's position, the refused row included at
    // position 1.
    const std::vector<std::string> queries = {
        R"(Probe Filter query1 minor=4 id=1 name=Fixture Root\Automatic\Passing case count=3 position=0 extra=(null))",
        R"(Probe Filter query1 minor=4 id=2 name=Fixture Root\Automatic\Failing case count=3 position=1 extra=(null))",
        R"(Probe Filter query1 minor=4 id=6 name=Second Root\Other case count=3 position=2 extra=(null))",
    };
    EXPECT_EQ(filter.LinesOf("Probe Filter query1"), queries);

    // Refusing every case leaves a run with nothing in it.
    filter.Refuse("*");
    Fixture().ran.clear();
    Recorder::Instance().Clear();
    Run(*session, {kPassingRow, kOtherRow});
    EXPECT_TRUE(Fixture().ran.empty());
    // A run where everything is refused records no case start and no not-run line, but still sends
    // one end-of-run.
    EXPECT_TRUE(Recorder::Instance().Texts(SORREL_LOG_START_CASE).empty());
    EXPECT_TRUE(Recorder::Instance().Texts(SORREL_LOG_NOT_RUN).empty());
    EXPECT_EQ(Recorder::Instance().Texts(SORREL_LOG_END_RUN).size(), 1u);
}

TEST_F(Registry, AFilterReceivesExactlyItsProtocol) {
    using namespace std::string_literals;
    // The settings are name, value pairs separated by NULs; the literal is split before "44100"
    // because "\044" would otherwise read as an octal escape, and the s suffix keeps the embedded
    // NULs in the std::string.
    Fixture().configText = "Driver\0Kavra\0Rate\0" "44100\0"s;
    auto session = Start(R"(/F "probefilter,\"Cfg\"")");
    // With a run count of 2 the filter gets a config message and a query for each pass.
    session->shell->SetRunCount(2);
    Run(*session, {kOtherRow});
    session->shell->OnClose(nullptr);
    const std::string query = R"(Cfg query1 minor=4 id=6 name=Second Root\Other case count=1 position=0 extra=(null))";
    const std::vector<std::string> expected = {
        "? caps",
        "Cfg install file=" + home.DefaultProfile() + " section=Fixture Module",
        "Cfg config minor=4 Driver=Kavra;Rate=44100;",
        query,
        "Cfg config minor=4 Driver=Kavra;Rate=44100;",
        query,
        "Cfg end own=Cfg",
    };
    EXPECT_EQ(filter.Lines(), expected);
}

// Where a library may come from: by bare name from the program's directory or the
// per-user plug-in directory; by absolute path only from the command line; never
// from the current directory.
struct LibrarySource {
    const char* name;
    bool filter;
    // Whether the string came from the command line or a settings file decides whether an absolute
    // path is allowed.
    PluginSource source;
    std::string library;  // $CWD, $USER and $PROGRAM stand for those directories
    bool installed;
    std::string why;      // part of the reported reason when not installed
};

// Creates a current directory and a per-user plug-in directory under the scratch home, copies the
// probe libraries into them as libcwd* and libuser*, points XDG_DATA_HOME at the scratch data
// directory and moves into the current directory; TearDown undoes the directory change and the
// variable.
class LibrarySources : public Registry, public ::testing::WithParamInterface<LibrarySource> {
protected:
    void SetUp() override {
        Registry::SetUp();
        cwd_ = home.File("cwd");
        user_ = home.File("data/sorrel/plugins");
        std::filesystem::create_directories(cwd_);
        std::filesystem::create_directories(user_);
        const std::string program = sys::ProgramDirectory();
        for (const char* kind : {"log", "filter"}) {
            const std::string source = program + "/libprobe" + kind + ".so";
            std::filesystem::copy_file(source, cwd_ + "/libcwd" + kind + ".so");
            std::filesystem::copy_file(source, user_ + "/libuser" + kind + ".so");
        }
        ::setenv("XDG_DATA_HOME", home.File("data").c_str(), 1);
        ASSERT_NE(::getcwd(saved_, sizeof saved_), nullptr);
        ASSERT_EQ(::chdir(cwd_.c_str()), 0);
    }
    void TearDown() override {
        EXPECT_EQ(::chdir(saved_), 0);
        ::unsetenv("XDG_DATA_HOME");
        Registry::TearDown();
    }
    // Replaces only the first occurrence of each token, which is enough for these strings.
    std::string Expand(std::string text) const {
        for (const auto& [token, value] : {std::pair<std::string, std::string>{"$CWD", cwd_}, {"$USER", user_},
                                           {"$PROGRAM", sys::ProgramDirectory()}}) {
            if (auto at = text.find(token); at != std::string::npos) text.replace(at, token.size(), value);
        }
        return text;
    }
    std::string cwd_, user_;
    // getcwd fails when the path needs more than 4096 bytes, and the assertion then stops the
    // test.
    char saved_[4096] = {};
};

TEST_P(LibrarySources, LoadOnlyFromThePlugInDirectoriesOrAnAbsolutePathTheUserTyped) {
    const LibrarySource& c = GetParam();
    auto session = Start();
    CBrannock& shell = *session->shell;
    const std::string library = Expand(c.library);
    // Errors go to stderr, which is captured around the install only.
    testing::internal::CaptureStderr();
    if (c.filter) {
        shell.InstallFilterType((library + ",\"Tried\"").c_str(), c.source);
    } else {
        shell.InstallLogType((library + ",0,1,\"Tried\"").c_str(), c.source);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    const auto names = c.filter ? FilterNames(shell) : DestinationNames(shell);
    const bool installed = std::find(names.begin(), names.end(), "Tried") != names.end();
    EXPECT_EQ(installed, c.installed);
    // OutputMissing is expected to be set exactly when the install failed.
    EXPECT_EQ(shell.OutputMissing(), !c.installed);
    if (c.installed) {
        EXPECT_TRUE(err.empty()) << err;
        return;
    }
    // A failure must show twice: on stderr after "sorrel: ", and as a raw log text starting with
    // the same line.
    const std::string line = std::string("Error: ") + (c.filter ? "filter" : "log type") + " \"" + library +
                             "\" not loaded: ";
    EXPECT_NE(err.find("sorrel: " + line), std::string::npos) << err;
    EXPECT_NE(err.find(c.why), std::string::npos) << err;
    const auto raw = Recorder::Instance().Texts(LOG_RAW);
    EXPECT_TRUE(std::any_of(raw.begin(), raw.end(), [&](const std::string& t) { return t.rfind(line, 0) == 0; }));
}

const PluginSource kTyped = PluginSource::CommandLine;
const PluginSource kFromFile = PluginSource::Profile;

// Bare names gain the lib prefix and .so suffix, so "userlog" finds libuserlog.so in the per-user
// directory; a bare name present only in the current directory is not found, relative paths are
// refused, and absolute paths load only when typed.
INSTANTIATE_TEST_SUITE_P(
    Cases, LibrarySources,
    ::testing::Values(
        LibrarySource{"BareNameBesideTheProgram", false, kFromFile, "probelog", true, ""},
        LibrarySource{"BareNameInTheUserDirectory", false, kFromFile, "userlog", true, ""},
        LibrarySource{"UserFilter", true, kFromFile, "libuserfilter.so", true, ""},
        LibrarySource{"BareNameOnlyInTheCurrentDirectory", false, kTyped, "cwdlog", false, "not found"},
        LibrarySource{"RelativePathTyped", false, kTyped, "./libcwdlog.so", false, "relative library path"},
        LibrarySource{"RelativeFilterTyped", true, kTyped, "../cwd/libcwdfilter.so", false, "relative library path"},
        LibrarySource{"AbsolutePathTyped", false, kTyped, "$CWD/libcwdlog.so", true, ""},
        LibrarySource{"AbsolutePathInAFile", false, kFromFile, "$CWD/libcwdlog.so", false, "must be a bare name"},
        LibrarySource{"ProgramsOwnPathInAFile", false, kFromFile, "$PROGRAM/libprobelog.so", false,
                      "must be a bare name"},
        LibrarySource{"RelativeFilterInAFile", true, kFromFile, "./libcwdfilter.so", false, "must be a bare name"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
