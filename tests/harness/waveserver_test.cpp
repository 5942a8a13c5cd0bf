// The measuring service stub: operations with a message ask the operator through the
// window's prompts, everything else succeeds and touches nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "fixture.h"

namespace {

// Tests the measuring service stub through a running harness session, in which each fixture starts
// quiet and takes the shell's server. Each case calls server operations, then checks the prompts
// the front end recorded, the result codes and the recorder's log. An operation given a message
// puts up exactly one prompt, Yes/No for the sound tests and OK for starting, and only a No to a
// question returns the negative kGenericFailure. A derived server routes prompts through its own
// MessageBoxA, and a server with no window answers questions No.
constexpr std::uint32_t kGenericFailure = 0x80004005u;

struct Session : HarnessSession {
    using HarnessSession::HarnessSession;
    // Ends the shell's filter and log before the base session's own teardown runs.
    ~Session() {
        shell->EndFilter();
        shell->EndLog();
    }
};

class WaveServer : public ::testing::Test {
protected:
    // The fixture is reset before the session starts; a failed ASSERT here ends SetUp, so the test
    // body is skipped rather than run with a null server.
    void SetUp() override {
        Fixture().Reset();
        ASSERT_TRUE(session.Start());
        session.shell->SetFlags(SF_QUIET);
        server = session.shell->WaveServer();
        ASSERT_NE(server, nullptr);
    }
    void TearDown() override { Fixture().Reset(); }

    // Members are built in declaration order, so the scratch home exists before the session is
    // constructed and outlives it.
    ScratchHome home;
    Session session;
    CWaveServer* server = nullptr;
};

TEST_F(WaveServer, MessagesAreShownOrAskedUnderUserVerification) {
    using Call = std::function<long(CWaveServer&, const char*)>;
    struct Case {
        const char* name;
        Call call;
        bool question;  // Yes/No instead of OK
    };
    const Case cases[] = {
        {"StartListening", [](CWaveServer& s, const char* m) { return s.StartListening(0, 1000, m); }, false},
        {"StartPlaying", [](CWaveServer& s, const char* m) { return s.StartPlaying(1, 2, 3, m); }, false},
        {"TestForSilence", [](CWaveServer& s, const char* m) { return s.TestForSilence(m); }, true},
        {"TestForSound", [](CWaveServer& s, const char* m) { return s.TestForSound(5, m); }, true},
        {"TestForSoundEx", [](CWaveServer& s, const char* m) { return s.TestForSoundEx(5, 0.5, 2.0, m); }, true},
    };
    auto& prompts = session.frontEnd.prompts;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each operation runs once per canned answer; OK-style operations must return 0 under
        // both, since only questions act on the answer.
        for (int answer : {IDYES, IDNO}) {
            prompts.clear();
            session.frontEnd.yesNoAnswer = answer;
            long result = c.call(*server, "Did you hear the tone?");
            ASSERT_EQ(prompts.size(), 1u);
            EXPECT_EQ(prompts[0].text, "Did you hear the tone?");
            EXPECT_EQ(prompts[0].caption, "User Verification");
            EXPECT_EQ(prompts[0].style, c.question ? UINT{MB_YESNO} : UINT{MB_OK});
            if (c.question && answer == IDNO) {
                EXPECT_LT(result, 0) << "the operator's No is a failure";
                EXPECT_EQ(static_cast<std::uint32_t>(result), kGenericFailure);
            } else {
                EXPECT_EQ(result, 0);
            }

            // Without a message nobody is asked and nothing fails.
            prompts.clear();
            // Checked on each answer pass, so the null-message path runs twice per operation.
            EXPECT_EQ(c.call(*server, nullptr), 0);
            EXPECT_TRUE(prompts.empty());
        }
    }
}

