// The harness dialogs on the real window: Select Tests, Run Options, Logging Options
// with the destinations' setup dialogs (Text Attributes, File Logging Options),
// Configure Filters, Find String with Find Next, About, and the font chooser.
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QListWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include "qtsupport.h"
#include "sys/library.h"
#include "sys/profile.h"
#include "ui/aboutdialog.h"
#include "ui/dialogcontrols.h"
#include "ui/filelogdialog.h"
#include "ui/filtersdialog.h"
#include "ui/finddialog.h"
#include "ui/fontchooser.h"
#include "ui/fontmapping.h"
#include "ui/loggingdialog.h"
#include "ui/prompter.h"
#include "ui/runoptionsdialog.h"
#include "ui/selecttestsdialog.h"
#include "ui/textattributesdialog.h"

using namespace uitest;
using ui::FindControl;

namespace {

// Returns a copy of the fixture's list of run test cases, made while the fixture's mutex is held,
// so the caller can read it after the lock is released.
std::vector<std::string> Ran() {
    std::lock_guard<std::mutex> lock(Fixture().mutex);
    return Fixture().ran;
}

// The last prompt answered by itself, as "caption: text".
std::string LastPrompt() {
    // With no answered prompt this returns an empty string, so a comparison fails instead of
    // calling back() on an empty list.
    const auto prompts = ui::AnsweredPrompts();
    return prompts.empty() ? std::string() : prompts.back().caption + ": " + prompts.back().text;
}

QTreeWidgetItem* TreeItem(QTreeWidget* tree, const QString& text) {
    // MatchRecursive also searches nested items, such as "(12) Deep case" under Nested and Deeper.
    // The first exact match is returned, or nullptr when there is none.
    const auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// Reads only top-level rows and only column 0, the test case name, which is the form every list
// check below compares.
QStringList ListNames(QTreeWidget* list) {
    QStringList names;
    for (int i = 0; i < list->topLevelItemCount(); ++i) names << list->topLevelItem(i)->text(0);
    return names;
}

// setCurrentIndex alone does not emit activated, which Qt emits only for a user's choice. Emitting
// it here runs the dialog's handlers as a real pick would.
void Choose(QComboBox* box, int index) {
    box->setCurrentIndex(index);
    emit box->activated(index);
}

}  // namespace

class DialogsTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls init before every test slot. Clearing the fixture and the answered prompts
    // means Ran and LastPrompt report only the current case.
    void init() {
        Fixture().Reset();
        ui::ClearAnsweredPrompts();
    }

