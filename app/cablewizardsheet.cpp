/*
 * Runs the loopback-cable wizard as a Qt dialog: a stack of four pages whose order must match the
 * Page enum, moved through by Back and Next via GoTo and Activate. Each detection page asks the
 * CableWizard to start detecting on its mixer source. The wizard's thread reports results through
 * a listener that queues TakeResults on the GUI thread, where ShowResult either shows a result or
 * closes the sheet. m_prompting holds results back while a message box is up, and m_closing stops
 * taking them once Finish has been pressed. RunCableWizardPages shows the sheet from the GUI
 * thread, or from another thread that then blocks until the sheet is destroyed.
 */
#include "app/cablewizardsheet.h"

#include <QApplication>
#include <QCheckBox>
#include <QFont>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QThread>
#include <QVBoxLayout>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "harness/brannock.h"
#include "harness/shellwindow.h"
#include "module/host/cablewizard.h"
#include "sys/mmbase/mixerdefs.h"
#include "sys/virtualclock.h"

namespace {

// Texts and ids for one detection page. The ids become object names of the page and its controls,
// and record is the mixer source handed to CableWizard::Activate.
struct DetectionPageText {
    int dialog;
    const char* caption;
    const char* searching;
    int result;
    int retry;
    int spectrum;
    DWORD record;
};

// Indexed by LinePage and MicPage, so entry 0 is the line input and entry 1 the microphone.
const DetectionPageText kDetectionPages[2] = {
    {IDD_WIZARD_LINE, "Line-In Line-Out", "Searching for Loopback cable from Line-In to Line-Out....", IDC_LINE_RESULT,
     IDC_LINE_RETRY, IDC_LINE_SPECTRUM, MIXERLINE_COMPONENTTYPE_SRC_LINE},
    {IDD_WIZARD_MIC, "Mic Line-Out", "Searching for Loopback cable from Microphone to Line-Out....", IDC_MIC_RESULT,
     IDC_MIC_RETRY, IDC_MIC_SPECTRUM, MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE},
};

// Cards that cannot play and record at once.
const char* const kHalfDuplexCards[] = {
    "Aztech 2316 Based Devices", "CT1320", "CT1350", "CT1600", "CT5320", "CT5330",
    "ES488", "ES688", "ES1488", "ES1688", "ES1788", "Orlan",
};

constexpr const char* kFailedText =
    "Sorrel test is unable to detect the loopback cable.\n"
    "\n"
    "If a cable surely connects the card's output to one of its inputs, check that:\n"
    "\u2022 it runs from the line output (or the speaker jack) to the line input, or to the "
    "microphone input;\n"
    "\u2022 the playback and capture devices chosen with \"Parameters!\" are the card the cable "
    "is plugged into;\n"
    "\u2022 no other program holds the card, and nothing has muted its output or its input;\n"
    "\u2022 the card can play and record at the same time (the cards on the previous page cannot).\n"
    "\n"
    "Then go Back and press Retry. Without the cable the power tests that need it fail.";

QLabel* Caption(const char* text) {
    auto* label = new QLabel(QString::fromUtf8(text));
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// Builds a page titled with the caption and hands its vertical layout back through layout, so the
// caller appends its controls below the bold caption.
QWidget* NewPage(int dialog, const char* caption, QVBoxLayout** layout) {
    auto* page = new QWidget;
    page->setObjectName(QString::number(dialog));
    page->setWindowTitle(QString::fromUtf8(caption));
    *layout = new QVBoxLayout(page);
    (*layout)->addWidget(Caption(caption));
    return page;
}

}  // namespace

CableWizardSheet::CableWizardSheet(CableWizard& wizard, QWidget* owner) : QDialog(owner), m_wizard(wizard) {
    setWindowTitle(QStringLiteral("Loopback Cable Wizard"));
    setModal(true);

    // Pages are added in Page enum order, because CurrentPage and GoTo use the stack index as the
    // page number.
    m_pages = new QStackedWidget;
    m_pages->addWidget(MakeDetectionPage(LinePage));
    m_pages->addWidget(MakeDetectionPage(MicPage));
    m_pages->addWidget(MakeHalfDuplexPage());
    m_pages->addWidget(MakeFailedPage());

    m_back = new QPushButton(QStringLiteral("< &Back"));
    m_next = new QPushButton(QStringLiteral("&Next >"));
    m_finish = new QPushButton(QStringLiteral("Finish"));
    m_cancel = new QPushButton(QStringLiteral("Cancel"));
    // None of these may become the dialog's default button, so Enter neither steps through nor
    // closes the wizard.
    for (QPushButton* button : {m_back, m_next, m_finish, m_cancel}) button->setAutoDefault(false);
    // GoTo ignores indices outside the pages: Back from LinePage asks for -1 and nothing happens.
    // Going back to a detection page activates it again, which restarts its detection.
    connect(m_back, &QPushButton::clicked, this, [this] { GoTo(CurrentPage() - 1); });
    connect(m_next, &QPushButton::clicked, this, [this] { GoTo(CurrentPage() + 1); });
    connect(m_finish, &QPushButton::clicked, this, &QDialog::accept);
    // Cancelling is always allowed, detection running or not.
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* button : {m_back, m_next, m_finish, m_cancel}) buttons->addWidget(button);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages, 1);
    layout->addLayout(buttons);
    // Every wizard button stays disabled until showEvent activates the first page.
    SetWizardButtons(0);
    resize(520, 360);

    // The thread says a result is ready; the page takes it on the GUI thread.
    m_wizard.SetResultListener(
        [this] { QMetaObject::invokeMethod(this, [this] { TakeResults(); }, Qt::QueuedConnection); });
}