TEST_F(WaveServer, EverythingElseSucceedsAndTouchesNothing) {
    EXPECT_EQ(server->GetLocalAnalyzer(), nullptr);
    EXPECT_EQ(server->GetLocalPlayer(), nullptr);
    EXPECT_EQ(server->GetRemoteMixer(), nullptr);
    EXPECT_EQ(server->GetLocalMixer(), nullptr);
    EXPECT_EQ(server->GetRemotePlayer(), nullptr);
    EXPECT_EQ(server->GetRemoteAnalyzer(), nullptr);
    EXPECT_EQ(server->Connect(), 0);
    EXPECT_EQ(server->Disconnect(), 0);
    EXPECT_EQ(server->CalibrateMax(7), 0);
    EXPECT_EQ(server->CalibrateMin(7), 0);
    EXPECT_EQ(server->SetServerName(L"analyzer"), 0);
    EXPECT_EQ(server->StopListening(), 0);
    EXPECT_EQ(server->StopPlaying(), 0);

    // The 0x5A fill and the 12345 sentinel expose any write Analyze makes to its input or its
    // output.
    BYTE data[16];
    std::memset(data, 0x5A, sizeof data);
    int analysis = 12345;
    EXPECT_EQ(server->Analyze(nullptr, 1, data, sizeof data, &analysis), 0);
    EXPECT_EQ(analysis, 12345);
    EXPECT_EQ(data[0], 0x5A);
    EXPECT_EQ(data[15], 0x5A);

    // The measurement record is the module's: 96 bytes that start with their size.
    alignas(8) unsigned char record[96];
    // The rest of the record is 0xAB filler, so the byte-for-byte comparison after MeasureSound
    // catches any write by the stub.
    std::memset(record, 0xAB, sizeof record);
    const std::uint32_t size = sizeof record;
    std::memcpy(record, &size, sizeof size);
    unsigned char before[96];
    std::memcpy(before, record, sizeof record);
    EXPECT_EQ(server->MeasureSound(reinterpret_cast<_measureParamTag*>(record)), 0);
    EXPECT_EQ(std::memcmp(record, before, sizeof record), 0);
    EXPECT_TRUE(session.frontEnd.prompts.empty());
}

// A server that answers its own prompts, as a derived server may.
class AnsweringServer : public CWaveServer {
public:
    // Always answers No and tags each text with its style, which shows both that the override was
    // used and which style each operation chose.
    int MessageBoxA(HWND, const char* text, const char*, UINT style) override {
        asked.push_back(std::string(text) + (style == MB_YESNO ? " [yes/no]" : " [ok]"));
        return IDNO;
    }
    void Say(const char* text) { Log(1, "%s %d", text, 7); }
    std::vector<std::string> asked;
};

TEST_F(WaveServer, ADerivedServerAnswersThroughItsOwnMessageBoxAndLogsThroughTheHarness) {
    AnsweringServer own;
    own.SetFrontEnd(&session.frontEnd);
    own.Say("before initialise");  // no harness yet: nothing, and no crash
    ASSERT_EQ(own.Initialize(session.shell), 0);
    EXPECT_LT(own.TestForSound(0, "Hear it?"), 0);
    EXPECT_EQ(own.StartPlaying(0, 0, 0, "Listen"), 0);
    EXPECT_EQ(own.asked, (std::vector<std::string>{"Hear it? [yes/no]", "Listen [ok]"}));
    EXPECT_TRUE(session.frontEnd.prompts.empty());

    own.Say("logged");
    // "%s %d" with 7 gives "logged 7", recorded with a trailing CRLF; the call made before
    // Initialize left no record.
    EXPECT_EQ(Recorder::Instance().Texts(SORREL_LOG_RAW), std::vector<std::string>{"logged 7\r\n"});
}

TEST_F(WaveServer, ACaseOnTheWorkerThreadGetsTheOperatorsAnswer) {
    // The body runs on the case's thread during IDM_DORUN and reaches the server through g_pShell,
    // yet its prompt still reaches the session's front end, so IDNO turns the case into a FAIL.
    Fixture().body = [](const std::string&) {
        long answer = static_cast<CBrannock*>(g_pShell)->WaveServer()->TestForSound(0, "Did the case play?");
        return DWORD{answer < 0 ? TPR_FAIL : TPR_PASS};
    };
    for (int answer : {IDYES, IDNO}) {
        SCOPED_TRACE(answer);
        session.frontEnd.prompts.clear();
        session.frontEnd.yesNoAnswer = answer;
        // Cleared each pass so that exactly one end-of-case record is expected per run.
        Recorder::Instance().Clear();
        session.shell->Selection() = {kPassingRow};
        session.Command(IDM_DORUN);
        ASSERT_EQ(session.frontEnd.prompts.size(), 1u);
        EXPECT_EQ(session.frontEnd.prompts[0].text, "Did the case play?");
        const auto ends = Recorder::Instance().Texts(SORREL_LOG_END_CASE);
        ASSERT_EQ(ends.size(), 1u);
        EXPECT_NE(ends[0].find(answer == IDNO ? " : FAIL : " : " : PASS : "), std::string::npos) << ends[0];
    }
}

// A bare server, never initialised: a question yields kGenericFailure, while an OK-style call and
// a null message both return 0.
TEST(WaveServerAlone, WithoutAWindowQuestionsAreAnsweredNo) {
    CWaveServer server;
    EXPECT_EQ(static_cast<std::uint32_t>(server.TestForSilence("Silence?")), kGenericFailure);
    EXPECT_EQ(server.StartListening(0, 0, "Listen"), 0);
    EXPECT_EQ(server.TestForSound(0, nullptr), 0);
}

}  // namespace
