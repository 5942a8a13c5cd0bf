// The loopback cable wizard on the reference device, run unattended: it finds the
// cable, lowers the mixer levels until nothing clips, and the loopback cases run
// after it through the dispatcher; a card without cable, with the cable in the
// microphone, or with a mixer that ignores its levels ends as the log says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "framesupport.h"
#include "module/host/analysisbinding.h"
#include "module/host/cablewizard.h"
#include "module/host/catalogue.h"
#include "module/host/mixercontrol.h"
#include "module/host/mixermap.h"
#include "module/host/wizard.h"
#include "module/support/analysis.h"
#include "module/support/formats.h"
#include "module/support/testsupport.h"
#include "sys/mm/mixer.h"

namespace {

int Count(const std::vector<std::string>& lines, const std::string& prefix) {
    return static_cast<int>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

DWORD RowOf(const char* id) {
    for (DWORD row = 0; row < kCatalogueRows; ++row) {
        if (rgTestCaseInfo[row].szID != nullptr && std::strcmp(rgTestCaseInfo[row].szID, id) == 0) return row;
    }
    ADD_FAILURE() << "no catalogue row " << id;
    return 0;
}

// The card's mixer keeps its levels for the whole process: every test starts it at
// full. A mixer without volume controls has only its routing to set.
void FullLevels() {
    g_dwRecord = MIXERLINE_COMPONENTTYPE_SRC_LINE;
    ASSERT_EQ(SetMixer(TRUE), HasPlaybackVolume() ? 1 : 0);
}

DWORD VolumeOf(UINT mixer, DWORD destinationType, DWORD sourceType) {
    MIXERLINEA line{};
    line.cbStruct = sizeof line;
    line.dwComponentType = sourceType != 0 ? sourceType : destinationType;
    if (mixerGetLineInfoA(mixer, &line, MIXER_OBJECTF_MIXER | MIXER_GETLINEINFOF_COMPONENTTYPE) != MMSYSERR_NOERROR) {
        return 0xFFFFFFFF;
    }
    MIXERCONTROLA control{};
    control.cbStruct = sizeof control;
    MIXERLINECONTROLSA query{};
    query.cbStruct = sizeof query;
    query.dwLineID = line.dwLineID;
    query.dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
    query.cControls = 1;
    query.cbmxctrl = sizeof control;
    query.pamxctrl = &control;
    if (mixerGetLineControlsA(mixer, &query, MIXER_OBJECTF_MIXER | MIXER_GETLINECONTROLSF_ONEBYTYPE) != MMSYSERR_NOERROR) {
        return 0xFFFFFFFF;
    }
    MIXERCONTROLDETAILS_UNSIGNED value{};
    MIXERCONTROLDETAILS details{};
    details.cbStruct = sizeof details;
    details.dwControlID = control.dwControlID;
    details.cChannels = 1;
    details.cbDetails = sizeof value;
    details.paDetails = &value;
    if (mixerGetControlDetailsA(mixer, &details, MIXER_OBJECTF_MIXER | MIXER_GETCONTROLDETAILSF_VALUE) != MMSYSERR_NOERROR) {
        return 0xFFFFFFFF;
    }
    return value.dwValue;
}

struct WizardRow {
    const char* name;
    const char* devices;
    const char* faults;
    HRESULT wizard;         // what LaunchWizard answers
    const char* lastResult; // the start of the result text logged last
    int clippingPasses;     // passes that lowered the levels
    int cablePasses;        // "Loopback cable detected" lines
    const char* passLine = nullptr;  // the start of a line some pass logged
};

void PrintTo(const WizardRow& row, std::ostream* os) { *os << row.name; }

class Wizard : public ::testing::TestWithParam<WizardRow> {};

TEST_P(Wizard, DetectsTheCableAndLowersTheLevelsAsTheCardAllows) {
    const WizardRow& row = GetParam();
    UseReferenceDevice(row.devices, "");
    SorrelSession session;
    ASSERT_TRUE(session.Start());
    FullLevels();
    UseReferenceDevice(row.devices, row.faults);
    g_uintFreqThreshold = 25;
    session.Lines();

    EXPECT_EQ(LaunchWizard(0), row.wizard);
    const std::vector<std::string> lines = session.Lines();
    // Detection judged at 100 Hz; the tolerance is back afterwards.
    EXPECT_EQ(g_uintFreqThreshold, 25u);
    EXPECT_EQ(Count(lines, "Clipping: recording level"), row.clippingPasses) << ::testing::PrintToString(lines);
    EXPECT_EQ(Count(lines, "Loopback cable detected"), row.cablePasses);
    std::string last;
    for (const std::string& line : lines) {
        if (line.rfind("Sorrel ", 0) == 0) last = line;
    }
    EXPECT_EQ(last.rfind(row.lastResult, 0), 0u) << last;
    if (row.passLine != nullptr) {
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [&](const std::string& line) { return line.rfind(row.passLine, 0) == 0; }))
            << row.passLine;
    }
    EXPECT_FALSE(Has(lines, "\n    Cannot Terminate the Clipping Thread"));
}