// Cleared in the destructor so that the wizard keeps no listener referring to this sheet.
CableWizardSheet::~CableWizardSheet() { m_wizard.SetResultListener(nullptr); }

QWidget* CableWizardSheet::MakeDetectionPage(int index) {
    const DetectionPageText& text = kDetectionPages[index];
    QVBoxLayout* layout = nullptr;
    QWidget* page = NewPage(text.dialog, text.caption, &layout);
    layout->addWidget(new QLabel(QString::fromUtf8(text.searching)));

    auto* result = new QLabel;
    result->setObjectName(QString::number(text.result));
    result->setWordWrap(true);
    result->setMinimumHeight(100);
    result->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    result->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(result, 1);

    auto* retry = new QPushButton(QStringLiteral("Retry"));
    retry->setObjectName(QString::number(text.retry));
    retry->setAutoDefault(false);
    // Enabled only once ShowResult gets a result that is neither fatal nor a success.
    retry->setEnabled(false);
    connect(retry, &QPushButton::clicked, this, [this, index] {
        // Retry starts the page's detection again; the spectrum choice stays as it is.
        SetWizardButtons(0);
        StartDetection(index, false);
    });

    auto* spectrum = new QCheckBox(QStringLiteral("Display Spectrum"));
    spectrum->setObjectName(QString::number(text.spectrum));
    // The box drives the wizard's switch. Activate sets the box without emitting this signal.
    connect(spectrum, &QCheckBox::toggled, this, [this](bool on) { m_wizard.SetDisplaySpectrum(on); });

    auto* row = new QHBoxLayout;
    row->addWidget(spectrum);
    row->addStretch(1);
    row->addWidget(retry);
    layout->addLayout(row);

    // Kept per page index so that StartDetection and ShowResult reach the page's controls
    // directly.
    m_result[index] = result;
    m_retry[index] = retry;
    m_spectrum[index] = spectrum;
    return page;
}

QWidget* CableWizardSheet::MakeHalfDuplexPage() {
    QVBoxLayout* layout = nullptr;
    QWidget* page = NewPage(IDD_WIZARD_HALFDUPLEX, "Half Duplex Cards", &layout);
    layout->addWidget(new QLabel(QStringLiteral("Half-Duplex Cards")));
    auto* list = new QListWidget;
    list->setObjectName(QString::number(IDC_HALFDUPLEX_LIST));
    for (const char* card : kHalfDuplexCards) list->addItem(QString::fromUtf8(card));
    layout->addWidget(list, 1);
    auto* installed = new QPushButton(QStringLiteral("One of the above cards is installed."));
    installed->setObjectName(QString::number(IDC_HALFDUPLEX_INSTALLED));
    installed->setAutoDefault(false);
    // Finish is enabled first because click() does nothing on a disabled button; the click then
    // accepts the dialog.
    connect(installed, &QPushButton::clicked, this, [this] {
        SetWizardButtons(kFinish);
        m_finish->click();
    });
    layout->addWidget(installed, 0, Qt::AlignLeft);
    return page;
}

QWidget* CableWizardSheet::MakeFailedPage() {
    QVBoxLayout* layout = nullptr;
    QWidget* page = NewPage(IDD_WIZARD_FAILED, "Fatal Error", &layout);
    auto* text = new QLabel(QString::fromUtf8(kFailedText));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(text, 1);
    return page;
}