    // The profile starts with only Deep case selected. Each WhenModal handler is registered before
    // the command that opens its dialog, so it is in place when that dialog runs modally inside
    // program.Choose.
    void aSelectionBuiltInSelectTestsIsWhatRuns() {
        ScratchHome home;
        WriteFile(home.DefaultProfile(), Section({kDeep}, "Options=1411\n"));
        Program program;
        QStringList treeTexts;
        program.Then([&] {
            WhenModal<ui::SelectTestsDialog>([&](ui::SelectTestsDialog* d) {
                QTreeWidget* tree = d->Tree();
                QTreeWidget* list = d->List();
                QCOMPARE(tree->objectName(), ui::ControlName(104));
                QCOMPARE(ListNames(list), QStringList{"Deep case"});  // the current selection
                QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("Fixture Root\\Nested\\Deeper"));
                QVERIFY(tree->topLevelItem(0)->isExpanded());
                QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("Fixture Module"));
                // Records every tree item in depth-first order. The list is compared after Run
                // returns, once the dialog is gone.
                for (QTreeWidgetItemIterator it(tree); *it; ++it) treeTexts << (*it)->text(0);

                // After Remove All, adding the current folder "Automatic" with button 110 adds all
                // three of its cases, in tree order.
                FindControl<QPushButton>(d, 113)->click();  // R&emove All
                tree->setCurrentItem(TreeItem(tree, "Automatic"));
                FindControl<QPushButton>(d, 110)->click();
                QCOMPARE(ListNames(list), (QStringList{"Passing case", "Failing case", "Manual case"}));
                // A double click adds a test case, and does nothing on a folder.
                emit tree->itemDoubleClicked(TreeItem(tree, "(6) Other case"), 0);
                emit tree->itemDoubleClicked(TreeItem(tree, "Nested"), 0);
                QCOMPARE(list->topLevelItemCount(), 4);
                // Removing the selected rows; a double click in the list removes too.
                list->topLevelItem(1)->setSelected(true);
                FindControl<QPushButton>(d, 112)->click();
                list->clearSelection();
                list->topLevelItem(1)->setSelected(true);
                emit list->itemDoubleClicked(list->topLevelItem(1), 0);
                QCOMPARE(ListNames(list), (QStringList{"Passing case", "Other case"}));
                // Adding the folder Nested appends both of its cases, Deep case (12) and Inline
                // case (5), which gives four entries.
                tree->setCurrentItem(TreeItem(tree, "Nested"));
                FindControl<QPushButton>(d, 110)->click();
                ClickOk(d);
            });
            program.Choose(IDM_SELECTTESTS);
            QCOMPARE(program.Shell().Selection().size(), std::size_t{4});
            // The run follows list order, not id order: Passing 1, Other 6, Deep 12, Inline 5.
            program.Shell().OnCommand(program.FrontEnd().MainWindow(), IDM_DORUN, nullptr, 0);
            QCOMPARE(Ran(), (std::vector<std::string>{"1", "6", "12", "5"}));

            // Cancel leaves the selection alone.
            WhenModal<ui::SelectTestsDialog>([](ui::SelectTestsDialog* d) {
                // Remove All empties the dialog's list, but after Cancel the stored selection
                // still has four entries.
                FindControl<QPushButton>(d, 113)->click();
                ClickCancel(d);
            });
            program.Choose(IDM_SELECTTESTS);
            QCOMPARE(program.Shell().Selection().size(), std::size_t{4});
            program.FrontEnd().PostClose();
        });
        program.Run();
        QCOMPARE(treeTexts, (QStringList{"Fixture Module", "Fixture Root", "Automatic", "(1) Passing case",
                                         "(2) Failing case", "(3) Manual case", "Nested", "Deeper", "(12) Deep case",
                                         "(5) Inline case", "Second Root", "Spaces ID", "(6) Other case"}));
        // The stored entry uses a zero-based four-digit index and a backslash-separated folder
        // path. Entry 1, the second in the list, is Other case under Second Root.
        QVERIFY(ReadFile(home.DefaultProfile()).find("testcasename0001=Second Root\\Other case") !=
                std::string::npos);
    }

    void runOptionsAreStoredAndAZeroRunCountIsRefused() {
        ScratchHome home;
        Program program;
        program.Then([&] {
            WhenModal<ui::RunOptionsDialog>([](ui::RunOptionsDialog* d) {
                // focusWidget is also accepted because hasFocus can be false when the dialog's
                // window is not active, while focusWidget still names the widget that will get
                // focus.
                QVERIFY(FindControl<QCheckBox>(d, 114)->hasFocus() || d->focusWidget() == FindControl<QCheckBox>(d, 114));
                QVERIFY(FindControl<QRadioButton>(d, 125)->isChecked());
                QVERIFY(FindControl<QCheckBox>(d, 118)->isChecked());  // the screen saver is off by default
                auto* count = FindControl<QLineEdit>(d, 117);
                // A run count of 0 is refused: OK leaves the dialog open and records a prompt that
                // was answered on its own.
                count->setText("0");
                ClickOk(d);
                QVERIFY(d->isVisible());
                QCOMPARE(LastPrompt(), std::string("Idiot!: Run count is not valid."));
                count->setText("3");
                FindControl<QCheckBox>(d, 114)->setChecked(true);
                FindControl<QRadioButton>(d, 124)->setChecked(true);
                FindControl<QLineEdit>(d, 121)->setText("/source");
                ClickOk(d);
            });
            program.Choose(IDM_RUNOPTIONS);
            QCOMPARE(program.Shell().RunCount(), 3u);
            QCOMPARE(program.Shell().Flags() & (SF_RANDOM | SF_AUTOMATED | SF_MANUAL), DWORD{SF_RANDOM | SF_MANUAL});
            QCOMPARE(program.Shell().SourcePath(), std::string("/source"));

            // Stress clears Variable Iterations at once, even when the dialog is cancelled.
            program.Shell().SetFlags(SF_VARITER);
            WhenModal<ui::RunOptionsDialog>([](ui::RunOptionsDialog* d) {
                auto* variable = FindControl<QCheckBox>(d, 126);
                auto* count = FindControl<QLineEdit>(d, 117);
                QVERIFY(variable->isChecked());
                QVERIFY(!count->isEnabled());
                // Checking Stress unchecks and disables Variable Iterations. Unchecking Stress
                // enables both Variable Iterations and the run count field again.
                FindControl<QCheckBox>(d, 116)->setChecked(true);
                QVERIFY(!variable->isChecked());
                QVERIFY(!variable->isEnabled());
                FindControl<QCheckBox>(d, 116)->setChecked(false);
                QVERIFY(variable->isEnabled());
                QVERIFY(count->isEnabled());
                ClickCancel(d);
            });
            program.Choose(IDM_RUNOPTIONS);
            // Both bits are clear: the cancelled dialog set no Stress, and Variable Iterations had
            // already been cleared when Stress was checked.
            QCOMPARE(program.Shell().Flags() & (SF_VARITER | SF_STRESS), 0u);

            // With Stress the run count field is not read.
            WhenModal<ui::RunOptionsDialog>([](ui::RunOptionsDialog* d) {
                // With Stress on, the "0" that was refused earlier passes, and RunCount keeps its
                // earlier value of 3.
                FindControl<QCheckBox>(d, 116)->setChecked(true);
                FindControl<QLineEdit>(d, 117)->setText("0");
                ClickOk(d);
            });
            program.Choose(IDM_RUNOPTIONS);
            QVERIFY(program.Shell().Flags() & SF_STRESS);
            QCOMPARE(program.Shell().RunCount(), 3u);
            program.FrontEnd().PostClose();
        });
        program.Run();
        // The run count is written to the profile when the program closes, as RunCount=3.
        QVERIFY(ReadFile(home.DefaultProfile()).find("RunCount=3") != std::string::npos);
    }

    void loggingOptionsSetTheLevelsAndOpenEachDestinationsSetup() {
        ScratchHome home;
        Program program;
        program.Then([&] {
            WhenModal<ui::LoggingDialog>([](ui::LoggingDialog* d) {
                auto* destinations = FindControl<QComboBox>(d, 100);
                auto* level = FindControl<QComboBox>(d, 101);
                // There are two destinations: Window, and the one stored under the "Log File"
                // name. The profile keys are built as "Log" + name + "Level", hence "LogLog
                // FileLevel" below.
                QCOMPARE(destinations->count(), 2);
                QCOMPARE(destinations->itemText(0), QStringLiteral("Window"));
                // There are eleven entries: "Off" at index 0, then the numbered levels up to "10".
                QCOMPARE(level->count(), 11);
                QCOMPARE(level->itemText(0), QStringLiteral("Off"));
                QCOMPARE(level->currentText(), QStringLiteral("1"));
                QVERIFY(FindControl<QPushButton>(d, 102)->isEnabled());
                // Trace: Log File shows 10 and is set to 3; Window is set to Off. Switching back
                // to Log File still shows 3.
                Choose(destinations, 1);
                QCOMPARE(level->currentText(), QStringLiteral("10"));
                Choose(level, 3);
                Choose(destinations, 0);
                Choose(level, 0);
                Choose(destinations, 1);
                QCOMPARE(level->currentText(), QStringLiteral("3"));  // the working level is kept per destination
                ClickOk(d);
            });
            program.Choose(IDM_LOGGING);
            // MaxLogLevel is the highest destination level: max(0, 3) = 3.
            QCOMPARE(program.Shell().MaxLogLevel(), 3u);
            for (const auto& dest : program.Shell().Destinations()) QCOMPARE(dest.level, dest.name == "Window" ? 0u : 3u);

            // Choosing 7 and then cancelling stores nothing, so Window stays at 0.
            WhenModal<ui::LoggingDialog>([](ui::LoggingDialog* d) {
                Choose(FindControl<QComboBox>(d, 101), 7);
                ClickCancel(d);
            });
            program.Choose(IDM_LOGGING);
            QCOMPARE(program.Shell().Destinations().front().level, 0u);

            // Every destination Off: the highest level stays 1.
            WhenModal<ui::LoggingDialog>([](ui::LoggingDialog* d) {
                // With both destinations at 0 the maximum would be 0, but MaxLogLevel reports 1
                // instead.
                Choose(FindControl<QComboBox>(d, 100), 1);
                Choose(FindControl<QComboBox>(d, 101), 0);
                ClickOk(d);
            });
            program.Choose(IDM_LOGGING);
            QCOMPARE(program.Shell().MaxLogLevel(), 1u);
            program.FrontEnd().PostClose();
        });
        program.Run();
        const std::string profile = ReadFile(home.DefaultProfile());
        // Both levels are saved as 0, the values from the last accepted dialog.
        QVERIFY(profile.find("LogWindowLevel=0") != std::string::npos);
        QVERIFY(profile.find("LogLog FileLevel=0") != std::string::npos);
    }

    void textAttributesChangeTheLimitAndColoursAndTheProfileKeepsThem() {
        ScratchHome home;
        const ui::ColorRef chosen = ui::Rgb(10, 20, 30);
        {
            Program program;
            program.Then([&] {
                WhenModal<ui::LoggingDialog>([&](ui::LoggingDialog* d) {
                    WhenModal<ui::TextAttributesDialog>([&](ui::TextAttributesDialog* t) {
                        QCOMPARE(t->windowTitle(), QStringLiteral("Text Attributes"));
                        auto* list = FindControl<QListWidget>(t, 201);
                        QCOMPARE(list->count(), 12);
                        QCOMPARE(list->item(11)->text(), QStringLiteral("End Test Run (Fail)"));
                        auto* limit = FindControl<QLineEdit>(t, 200);
                        // The limit field counts units of 1024 bytes: "64" becomes a MemoryLimit
                        // of 64 × 1024 = 65536.
                        QCOMPARE(limit->text(), QStringLiteral("1024"));
                        limit->setText("0");
                        // A limit of 0 is refused in the same way as a zero run count: the dialog
                        // stays open and a prompt is recorded.
                        ClickOk(t);
                        QVERIFY(t->isVisible());
                        QCOMPARE(LastPrompt(), std::string("Idiot!: Buffer Limit is not valid."));
                        // Colour 5 is changed first, so the later equality check shows that
                        // Default Colors restores every entry, not just untouched ones.
                        t->SetColour(5, ui::Rgb(1, 1, 1));
                        FindControl<QPushButton>(t, 203)->click();  // &Default Colors
                        QCOMPARE(t->Colours(), ui::DefaultMessageColours());
                        // List index i maps to pane colour i + 1. Index 0 becomes Color(1), and
                        // default entry 6 is Color(7).
                        t->SetColour(0, chosen);
                        limit->setText("64");
                        ClickOk(t);
                    });
                    FindControl<QPushButton>(d, 102)->click();  // the Window destination's &Setup
                    ClickCancel(d);
                });
                program.Choose(IDM_LOGGING);
                QCOMPARE(program.Pane().MemoryLimit(), std::size_t{64 * 1024});
                QCOMPARE(program.Pane().Color(1), chosen);
                QCOMPARE(program.Pane().Color(7), ui::DefaultMessageColours()[6]);
                program.FrontEnd().PostClose();
            });
            program.Run();
        }
        const std::string section = "Fixture Module";
        // Only Color0, which differs from its default, gets a key. Color1 was left at its default
        // and has no key. The colour is stored as the decimal value of the ColorRef.
        QCOMPARE(sys::ProfileRead(home.DefaultProfile(), section, "BufferSize.Window"), std::optional<std::string>("64"));
        QCOMPARE(sys::ProfileRead(home.DefaultProfile(), section, "Color0.Window"), std::optional<std::string>(std::to_string(chosen)));
        QCOMPARE(sys::ProfileRead(home.DefaultProfile(), section, "Color1.Window"), std::optional<std::string>());
        // The next start restores them.
        Program again;
        again.Then([&] {
            QCOMPARE(again.Pane().MemoryLimit(), std::size_t{64 * 1024});
            QCOMPARE(again.Pane().Color(1), chosen);
            again.FrontEnd().PostClose();
        });
        again.Run();
    }

    void fileLoggingOptionsRefuseABadNameEmptyAFileAndKeepTheChoice() {
        ScratchHome home;
        const std::string old = home.File("old.log");
        WriteFile(old, "earlier text\n");
        Program program;
        program.Then([&] {
            WhenModal<ui::LoggingDialog>([&](ui::LoggingDialog* d) {
                WhenModal<ui::FileLogDialog>([&](ui::FileLogDialog* f) {
                    QCOMPARE(f->windowTitle(), QStringLiteral("File Logging Options"));
                    auto* name = FindControl<QLineEdit>(f, 130);
                    // The name field starts with the default log path, and radio 132 is checked.
                    QCOMPARE(name->text().toStdString(), home.DefaultLog());
                    QVERIFY(FindControl<QRadioButton>(f, 132)->isChecked());
                    // A path in a directory that does not exist is refused: OK keeps the dialog
                    // open.
                    name->setText("/nonexistent-directory/x.log");
                    ClickOk(f);
                    QVERIFY(f->isVisible());
                    QCOMPARE(LastPrompt(), std::string("Idiot!: File is not valid."));
                    // Registered inside the file-log handler, before Browse is clicked, so it
                    // catches the chooser that Browse opens.
                    WhenModal<QFileDialog>([&](QFileDialog* chooser) {
                        QCOMPARE(chooser->windowTitle(), QStringLiteral("Log File"));
                        QCOMPARE(chooser->nameFilters(), (QStringList{"Log File (*.log)", "All Files (*.*)"}));
                        QCOMPARE(chooser->defaultSuffix(), QStringLiteral("log"));
                        // The chosen name has no extension. The field then shows "chosen.log",
                        // because the chooser adds its default suffix.
                        chooser->selectFile(QString::fromStdString(home.File("chosen")));
                        // The cast is needed because QFileDialog declares accept() protected.
                        // Since accept() is virtual, the call still runs QFileDialog's own accept.
                        static_cast<QDialog*>(chooser)->accept();  // as its Open or Save button does
                    });
                    FindControl<QPushButton>(f, 133)->click();  // &Browse...
                    QCOMPARE(name->text().toStdString(), home.File("chosen.log"));
                    name->setText(QString::fromStdString(old));
                    // Reset truncates the named file at once, before OK is pressed, which is why
                    // its earlier text is gone here.
                    FindControl<QPushButton>(f, 134)->click();  // &Reset empties the file now
                    QCOMPARE(ReadFile(old), std::string());
                    FindControl<QRadioButton>(f, 131)->setChecked(true);
                    ClickOk(f);
                });
                // Log File is chosen first, so Setup opens that destination's File Logging Options
                // and not Window's Text Attributes.
                Choose(FindControl<QComboBox>(d, 100), 1);
                FindControl<QPushButton>(d, 102)->click();
                ClickOk(d);
            });
            program.Choose(IDM_LOGGING);
            program.FrontEnd().PostClose();
        });
        program.Run();
        // The saved name is the file that was reset, not the one picked by Browse, because the
        // field was overwritten after browsing.
        QCOMPARE(sys::ProfileRead(home.DefaultProfile(), "Fixture Module", "LogFile.Log File"), std::optional<std::string>(old));
        QCOMPARE(sys::ProfileRead(home.DefaultProfile(), "Fixture Module", "Append.Log File"), std::optional<std::string>("yes"));
    }

    void settingsAreSavedAsAndLoadedThroughTheirChoosers() {
        ScratchHome home;
        const std::string saved = home.File("run1.pro");
        Program program;
        program.Then([&] {
            program.Shell().Selection() = {kPassingRow};
            WhenModal<QFileDialog>([&](QFileDialog* chooser) {
                // Save As uses a save-mode chooser with one filter. "run1" gets ".pro" added, and
                // the window title shows "run1" without the extension.
                QCOMPARE(chooser->acceptMode(), QFileDialog::AcceptSave);
                QCOMPARE(chooser->nameFilters(), QStringList{"Settings File (*.pro)"});
                QCOMPARE(chooser->defaultSuffix(), QStringLiteral("pro"));
                chooser->selectFile(QString::fromStdString(home.File("run1")));
                static_cast<QDialog*>(chooser)->accept();  // as its Open or Save button does
            });
            program.Choose(IDM_SAVESETTINGSAS);
            QCOMPARE(program.Window().windowTitle(), QStringLiteral("Fixture Module - run1"));
            // The saved file holds the selection in the same testcasename0000 form as the default
            // profile.
            QCOMPARE(sys::ProfileRead(saved, "Fixture Module", "testcasename0000"), std::optional<std::string>(kPassing));

            // The selection is cleared first, so an equal selection after loading can only come
            // from the file.
            program.Shell().Selection().clear();
            WhenModal<QFileDialog>([&](QFileDialog* chooser) {
                QCOMPARE(chooser->acceptMode(), QFileDialog::AcceptOpen);
                QCOMPARE(chooser->fileMode(), QFileDialog::ExistingFile);
                chooser->selectFile(QString::fromStdString(saved));
                static_cast<QDialog*>(chooser)->accept();  // as its Open or Save button does
            });
            program.Choose(IDM_LOADSETTINGS);
            QCOMPARE(program.Shell().Selection(), std::vector<DWORD>{kPassingRow});

            // Cancelling a chooser changes nothing; Save goes to the current file without asking.
            WhenModal<QFileDialog>([](QFileDialog* chooser) { chooser->reject(); });
            program.Choose(IDM_LOADSETTINGS);
            QCOMPARE(program.Shell().SettingsFile(), saved);
            program.Shell().Selection() = {kOtherRow};
            // No chooser handler is registered here: Save writes straight to the current file,
            // replacing entry 0 with Other case.
            program.Choose(IDM_SAVESETTINGS);
            QCOMPARE(sys::ProfileRead(saved, "Fixture Module", "testcasename0000"),
                     std::optional<std::string>("Second Root\\Other case"));
            program.FrontEnd().PostClose();
        });
        program.Run();
        QVERIFY(!program.TimedOut());
    }

    void configureFiltersOpensAFiltersOwnDialog() {
        ScratchHome home;
        // Loads the probe filter library and resolves its test hooks by name. reset clears the
        // journal. The configure capability is set before Program starts.
        sys::Library probe;
        QVERIFY(probe.Open("probefilter"));
        auto setCaps = reinterpret_cast<void (*)(intptr_t)>(probe.Symbol("ProbeFilterSetCaps"));
        auto journal = reinterpret_cast<const char* (*)()>(probe.Symbol("ProbeFilterJournal"));
        auto reset = reinterpret_cast<void (*)()>(probe.Symbol("ProbeFilterReset"));
        reset();
        setCaps(SORREL_FILTERCAP_CONFIGURE);
        // Two /F options, each a library name and an escaped quoted label, "Knobs" and then
        // "Plain". Item 0 in the dialog's list is Plain, even though Knobs was given first.
        Program program("/F \"probefilter,\\\"Knobs\\\"\" /F \"probefilter,\\\"Plain\\\"\"");
        program.Then([&] {
            WhenModal<ui::FiltersDialog>([&](ui::FiltersDialog* d) {
                auto* list = FindControl<QComboBox>(d, 133);
                QCOMPARE(list->count(), 2);
                QCOMPARE(list->itemText(0), QStringLiteral("Plain"));
                QVERIFY(FindControl<QPushButton>(d, 134)->isEnabled());
                FindControl<QPushButton>(d, 134)->click();
                ClickCancel(d);
            });
            program.Choose(IDM_FILTERS);
            program.FrontEnd().PostClose();
        });
        program.Run();
        QVERIFY(std::string(journal()).find("Plain message 2") != std::string::npos);
        // The journal is reset again so that later users of the library start empty.
        reset();
    }

    void findRefusesAnEmptyStringAndFindNextGoesOnFromTheSelection() {
        ScratchHome home;
        Program program;
        program.Then([&] {
            // The three lines reach the pane asynchronously, so Until waits for at least three
            // lines before the next step.
            program.Shell().Log(1, "alpha beta\ngamma BETA\nnothing here");
        });
        program.Until([&] { return program.Pane().LineCount() >= 3; });
        program.Then([&] {
            // Find Next without a find string shows the dialog first.
            bool shown = false;
            WhenModal<ui::FindDialog>([&](ui::FindDialog* d) {
                shown = true;
                auto* text = FindControl<QLineEdit>(d, 108);
                QCOMPARE(text->text(), QString());
                ClickOk(d);
                QVERIFY(d->isVisible());
                // An empty string is refused: OK keeps the dialog open and records this prompt.
                QCOMPARE(LastPrompt(), std::string("ERROR!: Cannot search for empty string!"));
                text->setText("beta");
                ClickOk(d);
            });
            program.Choose(IDM_FINDNEXT);
            QVERIFY(shown);
            QCOMPARE(program.Pane().SelectedText(), std::string("beta"));
            QCOMPARE(program.Shell().SearchText(), std::string("beta"));
            // The window must be active, or the F3 key click would not reach its accelerator.
            program.Window().activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&program.Window()));
            QTest::keyClick(&program.Window(), Qt::Key_F3);  // the accelerator of Find Next
            QCOMPARE(program.Pane().SelectedText(), std::string("BETA"));
            // Prompts are cleared so that LastPrompt shows only the failed third search, which has
            // no match after "BETA".
            ui::ClearAnsweredPrompts();
            program.Choose(IDM_FINDNEXT);
            QCOMPARE(LastPrompt(), std::string("Error!: String not found."));

            // Matching case, through Find.
            WhenModal<ui::FindDialog>([](ui::FindDialog* d) {
                // The Find dialog opens with the last search text, "beta".
                QCOMPARE(FindControl<QLineEdit>(d, 108)->text(), QStringLiteral("beta"));
                FindControl<QCheckBox>(d, 109)->setChecked(true);
                FindControl<QLineEdit>(d, 108)->setText("BETA");
                ClickOk(d);
            });
            // The pane is cleared and refilled. qWait(0) handles pending events so the new line is
            // in the pane before Find.
            program.Pane().DeleteAll();
            program.Shell().Log(1, "beta BETA");
            QTest::qWait(0);
            program.Choose(IDM_FIND);
            // With Match Case on, "beta" is skipped and the later "BETA" is selected.
            QCOMPARE(program.Pane().SelectedText(), std::string("BETA"));
            QVERIFY(program.Shell().Flags() & SF_MATCHCASE);
            program.FrontEnd().PostClose();
        });
        program.Run();
        // The last search text is saved as Search=BETA.
        QVERIFY(ReadFile(home.DefaultProfile()).find("Search=BETA") != std::string::npos);
    }

    void aboutShowsTheModuleName() {
        ScratchHome home;
        Program program;
        program.Then([&] {
            WhenModal<ui::AboutDialog>([](ui::AboutDialog* d) {
                QCOMPARE(d->windowTitle(), QStringLiteral("About Fixture Module"));
                QCOMPARE(FindControl<QLabel>(d, 132)->text(), QStringLiteral("Fixture Module"));
                // Control 1 is the OK button. Clicking it closes the dialog.
                QCOMPARE(FindControl<QPushButton>(d, 1)->text(), QStringLiteral("&OK"));
                // The icon is painted at 11, 15.
                const QImage shot = d->grab().toImage();
                // Samples a point 16 pixels right and down from the icon's corner. That point
                // differs from the window background only if the icon was drawn.
                QVERIFY(shot.pixelColor(11 + 16, 15 + 16) != d->palette().color(QPalette::Window));
                FindControl<QPushButton>(d, 1)->click();
            });
            program.Choose(IDM_ABOUT);
            program.FrontEnd().PostClose();
        });
        program.Run();
        QVERIFY(!program.TimedOut());
    }

    void aSavedFontRestoresAndTheFirstFontComesBackOnClose() {
        ScratchHome home;
        // The profile gives the family and four numbers, read back through DescribeFont in the
        // same order.
        WriteFile(home.DefaultProfile(), "[Fixture Module]\nFontName=DejaVu Sans Mono\nFontAttr=-16 700 16777216 16908593\n");
        Program program;
        QFont stock;
        program.Then([&] {
            const QFont font = program.Pane().TextFont();
            QCOMPARE(font.family(), QStringLiteral("DejaVu Sans Mono"));
            // 12 pt from a height of -16 agrees with pixels = points × 96 / 72: 12 × 96 / 72 = 16.
            QCOMPARE(font.pointSizeF(), 12.0);
            QCOMPARE(font.weight(), QFont::Bold);
            QVERIFY(font.italic());
            FontDescription described;
            QVERIFY(program.FrontEnd().DescribeFont(described));
            QCOMPARE(described.height, -16);
            QCOMPARE(described.weight, 700);
            QCOMPARE(described.styleAndCharset, 16777216u);
            QCOMPARE(described.precisionAndFamily, 16908593u);

            // Two fonts chosen in turn; closing gives the pane its very first font.
            for (int size : {9, 14}) {
                WhenModal<ui::FontChooser>([size](ui::FontChooser* f) {
                    QCOMPARE(f->Sizes()->count(), ui::kLargestFontPoints - ui::kSmallestFontPoints + 1);
                    f->Sizes()->setCurrentText(QString::number(size));
                    ClickOk(f);
                });
                program.Choose(IDM_FONT);
                QCOMPARE(program.Pane().TextFont().pointSize(), size);
            }
            // The system fixed font is taken before closing, to compare with the pane's font after
            // Run returns.
            stock = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            program.FrontEnd().PostClose();
        });
        program.Run();
        QCOMPARE(program.FrontEnd().Window()->Pane()->TextFont(), stock);
        // What was saved is the font in use when the window closed.
        QCOMPARE(sys::ProfileRead(home.DefaultProfile(), "Fixture Module", "FontAttr"),
                 std::optional<std::string>("-19 700 16777216 16908593"));
    }
};

// QTEST_MAIN creates the application and runs each private slot in turn, calling init before each
// one.
QTEST_MAIN(DialogsTest)
#include "dialogs_qtest.moc"
