#pragma once
// The "Loopback Cable Wizard" in Qt: four pages over the cable detection engine.
// The line-input and microphone pages each start a detection when they become
// active (or on Retry) and show its result; the half-duplex page lists cards that
// cannot play and record at once; the last page says what to check.
#include <QDialog>

#include "module/host/wizard.h"

class CableWizard;
class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;

// The pages (dialogs 106, 5003, 5004, 5005) and their controls.
constexpr int IDD_WIZARD_LINE = 106;
constexpr int IDD_WIZARD_MIC = 5003;
constexpr int IDD_WIZARD_HALFDUPLEX = 5004;
constexpr int IDD_WIZARD_FAILED = 5005;
constexpr int IDC_LINE_RESULT = 1015;
constexpr int IDC_LINE_RETRY = 1016;
constexpr int IDC_MIC_RESULT = 1017;
constexpr int IDC_MIC_RETRY = 1018;
constexpr int IDC_HALFDUPLEX_INSTALLED = 1019;
constexpr int IDC_HALFDUPLEX_LIST = 1020;
constexpr int IDC_LINE_SPECTRUM = 1026;
constexpr int IDC_MIC_SPECTRUM = 1027;

class CableWizardSheet : public QDialog {
    Q_OBJECT
public:
    enum Page { LinePage = 0, MicPage = 1, HalfDuplexPage = 2, FailedPage = 3 };
    // Which wizard buttons a page offers (any combination).
    enum Buttons : unsigned { kBack = 1, kNext = 2, kFinish = 4, kDisabledFinish = 8 };

    // `wizard` is open and outlives the sheet.
    CableWizardSheet(CableWizard& wizard, QWidget* owner);
    ~CableWizardSheet() override;

    int CurrentPage() const;
    QPushButton* BackButton() const { return m_back; }
    QPushButton* NextButton() const { return m_next; }
    QPushButton* FinishButton() const { return m_finish; }
    QPushButton* CancelButton() const { return m_cancel; }
    // The detection pages' controls (LinePage or MicPage).
    QPushButton* RetryButton(int page) const;
    QCheckBox* SpectrumBox(int page) const;
    QLabel* ResultText(int page) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* MakeDetectionPage(int page);
    QWidget* MakeHalfDuplexPage();
    QWidget* MakeFailedPage();

    void GoTo(int page);
    void Activate(int page);
    // `activation`: the page became active (else Retry); only then does a mixer failure
    // on the line page also bring up a message box.
    void StartDetection(int page, bool activation);
    void TakeResults();
    void ShowResult(int kind, const QString& text);
    void SetWizardButtons(unsigned buttons);

    CableWizard& m_wizard;
    QStackedWidget* m_pages = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_finish = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_retry[2] = {};
    QCheckBox* m_spectrum[2] = {};
    QLabel* m_result[2] = {};
    bool m_started = false;
    bool m_prompting = false;  // a message box of the page is up
    bool m_closing = false;    // Finish was pressed for the thread's result
};

// Shows the sheet modally on the GUI thread, owned by the window in front; from
// another thread the caller waits until it has closed and is gone. Failed without a
// Qt application or when the GUI thread could not be reached.
WizardPages RunCableWizardPages(CableWizard& wizard);

// Whether the pages stay hidden: on a platform without a screen ("offscreen",
// "minimal"), or in a run that ends by itself (/C, or "Close after execution"),
// where nobody may be there to answer them; the detection then runs by itself.
bool WizardPagesStayHidden(const QString& platform, DWORD shellFlags);

// The program's hook: WizardPagesStayHidden, else RunCableWizardPages.
WizardPages ShowCableWizardPages(CableWizard& wizard);