int CableWizardSheet::CurrentPage() const { return m_pages->currentIndex(); }

// Only the two detection pages have these controls. Any other page number gives nullptr instead of
// reading past the two-entry arrays.
QPushButton* CableWizardSheet::RetryButton(int page) const {
    return page == LinePage || page == MicPage ? m_retry[page] : nullptr;
}

QCheckBox* CableWizardSheet::SpectrumBox(int page) const {
    return page == LinePage || page == MicPage ? m_spectrum[page] : nullptr;
}

QLabel* CableWizardSheet::ResultText(int page) const {
    return page == LinePage || page == MicPage ? m_result[page] : nullptr;
}

void CableWizardSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only the first show starts the wizard; a later show leaves the current page as it is.
    if (m_started) return;
    m_started = true;
    // After the sheet is up, so that a message box of the first page has an owner on screen.
    QMetaObject::invokeMethod(this, [this] { GoTo(LinePage); }, Qt::QueuedConnection);
}

void CableWizardSheet::GoTo(int page) {
    // Page numbers outside LinePage..FailedPage are ignored, so Back on the first page and Next on
    // the last do nothing.
    if (page < LinePage || page > FailedPage) return;
    m_pages->setCurrentIndex(page);
    Activate(page);
}

void CableWizardSheet::Activate(int page) {
    switch (page) {
    case LinePage:
    case MicPage: {
        // Both pages' boxes show the one switch.
        QCheckBox* box = m_spectrum[page];
        const bool on = g_fDisplaySpectrum.load() != FALSE;
        if (box->isChecked() != on) {
            // Blocks toggled, so bringing the box in line with the shared value does not call
            // SetDisplaySpectrum again.
            const QSignalBlocker quiet(box);
            box->setChecked(on);
        }
        // While detection runs, only Cancel works. The microphone page shows a disabled Finish in
        // place of Next.
        SetWizardButtons(page == MicPage ? unsigned{kDisabledFinish} : 0u);
        StartDetection(page, true);
        break;
    }
    case HalfDuplexPage:
        SetWizardButtons(kBack | kNext);
        break;
    case FailedPage:
        SetWizardButtons(kBack | kFinish);
        break;
    default:
        break;
    }
}

void CableWizardSheet::StartDetection(int page, bool activation) {
    // The previous result is cleared, and Retry stays off until this detection's result arrives.
    m_result[page]->clear();
    m_retry[page]->setEnabled(false);
    // A zero from Activate counts as a mixer failure.
    if (m_wizard.Activate(kDetectionPages[page].record) == 0) {
        // The detection runs on whatever routing the card took; the page and the log say so.
        LogMixerFailure();
        m_result[page]->setText(QString::fromUtf8(kWizardMixerFailure));
        // Only the line page's activation brings up the box; on Retry, and on the microphone page,
        // the text appears on the page alone. m_prompting holds back any result the box's event
        // loop delivers meanwhile.
        if (page == LinePage && activation) {
            m_prompting = true;
            ShellMessageBox(kWizardMixerFailure, "Action Required", MB_OK | MB_ICONEXCLAMATION);
            m_prompting = false;
        }
    }
    // A result that came while a box was up, or a fatal one from before the page
    // listened, is shown now.
    TakeResults();
}

void CableWizardSheet::TakeResults() {
    // Results wait while a message box of the page is up; they are taken after it.
    if (m_prompting || m_closing) return;
    // Keeps calling ShowResult for each result WaitForResult hands back. Stops as soon as one of
    // those results has set m_closing.
    int kind = kResultReady;
    std::string text;
    while (!m_closing && m_wizard.WaitForResult(0, &kind, &text)) ShowResult(kind, QString::fromStdString(text));
}

void CableWizardSheet::ShowResult(int kind, const QString& text) {
    const int page = CurrentPage();
    // Results that arrive while the half-duplex or failed page is showing are dropped.
    if (page != LinePage && page != MicPage) return;
    // A fatal result is shown in a box and then the sheet finishes. m_closing keeps any later
    // queued TakeResults from showing more.
    if (kind == kResultFatal) {
        m_prompting = true;
        ShellMessageBox(text.toStdString(), "FATAL ERROR", MB_OK);
        m_prompting = false;
        m_closing = true;
        // Finish has to be enabled before click(), which does nothing on a disabled button.
        SetWizardButtons(kFinish);
        m_finish->click();
        return;
    }
    m_result[page]->setText(text);
    // A success also closes the sheet at once, by the same enable-then-click step.
    if (m_wizard.Succeeded()) {
        m_closing = true;
        SetWizardButtons(kFinish);
        m_finish->click();
        return;
    }
    m_retry[page]->setEnabled(true);
    // The microphone page also leads on to the half-duplex cards and what to check.
    SetWizardButtons(page == LinePage ? kNext : kBack | kNext | kFinish);
}

