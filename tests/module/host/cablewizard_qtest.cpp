// The loopback cable wizard's pages on the offscreen platform over the real
// detection on the reference device: Next to the page that finds the cable, Retry
// with the spectrum display on, Cancel, the pages after a failed search, a fatal
// detection error, a mixer that cannot be set, and LaunchWizard hosting the sheet
// on the GUI thread while the case's thread waits.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/cablewizardsheet.h"
#include "harness/shellflags.h"
#include "framesupport.h"
#include "module/host/analysisbinding.h"
#include "module/host/cablewizard.h"
#include "module/host/mixercontrol.h"
#include "module/host/mixermap.h"
#include "module/host/wizard.h"
#include "module/support/analysis.h"
#include "module/support/formats.h"
#include "module/support/testsupport.h"
#include "sys/mmbase/mixerdefs.h"

namespace {

// Wall-clock bound for a result to show, so that a hung detection fails the test
// instead of hanging it; verdicts never depend on it.
constexpr int kBoundMs = 60000;

// Counts the spectra the detection asked to show once Start has put CountShowData in
// g_fxnShowData; Start resets it to 0.
std::atomic<int> g_spectraShown{0};
// Takes the library's place for showing data: it only counts the call and reports LUMET_OK.
int CountShowData(void*) {
    ++g_spectraShown;
    return LUMET_OK;
}

// Result texts are judged by their opening words only, so the rest of a message may vary.
bool StartsWith(const QLabel* label, const char* text) { return label->text().startsWith(QString::fromUtf8(text)); }

// rfind(prefix, 0) == 0 is a starts-with test, so Count tallies lines that begin with prefix.
int Count(const std::vector<std::string>& lines, const std::string& prefix) {
    return static_cast<int>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

// Finds the sheet that LaunchWizard creates internally, which the test has no pointer to; it
// returns the first visible CableWizardSheet, or nullptr.
CableWizardSheet* ActiveSheet() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* sheet = qobject_cast<CableWizardSheet*>(widget);
        if (sheet != nullptr && sheet->isVisible()) return sheet;
    }
    return nullptr;
}

}  // namespace

// The mixer levels, the spectrum switch and the show-data hook are process-wide, so each case
// calls Start first and cleanup undoes what Start changed.
class CableWizardPagesTest : public QObject {
    Q_OBJECT
private:
    void Start(const char* devices, const char* faults = "") {
        // The device is chosen before the session starts, so the session opens it with these
        // devices and faults.
        UseReferenceDevice(devices, faults);
        m_session = std::make_unique<SorrelSession>();
        QVERIFY(m_session->Start());
        // The card keeps its levels for the whole process: every test starts at full.
        g_dwRecord = MIXERLINE_COMPONENTTYPE_SRC_LINE;
        // Recording is routed to the line input first, so every case starts on the line page's
        // routing at full levels.
        SetMixer(TRUE);
        g_fDisplaySpectrum = FALSE;
        // Each case checks afterwards that the wizard has put this tolerance back to 25.
        g_uintFreqThreshold = 25;
        // The real display is kept so that cleanup can restore it.
        m_savedShowData = g_fxnShowData;
        g_fxnShowData = CountShowData;
        g_spectraShown = 0;
        // Reads the startup lines now, so the counts taken after a case cover only what that case
        // logged.
        m_session->Lines();
    }

    // Collects, in order, the texts of the prompts whose caption matches exactly.
    std::vector<std::string> Prompts(const char* caption) {
        std::vector<std::string> texts;
        for (const auto& prompt : m_session->Harness().frontEnd.prompts) {
            if (prompt.caption == caption) texts.push_back(prompt.text);
        }
        return texts;
    }