const WizardRow kWizardRows[] = {
    // Full levels clip (line gain 1.2): 100, 95, 90, 85 and 80 % are applied in turn, and at 80 % nothing clips.
    {"healthy", "", "", S_OK, "Sorrel successfully detected the loopback cable", 5, 1},
    {"no_cable", "", "no_cable", E_FAIL, "Sorrel test is unable to detect the loopback cable.", 0, 0},
    {"cable_none", "cable=none", "", E_FAIL, "Sorrel test is unable to detect the loopback cable.", 0, 0},
    // The line input hears nothing; the microphone page finds the cable.
    {"cable_mic", "cable=mic", "", S_OK, "Sorrel successfully detected the loopback cable", 5, 1},
    // The levels never change: every step clips, on both pages, 20 steps each.
    {"mixer_ignores_writes", "", "mixer_ignores_writes", E_FAIL, "Sorrel test is unable to detect the loopback cable.",
     20 + 0, 1, "Evidence (clipping): "},
    // No volume control to lower (a digital loopback's mixer): the wizard lowers its own
    // tone through the same steps, 100 % to 55 %, where the line gain of 1.2 leaves it
    // at -3.6 dB.
    {"no_levels", "levels=0", "", S_OK, "Sorrel successfully detected the loopback cable", 10, 1,
     "The playback mixer has no volume control: the wizard lowers its own tone"},
    // Detection judges level and frequency, not balance: 6 dB less on the right still passes.
    {"right_loss_6", "", "loopback_right_loss=6", S_OK, "Sorrel successfully detected the loopback cable", 5, 1},
    {"right_loss_12", "", "loopback_right_loss=12", E_FAIL, "Sorrel test is unable to detect the loopback cable.", 0, 0},
    // The line input hears the tone an octave up: the cable is found, nothing clips at
    // -8 dB, the tone is judged badly distorted, and the microphone input hears nothing.
    {"distorts", "", "loopback_distorts", E_FAIL, "Sorrel test is unable to detect the loopback cable.", 0, 1,
     "Sorrel test found that the sine wave is badly distorted."},
};
INSTANTIATE_TEST_SUITE_P(Reference, Wizard, ::testing::ValuesIn(kWizardRows),
                         [](const ::testing::TestParamInfo<WizardRow>& info) { return std::string(info.param.name); });

// Where a step of the routing finds no control, the wizard says which: a card without
// volume controls lacks exactly the volumes; a full one lacks nothing.
TEST(WizardMixer, NamesWhatTheMixerHasNothingFor) {
    const struct {
        const char* devices;
        int routed;
        const char* gaps;
    } rows[] = {
        {"", 1, ""},
        {"levels=0", 0,
         "playback: the speakers' volume, playback: the wave output's volume, recording: the volume, recording: the "
         "line in's volume"},
    };
    for (const auto& row : rows) {
        UseReferenceDevice(row.devices, "");
        SorrelSession session;
        ASSERT_TRUE(session.Start());
        g_dwRecord = MIXERLINE_COMPONENTTYPE_SRC_LINE;
        EXPECT_EQ(SetMixer(TRUE), row.routed) << row.devices;
        EXPECT_EQ(MixerGaps(), row.gaps) << row.devices;
    }
}

// What the analysis library answers for every recording of a detection, scripted so
// that each edge of the judgement is met exactly. Written before the detection
// thread starts, read only by it.
struct DetectionEdge {
    const char* name;
    double leftDb, rightDb;
    double leftHz, rightHz;
    const char* result;     // the start of the page's result text
    const char* cableLine;  // the cable line logged at level 1
    int clippingPasses;     // passes that lowered the levels
};

void PrintTo(const DetectionEdge& row, std::ostream* os) { *os << row.name; }

DetectionEdge g_edge;
double EdgeDb(CHANNEL channel) { return channel == CHANNEL_RIGHT ? g_edge.rightDb : g_edge.leftDb; }
double EdgeHz(CHANNEL channel) { return channel == CHANNEL_RIGHT ? g_edge.rightHz : g_edge.leftHz; }
double EdgePower(CHANNEL) { return 5e8; }
int EdgeAnalyze(const LUMET_ANALYZE_PARAM*) { return LUMET_OK; }

class DetectionEdges : public ::testing::TestWithParam<DetectionEdge> {
protected:
    void SetUp() override {
        UseReferenceDevice("", "");
        ASSERT_TRUE(session_.Start());
        FullLevels();
        saved_ = {g_fxnAnalyze, g_fxnGetBaseFreq, g_fxnGetPower, g_fxnGetDBPower};
        g_edge = GetParam();
        g_fxnAnalyze = EdgeAnalyze;
        g_fxnGetBaseFreq = EdgeHz;
        g_fxnGetPower = EdgePower;
        g_fxnGetDBPower = EdgeDb;
        g_uintFreqThreshold = 25;
        g_fDisplaySpectrum = FALSE;
        session_.Lines();
    }
    void TearDown() override {
        g_fxnAnalyze = saved_.analyze;
        g_fxnGetBaseFreq = saved_.hz;
        g_fxnGetPower = saved_.power;
        g_fxnGetDBPower = saved_.db;
    }