void CableWizardSheet::SetWizardButtons(unsigned buttons) {
    // Worked values: kBack|kNext|kFinish (7) shows Next and Finish, both enabled. kDisabledFinish
    // (8) hides Next and shows Finish disabled. 0 shows Next disabled and hides Finish.
    const bool finishShown = (buttons & (kFinish | kDisabledFinish)) != 0;
    m_back->setEnabled((buttons & kBack) != 0);
    m_next->setVisible((buttons & kNext) != 0 || !finishShown);
    m_next->setEnabled((buttons & kNext) != 0);
    m_finish->setVisible(finishShown);
    m_finish->setEnabled((buttons & kFinish) != 0);
}

WizardPages RunCableWizardPages(CableWizard& wizard) {
    QCoreApplication* app = QCoreApplication::instance();
    // Without a QApplication no widget can be made, so a core-only application reports Failed.
    if (qobject_cast<QApplication*>(app) == nullptr) return WizardPages::Failed;
    // While the pages are up, this thread waits for the user and the window, not for the
    // clock: on the virtual clock, the detection's own thread moves time meanwhile.
    sys::ClockStandAside forThePages;
    // On the GUI thread the sheet runs its own modal loop and is destroyed on return.
    if (QThread::currentThread() == app->thread()) {
        CableWizardSheet sheet(wizard, QApplication::activeWindow());
        sheet.exec();
        return WizardPages::Closed;
    }
    // From a case's thread the sheet is opened, not run in a loop of its own: the GUI
    // thread goes back to the run's loop, which keeps taking in the log the detection
    // writes meanwhile. This thread waits until the sheet is gone (its listener with it),
    // as it waits for a prompt.
    struct Waiting {
        std::mutex mutex;
        std::condition_variable gone;
        bool closed = false;
    };
    // Held both by this thread and by the destroyed handler, so either one may be the last to
    // release it.
    auto waiting = std::make_shared<Waiting>();
    // wizard is captured by reference. This thread stays blocked below until the sheet is
    // destroyed, so the reference outlives the sheet.
    const bool posted = QMetaObject::invokeMethod(
        app,
        [&wizard, waiting] {
            // Owned by the window in front, the harness's main window while a run goes.
            auto* sheet = new CableWizardSheet(wizard, QApplication::activeWindow());
            // Closing destroys the sheet, which emits destroyed and wakes the waiting thread.
            sheet->setAttribute(Qt::WA_DeleteOnClose);
            QObject::connect(sheet, &QObject::destroyed, [waiting] {
                std::lock_guard<std::mutex> guard(waiting->mutex);
                waiting->closed = true;
                waiting->gone.notify_all();
            });
            // open() shows the sheet window-modal and returns at once, leaving the GUI thread in
            // the run's loop.
            sheet->open();
        },
        Qt::QueuedConnection);
    // Failed when the call could not be queued on the application object.
    if (!posted) return WizardPages::Failed;
    std::unique_lock<std::mutex> guard(waiting->mutex);
    // The predicate covers spurious wakeups, and also a sheet that is already gone before the wait
    // starts.
    waiting->gone.wait(guard, [&] { return waiting->closed; });
    return WizardPages::Closed;
}

bool WizardPagesStayHidden(const QString& platform, DWORD shellFlags) {
    // Platforms without a screen hide the pages whatever the flags say.
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return true;
    return (shellFlags & (SF_QUITAFTER | SF_CLOSEAFTER)) != 0;
}

WizardPages ShowCableWizardPages(CableWizard& wizard) {
    // NotShown when no Qt application exists at all. With only a QCoreApplication,
    // RunCableWizardPages reports Failed instead.
    if (QCoreApplication::instance() == nullptr) return WizardPages::NotShown;
    // Without a shell the flags count as 0, so only the platform decides.
    const DWORD flags = g_pShell != nullptr ? g_pShell->Flags() : 0;
    if (WizardPagesStayHidden(QGuiApplication::platformName(), flags)) return WizardPages::NotShown;
    return RunCableWizardPages(wizard);
}