    // The sheet after its first page has shown a result.
    void ShowAndWaitForFirstResult(CableWizardSheet& sheet) {
        sheet.show();
        // A result is shown once the line page's Retry is enabled; a sheet that found the cable
        // closes itself instead. The bound only turns a hang into a failure.
        QTRY_VERIFY_WITH_TIMEOUT(sheet.RetryButton(CableWizardSheet::LinePage)->isEnabled() || !sheet.isVisible(),
                                 kBoundMs);
    }

private slots:
    void cleanup() {
        // Clears the hook so a later LaunchWizard does not use the pages installed by an earlier
        // case.
        SetWizardPagesHook(nullptr);
        // The null check stops a case that never reached Start from writing null into
        // g_fxnShowData.
        if (m_savedShowData != nullptr) g_fxnShowData = m_savedShowData;
        m_savedShowData = nullptr;
        g_fDisplaySpectrum = FALSE;
        m_session.reset();
    }

    void nextLeadsToThePageThatFindsTheCable_data() {
        QTest::addColumn<QString>("devices");
        QTest::addColumn<int>("finishedOn");
        // The healthy card finds the cable on the line page; with the cable in the microphone, the
        // line page fails and the microphone page succeeds.
        QTest::newRow("line") << "" << int(CableWizardSheet::LinePage);
        QTest::newRow("microphone") << "cable=mic" << int(CableWizardSheet::MicPage);
    }
    void nextLeadsToThePageThatFindsTheCable() {
        QFETCH(QString, devices);
        QFETCH(int, finishedOn);
        Start(devices.toUtf8().constData());
        CableWizard wizard;
        QCOMPARE(wizard.Open(), S_OK);
        {
            // The sheet lives in its own scope, so it is destroyed before wizard.Close is called.
            CableWizardSheet sheet(wizard, nullptr);
            QSignalSpy finished(&sheet, &QDialog::finished);
            ShowAndWaitForFirstResult(sheet);
            if (finishedOn == CableWizardSheet::MicPage) {
                // No cable on the line input: Retry and Next, nothing else.
                QCOMPARE(sheet.CurrentPage(), int(CableWizardSheet::LinePage));
                QVERIFY(StartsWith(sheet.ResultText(0), "Sorrel test cannot detect loopback cable."));
                QVERIFY(sheet.NextButton()->isEnabled());
                QVERIFY(!sheet.BackButton()->isEnabled());
                QVERIFY(!sheet.FinishButton()->isVisible());
                sheet.NextButton()->click();
                // Searching: no wizard buttons, Finish shown disabled, no Retry.
                QCOMPARE(sheet.CurrentPage(), int(CableWizardSheet::MicPage));
                QVERIFY(sheet.FinishButton()->isVisible());
                QVERIFY(!sheet.FinishButton()->isEnabled());
                QVERIFY(!sheet.BackButton()->isEnabled());
                QVERIFY(!sheet.RetryButton(1)->isEnabled());
                // Moving to the microphone page switched the recording source to the microphone.
                QCOMPARE(g_dwRecord.load(), DWORD(MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE));
            }
            // The page that finds the cable presses Finish by itself.
            QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kBoundMs);
            QCOMPARE(sheet.result(), int(QDialog::Accepted));
            QCOMPARE(sheet.CurrentPage(), finishedOn);
            QVERIFY(StartsWith(sheet.ResultText(finishedOn), "Sorrel successfully detected the loopback cable"));
        }
        // Close answers S_OK only after a cable was found; the failing and cancelled cases expect
        // E_FAIL.
        QCOMPARE(wizard.Close(), S_OK);
        QCOMPARE(g_uintFreqThreshold, 25u);
        // Exactly one level search ran, on the page that found the cable.
        QCOMPARE(Count(m_session->Lines(), "Clipping Done."), 1);
    }

    void retryKeepsTheSpectrumDisplayOn() {
        Start("cable=none");
        CableWizard wizard;
        QCOMPARE(wizard.Open(), S_OK);
        CableWizardSheet sheet(wizard, nullptr);
        QSignalSpy finished(&sheet, &QDialog::finished);
        ShowAndWaitForFirstResult(sheet);
        QVERIFY(StartsWith(sheet.ResultText(0), "Sorrel test cannot detect loopback cable."));
        // The display was off for the first pass, so no spectrum has been shown yet.
        QCOMPARE(g_spectraShown.load(), 0);

        QCheckBox* box = sheet.SpectrumBox(0);
        box->setChecked(true);
        // Ticking the box sets the global at once, before any new pass starts.
        QCOMPARE(g_fDisplaySpectrum.load(), TRUE);
        sheet.RetryButton(0)->click();
        // Searching again: the old text and the buttons are gone, the box stays ticked.
        QVERIFY(sheet.ResultText(0)->text().isEmpty());
        QVERIFY(!sheet.RetryButton(0)->isEnabled());
        QVERIFY(!sheet.NextButton()->isEnabled());
        QVERIFY(box->isChecked());
        QCOMPARE(g_fDisplaySpectrum.load(), TRUE);
        QTRY_VERIFY_WITH_TIMEOUT(sheet.RetryButton(0)->isEnabled(), kBoundMs);
        QVERIFY(StartsWith(sheet.ResultText(0), "Sorrel test cannot detect loopback cable."));
        // The pass after Retry showed its spectrum.
        QCOMPARE(g_spectraShown.load(), 1);
        QVERIFY(box->isChecked());

        // The microphone page shows the same switch.
        sheet.NextButton()->click();
        QVERIFY(sheet.SpectrumBox(1)->isChecked());
        sheet.CancelButton()->click();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(wizard.Close(), E_FAIL);
    }

    void cancelEndsTheWizardWithoutACable_data() {
        QTest::addColumn<bool>("whileSearching");
        QTest::newRow("after a result") << false;
        QTest::newRow("while searching") << true;
    }
    void cancelEndsTheWizardWithoutACable() {
        QFETCH(bool, whileSearching);
        // The cable is in the microphone, so the line page can never succeed.
        Start("cable=mic");
        CableWizard wizard;
        QCOMPARE(wizard.Open(), S_OK);
        {
            CableWizardSheet sheet(wizard, nullptr);
            QSignalSpy finished(&sheet, &QDialog::finished);
            ShowAndWaitForFirstResult(sheet);
            // Retry starts a new search, so the Cancel below arrives while that search runs.
            if (whileSearching) sheet.RetryButton(0)->click();
            QVERIFY(sheet.CancelButton()->isEnabled());
            sheet.CancelButton()->click();
            QCOMPARE(finished.count(), 1);
            QCOMPARE(sheet.result(), int(QDialog::Rejected));
        }
        QCOMPARE(wizard.Close(), E_FAIL);
        QCOMPARE(g_uintFreqThreshold, 25u);
        const std::vector<std::string> lines = m_session->Lines();
        // Cancelling stopped the detection thread without a termination failure, and no level
        // search ran because the line page never found the cable.
        QCOMPARE(Count(lines, "\n    Cannot Terminate the Clipping Thread"), 0);
        QCOMPARE(Count(lines, "Clipping Done."), 0);
    }

    void withoutACableThePagesSayWhatToCheck() {
        Start("cable=none");
        CableWizard wizard;
        QCOMPARE(wizard.Open(), S_OK);
        CableWizardSheet sheet(wizard, nullptr);
        QSignalSpy finished(&sheet, &QDialog::finished);
        ShowAndWaitForFirstResult(sheet);
        sheet.NextButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(sheet.RetryButton(1)->isEnabled(), kBoundMs);
        QVERIFY(StartsWith(sheet.ResultText(1), "Sorrel test cannot detect loopback cable."));
        QVERIFY(sheet.BackButton()->isEnabled());
        QVERIFY(sheet.FinishButton()->isVisible() && sheet.FinishButton()->isEnabled());
        QVERIFY(sheet.NextButton()->isEnabled());

        sheet.NextButton()->click();
        QCOMPARE(sheet.CurrentPage(), int(CableWizardSheet::HalfDuplexPage));
        // Page controls are found by an object name that holds their resource id as a number.
        auto* list = sheet.findChild<QListWidget*>(QString::number(IDC_HALFDUPLEX_LIST));
        QVERIFY(list);
        QCOMPARE(list->count(), 12);
        QCOMPARE(list->item(0)->text(), QStringLiteral("Aztech 2316 Based Devices"));
        QCOMPARE(list->item(11)->text(), QStringLiteral("Orlan"));
        QVERIFY(sheet.BackButton()->isEnabled() && sheet.NextButton()->isEnabled());
        QVERIFY(!sheet.FinishButton()->isVisible());

        sheet.NextButton()->click();
        QCOMPARE(sheet.CurrentPage(), int(CableWizardSheet::FailedPage));
        auto* failed = sheet.findChild<QWidget*>(QString::number(IDD_WIZARD_FAILED));
        QVERIFY(failed);
        bool saysIt = false;
        for (QLabel* label : failed->findChildren<QLabel*>()) {
            saysIt |= StartsWith(label, "Sorrel test is unable to detect the loopback cable.");
        }
        QVERIFY(saysIt);
        QVERIFY(sheet.BackButton()->isEnabled() && sheet.FinishButton()->isEnabled());
        QVERIFY(!sheet.NextButton()->isVisible());

        sheet.BackButton()->click();
        QCOMPARE(sheet.CurrentPage(), int(CableWizardSheet::HalfDuplexPage));
        // The installed button ends the sheet as Accepted, yet Close below still reports E_FAIL
        // because no cable was found.
        sheet.findChild<QPushButton*>(QString::number(IDC_HALFDUPLEX_INSTALLED))->click();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(sheet.result(), int(QDialog::Accepted));
        QCOMPARE(wizard.Close(), E_FAIL);
    }

    void aFatalDetectionErrorIsShownAndFinishes() {
        // capture=0 makes capture creation fail, so the detection ends with a fatal error and the
        // sheet finishes on its own.
        Start("capture=0");
        CableWizard wizard;
        QCOMPARE(wizard.Open(), S_OK);
        {
            CableWizardSheet sheet(wizard, nullptr);
            QSignalSpy finished(&sheet, &QDialog::finished);
            sheet.show();
            QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kBoundMs);
            QCOMPARE(sheet.result(), int(QDialog::Accepted));
        }
        const std::vector<std::string> fatal = Prompts("FATAL ERROR");
        QCOMPARE(int(fatal.size()), 1);
        QVERIFY(fatal[0].rfind("CABLE DETECTION FAILED WITH AN UNKNOWN ERROR.", 0) == 0);
        // The prompt names the call that failed, after its fixed opening sentence.
        QVERIFY(fatal[0].find("FAIL : ClippingTread : KavraCaptureCreate") != std::string::npos);
        QCOMPARE(wizard.Close(), E_FAIL);
    }

    void aMixerThatCannotBeSetIsReported() {
        // Without a cable the page cannot finish by itself before Cancel.
        Start("cable=none");
        // With no recording mixer the routing step fails, which brings up the Action Required
        // prompt.
        g_uintRecordMixer = kNoMixer;
        CableWizard wizard;
        QCOMPARE(wizard.Open(), S_OK);
        CableWizardSheet sheet(wizard, nullptr);
        QSignalSpy finished(&sheet, &QDialog::finished);
        sheet.show();
        const char* text = "Wizard cannot adjust mixer. Check selected devices from Control Panel";
        // The count is polled until exactly one prompt has arrived.
        QTRY_COMPARE_WITH_TIMEOUT(int(Prompts("Action Required").size()), 1, kBoundMs);
        QCOMPARE(Prompts("Action Required")[0], std::string(text));
        QVERIFY(m_session->Logged(text));
        QVERIFY(m_session->Logged("The mixer has nothing for: recording: no mixer"));
        // The detection still runs on whatever routing the card took.
        QTRY_VERIFY_WITH_TIMEOUT(sheet.RetryButton(0)->isEnabled(), kBoundMs);
        QVERIFY(StartsWith(sheet.ResultText(0), "Sorrel test cannot detect loopback cable."));
        sheet.CancelButton()->click();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(wizard.Close(), E_FAIL);
    }

    void launchWizardShowsThePagesOnTheGuiThreadWhileTheCaseWaits() {
        Start("");
        // With this hook installed, LaunchWizard shows the pages instead of running the unattended
        // search.
        SetWizardPagesHook(&RunCableWizardPages);
        std::atomic<bool> done{false};
        // hr is written by the case's thread and read only after that thread is joined.
        HRESULT hr = E_PENDING;
        // The sheet runs its own event loop on this thread; a timer looks at it from inside.
        bool sawSheet = false;
        bool modal = false;
        bool caseWaited = false;
        QTimer probe;
        probe.setInterval(5);
        // QTRY runs events on this thread, and the sheet's own loop does too, so the probe fires
        // while the sheet is up. It records the first sheet it sees: whether it is modal and
        // whether the case's thread is still blocked.
        connect(&probe, &QTimer::timeout, [&] {
            CableWizardSheet* sheet = ActiveSheet();
            if (sheet == nullptr || sawSheet) return;
            sawSheet = true;
            modal = sheet->isModal();
            caseWaited = !done;
        });
        probe.start();
        std::thread caseThread([&] {
            hr = LaunchWizard(0);
            done = true;
        });
        // Never leaves the case's thread waiting for a sheet, even when a check fails.
        struct Join {
            std::thread& thread;
            std::atomic<bool>& done;
            ~Join() {
                QDeadlineTimer bound(kBoundMs);
                while (!done && !bound.hasExpired()) {
                    if (CableWizardSheet* sheet = ActiveSheet()) sheet->reject();
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
                }
                thread.join();
            }
        };
        {
            Join join{caseThread, done};
            // On the healthy card the line page finds the cable and finishes the sheet.
            QTRY_VERIFY_WITH_TIMEOUT(done.load(), kBoundMs);
        }
        QVERIFY(sawSheet);
        QVERIFY(modal);
        QVERIFY(caseWaited);
        QCOMPARE(hr, S_OK);
        const std::vector<std::string> lines = m_session->Lines();
        QCOMPARE(Count(lines, "Clipping Done."), 1);
        // The pages, not the unattended search, ran the detection.
        QCOMPARE(Count(lines, "Searching for Loopback cable"), 0);
        QCOMPARE(g_uintFreqThreshold, 25u);
    }

    void pagesStayHiddenWhereNobodyMayAnswer_data() {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<DWORD>("flags");
        QTest::addColumn<bool>("hidden");
        // Real screens show the pages unless SF_QUITAFTER or SF_CLOSEAFTER is set; SF_RANDOM alone
        // changes nothing, and the offscreen and minimal platforms always hide them.
        QTest::newRow("screen") << "xcb" << DWORD{0} << false;
        QTest::newRow("screen, other options") << "wayland" << DWORD{SF_RANDOM} << false;
        QTest::newRow("offscreen") << "offscreen" << DWORD{0} << true;
        QTest::newRow("minimal") << "minimal" << DWORD{0} << true;
        QTest::newRow("screen, /C") << "xcb" << DWORD{SF_QUITAFTER} << true;
        QTest::newRow("screen, close after execution") << "xcb" << DWORD{SF_CLOSEAFTER} << true;
    }
    void pagesStayHiddenWhereNobodyMayAnswer() {
        QFETCH(QString, platform);
        QFETCH(DWORD, flags);
        QFETCH(bool, hidden);
        QCOMPARE(WizardPagesStayHidden(platform, flags), hidden);
    }

    void headlessTheProgramSearchesWithoutPages() {
        Start("");
        // These cases run on the offscreen platform, where ShowCableWizardPages keeps the pages
        // hidden and LaunchWizard searches unattended.
        SetWizardPagesHook(&ShowCableWizardPages);
        QCOMPARE(LaunchWizard(0), S_OK);
        const std::vector<std::string> lines = m_session->Lines();
        QCOMPARE(Count(lines, "Searching for Loopback cable from Line-In to Line-Out...."), 1);
        QCOMPARE(Count(lines, "Clipping Done."), 1);
        // The unattended search logged once and left no sheet on the screen.
        QVERIFY(ActiveSheet() == nullptr);
    }

private:
    // Created by Start and destroyed by cleanup, so each case gets a fresh session.
    std::unique_ptr<SorrelSession> m_session;
    // Null means that Start has not replaced the display, so cleanup has nothing to restore.
    LPFNSNDSHOWDATA m_savedShowData = nullptr;
};

// QTEST_MAIN creates the QApplication and runs each private slot as a case, with its _data slot
// supplying the rows.
QTEST_MAIN(CableWizardPagesTest)
#include "cablewizard_qtest.moc"