    SorrelSession session_;
    struct {
        LPFNSNDANALYZE analyze;
        LPFNSNDGETCHANNELVALUE hz, power, db;
    } saved_{};
};

TEST_P(DetectionEdges, JudgeCableClippingAndToneAtTheirBounds) {
    const DetectionEdge& row = GetParam();
    CableWizard wizard;
    ASSERT_EQ(wizard.Open(), S_OK);
    ASSERT_EQ(wizard.Activate(MIXERLINE_COMPONENTTYPE_SRC_LINE), 1);
    int kind = -1;
    std::string text;
    // Generous: on the fast clock a loaded machine stretches a pass's work over many
    // clock seconds, and only the result is judged here.
    ASSERT_TRUE(wizard.WaitForResult(600000, &kind, &text));
    const bool succeeded = wizard.Succeeded();
    EXPECT_EQ(wizard.Close(), succeeded ? S_OK : E_FAIL);

    EXPECT_EQ(kind, kResultReady);
    EXPECT_EQ(text.rfind(row.result, 0), 0u) << text;
    const std::vector<std::string> lines = session_.Lines();
    EXPECT_TRUE(Has(lines, row.cableLine)) << ::testing::PrintToString(lines);
    EXPECT_EQ(Count(lines, "Clipping: recording level"), row.clippingPasses);
    // The tolerance was 100 Hz while the thread ran, and is back now.
    EXPECT_EQ(g_uintFreqThreshold, 25u);
}

const DetectionEdge kDetectionEdges[] = {
    {"MinusTenOnTheLeftIsNoCable", -10, -9.9, 800, 800, "Sorrel test cannot detect loopback cable.",
     "Loopback cable not detected -10dB -9dB", 0},
    {"MinusTenOnTheRightIsNoCable", -9.9, -10, 800, 800, "Sorrel test cannot detect loopback cable.",
     "Loopback cable not detected -9dB -10dB", 0},
    {"MinusNinePointNineIsACable", -9.9, -9.9, 800, 800, "Sorrel successfully detected the loopback cable",
     "Loopback cable detected", 0},
    {"ExactlyMinusThreeDoesNotClip", -3, -3, 800, 800, "Sorrel successfully detected the loopback cable",
     "Loopback cable detected", 0},
    // Levels that never come down clip at every step, to the last.
    {"JustAboveMinusThreeClips", -3, -2.9, 800, 800, "Sorrel test cannot avoid clipping.", "Loopback cable detected",
     20},
    {"SevenAndNineHundredHertzPass", -6, -6, 700, 900, "Sorrel successfully detected the loopback cable",
     "Loopback cable detected", 0},
    {"SixNinetyNineHertzIsDistorted", -6, -6, 699, 800, "Sorrel test found that the sine wave is badly distorted.",
     "Loopback cable detected", 0},
    {"NineOOneHertzIsDistorted", -6, -6, 800, 901, "Sorrel test found that the sine wave is badly distorted.",
     "Loopback cable detected", 0},
};
INSTANTIATE_TEST_SUITE_P(Scripted, DetectionEdges, ::testing::ValuesIn(kDetectionEdges),
                         [](const ::testing::TestParamInfo<DetectionEdge>& info) { return std::string(info.param.name); });

TEST(WizardDispatch, TheLoopbackCasesPassAfterTheWizardAndAreWarnedWithoutACable) {
    const DWORD rows[] = {RowOf("90.1"), RowOf("90.2")};
    {
        UseReferenceDevice("", "");
        SorrelSession session;
        ASSERT_TRUE(session.Start());
        FullLevels();
        g_fLoopbackCable = FALSE;
        session.Lines();
        for (DWORD row : rows) EXPECT_EQ(g_pTestModule->RunTest(row), TPR_PASS);
        const std::vector<std::string> lines = session.Lines();
        EXPECT_TRUE(g_fLoopbackCable);
        // The wizard ran once, before the first case.
        EXPECT_EQ(Count(lines, "Clipping Done."), 1);
        EXPECT_FALSE(Has(lines, "WARNING: cannot detect loopback cable"));
        // The levels found stay on the card: 80 % of the speakers' range.
        EXPECT_EQ(VolumeOf(g_uintPlaybackMixer, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, 0), 655u * 80u);
    }
    {
        UseReferenceDevice("cable=none", "");
        SorrelSession session;
        ASSERT_TRUE(session.Start());
        FullLevels();
        g_fLoopbackCable = FALSE;
        session.Lines();
        for (DWORD row : rows) EXPECT_EQ(g_pTestModule->RunTest(row), TPR_FAIL);
        const std::vector<std::string> lines = session.Lines();
        EXPECT_FALSE(g_fLoopbackCable);
        EXPECT_EQ(Count(lines, "WARNING: cannot detect loopback cable"), 2);
        EXPECT_TRUE(Has(lines, "FAIL: cannot detect loopback cable"));
    }
}

}  // namespace
