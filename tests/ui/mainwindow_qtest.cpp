// The real main window running the fixture module: menus, toolbar, status bar and
// layout, runs and the toolbar during them, closing during a run, dropped settings
// files, what is refused while a case runs, the module's commands, prompts from the
// worker thread, Esc, and the GUI thread sleeping while a case does.
#include <QMenuBar>
#include <QMimeData>
#include <QTest>
#include <QToolBar>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <thread>

#include "qtsupport.h"
#include "ui/commands.h"
#include "ui/images.h"
#include "ui/prompter.h"
#include "ui/statusbar.h"

using namespace uitest;

namespace {

// Counts entries equal to the hook name, not substrings. The lock is taken because case bodies on
// the worker thread append to the same list.
int Count(const std::string& hook) {
    std::lock_guard<std::mutex> lock(Fixture().mutex);
    return static_cast<int>(std::count(Fixture().hooks.begin(), Fixture().hooks.end(), hook));
}

// Returns a copy taken under the lock, so the caller can inspect it without holding the mutex
// while the worker keeps appending ids.
std::vector<std::string> Ran() {
    std::lock_guard<std::mutex> lock(Fixture().mutex);
    return Fixture().ran;
}

// A one-case module that counts how often its window got and lost the focus.
std::atomic<int> g_focusGained{0};
std::atomic<int> g_focusLost{0};
DWORD NothingToTest() { return TPR_PASS; }
// The entry with an empty id and no function heads the table; the second entry is the only one
// with a body to run.
const tcinfo_tag kFocusTable[] = {{"", "Focus Root", 0, nullptr}, {"1", " Only case", 0, NothingToTest}};

class FocusModule : public CTestModule {
public:
    FocusModule() {
        m_szModuleName = "Focus Module";
        m_pTestCases = kFocusTable;
        // The count covers both table entries, the first row included, and must match
        // kFocusTable's length.
        m_dwNumCases = 2;
    }
    // The comma operator bumps the counter and then returns 0.
    DWORD OnSetFocus(HWND) override { return ++g_focusGained, 0; }
    DWORD OnKillFocus(HWND) override { return ++g_focusLost, 0; }
};

// Has the factory signature that Program takes. Besides creating the module, it stores the shell
// in the module's m_pShell and in the global g_IShell, so calls made through either reach the
// shell under test.
CTestModule* NewFocusModule(CTestShell* shell, HINSTANCE) {
    auto* module = new FocusModule;
    module->m_pShell = shell;
    g_IShell = shell;
    return module;
}

// Runs on the GUI thread and waits for the answer (for case bodies on the worker).
template <typename F>
auto OnGuiThread(QObject* context, F f) {
    // The result is value-initialised, so F's return type must be default-constructible; this is
    // why callers return 0 from lambdas that exist only for their side effects.
    decltype(f()) result{};
    // BlockingQueuedConnection makes the calling thread wait until the lambda has run on the
    // context's thread, which keeps the by-reference captures valid. Calling this from the GUI
    // thread itself would deadlock, so it is only for case bodies.
    QMetaObject::invokeMethod(context, [&] { result = f(); }, Qt::BlockingQueuedConnection);
    return result;
}

// Drops the files on the window as a file manager does.
void Drop(ui::MainWindow& window, const QList<QUrl>& urls) {
    // Stack objects are enough because sendEvent delivers both events synchronously before Drop
    // returns.
    QMimeData data;
    data.setUrls(urls);
    const QPoint at = window.rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    // A failed QVERIFY returns from Drop only. The surrounding Then step still finishes, and
    // Program::Next then sees the failure and stops the program.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &drop);
}

// Counts lines that contain the text, not occurrences: a line holding it twice still counts once.
int CountLines(const ui::TextPane& pane, const std::string& text) {
    int count = 0;
    for (std::size_t i = 0; i < pane.LineCount(); ++i)
        if (pane.LineText(i).find(text) != std::string::npos) ++count;
    return count;
}

// What the user does in the window while a case runs (the menus stay enabled then),
// on the GUI thread; each would start a second run or change the run's settings or
// devices under it.
constexpr int kParameters = 5102;
// Each entry is one request made on the GUI thread while the first case is blocked. give performs
// it, and refused is what must follow "Refused while a run is in progress: " in status part 0.
struct DuringARun {
    const char* name;
    // Only the drop entry uses the URL; the others ignore it.
    void (*give)(Program& program, const QUrl& dropped);
    const char* refused;  // as the status line names it
};
// Each row becomes one data row of the refusal test, selected by index. The posted run command
// calls OnCommand with IDM_DORUN directly, yet it is refused under the same name as Run Tests.
// kParameters only exists as a menu item once the test installs it.
const DuringARun kDuringARun[] = {
    {"Run Tests", [](Program& p, const QUrl&) { p.Choose(IDM_RUNTESTS); }, "Run Tests"},
    {"the posted run command",
     [](Program& p, const QUrl&) { p.Shell().OnCommand(p.FrontEnd().MainWindow(), IDM_DORUN, nullptr, 0); },
     "Run Tests"},
    {"a drop with Run On Drag and Drop", [](Program& p, const QUrl& dropped) { Drop(p.Window(), {dropped}); },
     "dropped settings files"},
    {"Parameters!", [](Program& p, const QUrl&) { p.Choose(kParameters); }, "Parameters!"},
};

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test slot, so hook counts, case ids and the prompt log start empty for
    // each test.
    void init() {
        Fixture().Reset();
        ui::ClearAnsweredPrompts();
    }

    // The first step checks the menus, toolbar, status bar and layout. The second toggles the bars
    // and closes the window; the profile is checked after Run returns.
    void menusToolbarStatusBarAndLayout() {
        ScratchHome home;
        Program program;
        program.Then([&] {
            ui::MainWindow& w = program.Window();
            QStringList titles;
            for (QAction* a : w.menuBar()->actions()) titles << a->text();
            QCOMPARE(titles, (QStringList{"&File", "&Edit", "&Tests", "&Options", "&Help"}));
            for (const ui::MenuEntry& entry : ui::MainMenu()) {
                // Entries without a command have no action to look up and are skipped.
                if (entry.command == 0) continue;
                QAction* action = w.MenuAction(entry.command);
                QVERIFY(action != nullptr);
                QCOMPARE(action->text(), QString::fromLatin1(entry.text));
                // An entry without a shortcut must have an empty key sequence, not just any
                // sequence.
                QCOMPARE(action->shortcut(), entry.shortcut ? QKeySequence(QString::fromLatin1(entry.shortcut)) : QKeySequence());
            }
            QCOMPARE(w.MenuAction(IDM_ABOUT)->text(), QStringLiteral("&About..."));
            QVERIFY(w.MenuAction(IDM_TOOLBAR)->isChecked());
            QVERIFY(w.MenuAction(IDM_STATUSBAR)->isChecked());

            // 17 entries: separators and buttons with their tooltips, in order.
            const auto actions = w.ToolBar()->actions();
            // There are 12 buttons and 5 separators; the join below renders each separator as "|".
            QCOMPARE(actions.size(), 17);
            QStringList tips;
            for (QAction* a : actions) tips << (a->isSeparator() ? QStringLiteral("|") : a->toolTip());
            QCOMPARE(tips.join(','), QStringLiteral("|,Load Settings,Save Settings,|,Copy,Clear Window,|,Find,Find Next,|,"
                                                    "Run Tests,Minimize and Run Tests,Run All Tests,|,Set Run Options,"
                                                    "Select Tests,Set Logging"));
            for (QAction* a : actions)
                if (!a->isSeparator()) QVERIFY(a->isEnabled());
            // Thirteen different pictures of 16 x 16.
            QSet<QByteArray> pictures;
            for (int i = 0; i < ui::kToolbarImages; ++i) {
                QImage image = ui::ToolbarImage(i);
                QCOMPARE(image.size(), QSize(16, 16));
                // Images are compared by their raw bytes, so a set of kToolbarImages distinct
                // entries proves no two images are identical.
                pictures.insert(QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));
            }
            QCOMPARE(pictures.size(), ui::kToolbarImages);

            // Four status parts ending at a third, a half, three quarters and the edge.
            ui::StatusBar& status = *w.Status();
            // Parts end at integer fractions of the client width. For example, with width 800 they
            // end at 266, 400, 600 and 800, since 800 / 3 truncates to 266.
            const int width = w.Client()->width();
            QCOMPARE(status.width(), width);
            QCOMPARE(status.PartRect(0).right() + 1, width / 3);
            QCOMPARE(status.PartRect(1).right() + 1, width / 2);
            QCOMPARE(status.PartRect(2).right() + 1, 3 * width / 4);
            QCOMPARE(status.PartRect(3).right() + 1, width);

            // The pane overlaps the toolbar by 2 pixels and the status bar by 1.
            ui::TextPane& pane = program.Pane();
            // bottom() + 1 is the first row below the toolbar, and the pane starts 2 rows above
            // it. For example, a toolbar bottom of 27 gives a pane top of 26.
            QCOMPARE(pane.geometry().top(), w.ToolBar()->geometry().bottom() + 1 - 2);
            // QRect::bottom is inclusive, so top - 1 is the last row above the status bar; the + 1
            // is the one-row overlap.
            QCOMPARE(pane.geometry().bottom(), status.geometry().top() - 1 + 1);
            QCOMPARE(pane.geometry().width(), width);
        });
        program.Then([&] {
            // Choosing the checked action hides the toolbar, unchecks the item and clears
            // SF_TOOLBAR in the shell's flags.
            program.Choose(IDM_TOOLBAR);  // hidden: the pane moves to the top
            QVERIFY(program.Window().ToolBar()->isHidden());
            QVERIFY(!program.Window().MenuAction(IDM_TOOLBAR)->isChecked());
            QCOMPARE(program.Pane().geometry().top(), 0);
            QCOMPARE(program.Shell().Flags() & SF_TOOLBAR, 0u);
            program.Choose(IDM_STATUSBAR);
            QVERIFY(program.Window().Status()->isHidden());
            // With both bars hidden, the pane fills the whole client area.
            QCOMPARE(program.Pane().geometry().height(), program.Window().Client()->height());
            // This shows the status bar again but leaves the toolbar hidden, and that combination
            // is what the Options value checked after closing reflects.
            program.Choose(IDM_STATUSBAR);
            QVERIFY(!program.Window().Status()->isHidden());
            // Closing ends the event loop, so this must be the last step.
            program.FrontEnd().PostClose();
        });
        QCOMPARE(program.Run(), 0u);
        QVERIFY(!program.TimedOut());
        // The bars' state went into the default profile on closing.
        QVERIFY(ReadFile(home.DefaultProfile()).find("Options=385") != std::string::npos);
    }

    void runRecordsReachThePaneInTheirColours() {
        ScratchHome home;
        // Quiet, and the window at level 3 so that it shows the configuration block too.
        WriteFile(home.DefaultProfile(), Section({kPassing, kFailing}, "Options=1411\nLogWindowLevel=3\n"));
        Program program;
        // OnCommand with IDM_DORUN returns only after the run has ended, as the wakeup test below
        // measures. The next step therefore sees the finished pane.
        program.Then([&] { program.Shell().OnCommand(program.Shell().FrontEnd().MainWindow(), IDM_DORUN, nullptr, 0); });
        program.Then([&] {
            ui::TextPane& pane = program.Pane();
            struct Expected {
                const char* text;
                int colour;
            };
            const Expected lines[] = {
                {"Start Tests:Fixture Module:", 1},
                {"Configuration:", 2},
                {"Start Case: ID 16.4:1 : Fixture Root\\Automatic\\Passing case", 3},
                {"End Case: ID 16.4:1 : PASS : Fixture Root\\Automatic\\Passing case", 5},
                {"End Case: ID 16.4:2 : FAIL : Fixture Root\\Automatic\\Failing case", 7},
                {"Status: FAIL", 9},
                {"End Tests:Fixture Module:FAIL:", 12},
            };
            // Each expected record must be present and drawn in its colour index; the order of the
            // lines is not checked.
            for (const Expected& e : lines) {
                const long line = FindLine(pane, e.text);
                QVERIFY2(line >= 0, e.text);
                QCOMPARE(pane.LineColour(static_cast<std::size_t>(line)), e.colour);
            }
            // The configuration block is written in entry 2, right-aligned.
            const long config = FindLine(pane, "Application Name = Fixture Module");
            QVERIFY(config >= 0);
            QCOMPARE(pane.LineColour(static_cast<std::size_t>(config)), 2);
            // After the run, status part 3 names the last case and part 1 shows its id.
            QCOMPARE(program.Window().Status()->PartText(3), QStringLiteral("Test: Failing case"));
            QCOMPARE(program.Window().Status()->PartText(1), QStringLiteral("ID: 16.4:2"));
            program.FrontEnd().PostClose();
        });
        // One failing case makes the exit code TPR_FAIL.
        QCOMPARE(program.Run(), DWORD{TPR_FAIL});
    }

    void theToolbarIsDisabledDuringARunAndEnabledAfter() {
        ScratchHome home;
        WriteFile(home.DefaultProfile(), Section({kPassing}));
        Program program;
        QMap<int, bool> during;
        bool menuDuring = false;
        // The body runs on the worker and hops to the GUI thread to sample the buttons while the
        // case is still in progress.
        Fixture().body = [&](const std::string&) {
            OnGuiThread(&program.FrontEnd(), [&] {
                // These twelve commands match the twelve toolbar buttons; the size check at the
                // end shows every one was sampled.
                for (int command : {IDM_LOADSETTINGS, IDM_SAVESETTINGS, IDM_COPY, IDM_CLEAR, IDM_FIND, IDM_FINDNEXT,
                                    IDM_RUNTESTS, IDM_MINIMIZEANDRUN, IDM_RUNALL, IDM_RUNOPTIONS, IDM_SELECTTESTS,
                                    IDM_LOGGING})
                    during[command] = program.Window().ToolbarAction(command)->isEnabled();
                menuDuring = program.Window().MenuAction(IDM_RUNTESTS)->isEnabled();
                return 0;
            });
            return DWORD{TPR_PASS};
        };
        program.Then([&] { program.Choose(IDM_RUNTESTS); });
        // Ran gets the id before the run ends, so the test also waits for SF_RUNNING to clear
        // before checking that the buttons came back.
        program.Until([&] { return Ran().size() == 1 && (program.Shell().Flags() & SF_RUNNING) == 0; });
        program.Then([&] {
            // Each button was disabled during the case and is enabled again afterwards.
            for (int command : during.keys()) {
                QVERIFY2(!during[command], qPrintable(QString::number(command)));
                QVERIFY(program.Window().ToolbarAction(command)->isEnabled());
            }
            QVERIFY(menuDuring);  // the menus stay enabled
            program.FrontEnd().PostClose();
        });
        QCOMPARE(program.Run(), 0u);
        QCOMPARE(during.size(), 12);
    }

    void closingDuringARunAbortsItAndQuitsWithTheRunStatus() {
        ScratchHome home;
        WriteFile(home.DefaultProfile(), Section({kPassing, kFailing}, "Options=1411\n"));
        const std::string profileBefore = ReadFile(home.DefaultProfile());
        // With "/R" the program reaches its exit code with no steps at all; the only interaction
        // is the close posted from inside the case.
        Program program("/R");
        Fixture().body = [&](const std::string&) {
            // The user closes the window while the case runs.
            QMetaObject::invokeMethod(&program.FrontEnd(), [&] { program.Window().close(); }, Qt::QueuedConnection);
            // The sleep keeps the case running while the GUI thread handles the close.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return DWORD{TPR_PASS};
        };
        // The abort stops the run before the second case. EndApp is never called, and the profile
        // stays byte-for-byte unchanged, so closing during a run saves no settings.
        QCOMPARE(program.Run(), DWORD{TPR_ABORTED});
        QCOMPARE(Ran(), std::vector<std::string>{"1"});
        QCOMPARE(Count("EndApp"), 0);
        QCOMPARE(ReadFile(home.DefaultProfile()), profileBefore);
        QVERIFY(!program.TimedOut());
    }

    void threeDroppedSettingsFilesRunInTurn() {
        ScratchHome home;
        const char* names[] = {kPassing, kFailing, kDeep};
        QList<QUrl> urls;
        for (int i = 0; i < 3; ++i) {
            const std::string file = home.File("drop" + std::to_string(i) + ".pro");
            // Each file selects one case and sets SF_RUNONDROP, so dropping all three loads and
            // runs them one after another.
            WriteFile(file, Section({names[i]}, "Options=" + std::to_string(SF_INITIAL | SF_RUNONDROP | SF_QUIET) + "\n"));
            urls << QUrl::fromLocalFile(QString::fromStdString(file));
        }
        Program program;
        program.Then([&] {
            QVERIFY(program.Window().acceptDrops());
            Drop(program.Window(), urls);
        });
        // Waits for all three ids and for the last run to end.
        program.Until([&] { return Ran().size() == 3 && (program.Shell().Flags() & SF_RUNNING) == 0; });
        program.Then([&] {
            // The title names the last file loaded.
            QCOMPARE(program.Window().windowTitle(), QStringLiteral("Fixture Module - drop2"));
            program.FrontEnd().PostClose();
        });
        QCOMPARE(program.Run(), DWORD{TPR_FAIL});
        // Ids 1, 2 and 12 are those of the three files' cases, in drop order.
        QCOMPARE(Ran(), (std::vector<std::string>{"1", "2", "12"}));
    }

    void aRunDropOrModuleCommandDuringACaseIsRefused_data() {
        QTest::addColumn<int>("request");
        // Each row is named after its entry and carries only the entry's index.
        for (int i = 0; i < static_cast<int>(std::size(kDuringARun)); ++i) QTest::newRow(kDuringARun[i].name) << i;
    }

    void aRunDropOrModuleCommandDuringACaseIsRefused() {
        QFETCH(int, request);
        const DuringARun& during = kDuringARun[request];
        ScratchHome home;
        WriteFile(home.DefaultProfile(), Section({kPassing}));
        const std::string dropped = home.File("drop.pro");
        WriteFile(dropped, Section({kFailing}, "Options=" + std::to_string(SF_INITIAL | SF_RUNONDROP | SF_QUIET) + "\n"));
        Program program;
        // inCase counts bodies running at once; a value above 1 would mean a second run overlapped
        // the first.
        std::atomic<int> inCase{0};
        std::atomic<bool> overlapped{false};
        std::atomic<int> calls{0};
        bool runningAfter = false;
        QString said;
        Fixture().body = [&](const std::string&) {
            if (++inCase > 1) overlapped = true;
            // Only the first call makes the request. Had it been accepted, later calls would come
            // from a new run, which the checks below rule out.
            if (++calls == 1) {
                // The case waits while the window handles the request.
                OnGuiThread(&program.FrontEnd(), [&] {
                    during.give(program, QUrl::fromLocalFile(QString::fromStdString(dropped)));
                    // This is read while still inside the case, so it shows the refusal did not
                    // end the current run.
                    runningAfter = (program.Shell().Flags() & SF_RUNNING) != 0;
                    said = program.Window().Status()->PartText(0);
                    return 0;
                });
            }
            --inCase;
            return DWORD{TPR_PASS};
        };
        QString title;
        program.Then([&] {
            // Registers kParameters as a top-level item so that Choose finds an action. A Menu5102
            // count of 0 afterwards shows the module never received the command.
            QVERIFY(program.Shell().InstallMenuItem("Parameters!", nullptr, kParameters));
            title = program.Window().windowTitle();
            program.Choose(IDM_RUNTESTS);
        });
        // Waits on RunInProgress, not only on the flag, so the run has fully ended before the
        // checks.
        program.Until([&] { return !Ran().empty() && !program.Shell().RunInProgress(); });
        program.Then([&] {
            QCOMPARE(Ran(), std::vector<std::string>{"1"});  // refused, not kept for after the run
            // A single "Start Tests:" line shows no second run began.
            QCOMPARE(CountLines(program.Pane(), "Start Tests:"), 1);
            QVERIFY(!overlapped);
            QVERIFY(runningAfter);
            QCOMPARE(said, QStringLiteral("Refused while a run is in progress: ") + QLatin1String(during.refused));
            QCOMPARE(Count("Menu5102"), 0);
            // An unchanged title shows the dropped file was not loaded.
            QCOMPARE(program.Window().windowTitle(), title);
            program.FrontEnd().PostClose();
        });
        QCOMPARE(program.Run(), 0u);
        QVERIFY(!program.TimedOut());
    }

    void theGuiThreadSleepsWhileACaseSleeps() {
        ScratchHome home;
        WriteFile(home.DefaultProfile(), Section({kPassing}));
        Program program;
        Fixture().body = [](const std::string&) {
            // The case sleeps 800 ms on the worker while the GUI thread waits in OnCommand.
            std::this_thread::sleep_for(std::chrono::milliseconds(800));
            return DWORD{TPR_PASS};
        };
        int before = 0;
        int after = 0;
        program.Then([&] {
            // The wakeup count is read around the blocking OnCommand, so the difference counts
            // only the pump's wakeups during the run.
            before = program.FrontEnd().Pump().Wakeups();
            program.Shell().OnCommand(program.FrontEnd().MainWindow(), IDM_DORUN, nullptr, 0);
            after = program.FrontEnd().Pump().Wakeups();
            program.FrontEnd().PostClose();
        });
        QCOMPARE(program.Run(), 0u);
        // A spinning loop would come back thousands of times in 800 ms; a sleeping one
        // only for the few events of the case's start and end.
        QVERIFY2(after - before < 30, qPrintable(QString::number(after - before)));
        // At least one wakeup shows events were still handled while the case ran.
        QVERIFY(after - before >= 1);
    }

    void promptsFromTheWorkerAreAnsweredByThemselvesAndLogged() {
        ScratchHome home;
        WriteFile(home.DefaultProfile(), Section({kPassing}));
        Program program;
        long asked = 0;
        Fixture().body = [&](const std::string&) {
            // The text of StartPlaying becomes a prompt answered OK by itself; it is prompts[0]
            // below.
            g_pShell->WaveServer()->StartPlaying(0, 0, 0, "Listen now");
            // The question is answered No by itself and the result is negative, so the body
            // returns TPR_FAIL and the exit code is TPR_FAIL.
            asked = g_pShell->WaveServer()->TestForSound(0, "Do you hear a tone?");
            return DWORD{asked == 0 ? TPR_PASS : TPR_FAIL};
        };
        program.Then([&] {
            program.Shell().OnCommand(program.FrontEnd().MainWindow(), IDM_DORUN, nullptr, 0);
            QVERIFY(FindLine(program.Pane(), "[User Verification] Do you hear a tone? -> answered No") >= 0);
            // With nothing selected the harness asks on the GUI thread.
            program.Shell().Selection().clear();
            program.Shell().OnCommand(program.FrontEnd().MainWindow(), IDM_DORUN, nullptr, 0);
            program.FrontEnd().PostClose();
        });
        QCOMPARE(program.Run(), DWORD{TPR_FAIL});
        QVERIFY(asked < 0);
        const auto prompts = ui::AnsweredPrompts();
        // Exactly three prompts: the two from the worker, in order, then the one from the GUI
        // thread.
        QCOMPARE(prompts.size(), std::size_t{3});
        QCOMPARE(prompts[0].text, std::string("Listen now"));
        QCOMPARE(prompts[0].answer, IDOK);
        QCOMPARE(prompts[1].caption, std::string("User Verification"));
        QCOMPARE(prompts[1].answer, IDNO);
        QCOMPARE(prompts[2].text, std::string("No test cases selected."));
        QCOMPARE(prompts[2].caption, std::string("Error!"));
    }

    void escapeDuringACaseAbortsTheRun() {
        ScratchHome home;
        WriteFile(home.DefaultProfile(), Section({kPassing, kFailing}));
        // The program runs with "/C" and no steps; everything happens inside the case body.
        Program program("/C");
        bool noticed = false;
        Fixture().body = [&](const std::string&) {
            // The user presses Esc in the window while the case runs.
            QMetaObject::invokeMethod(&program.FrontEnd(), [&] {
                // postEvent takes ownership of the heap-allocated event, and the queued call makes
                // the GUI thread post and handle it.
                QCoreApplication::postEvent(&program.Window(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
            }, Qt::QueuedConnection);
            // Polls for up to 500 × 10 ms, that is 5 seconds, until the shell reports the abort
            // request.
            for (int i = 0; i < 500 && !noticed; ++i) {
                noticed = g_IShell->RequestAbort() != 0;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            return DWORD{TPR_PASS};
        };
        // The run is aborted after the first case, which the body itself lets pass.
        QCOMPARE(program.Run(), DWORD{TPR_ABORTED});
        QVERIFY(noticed);
        QCOMPARE(Ran(), std::vector<std::string>{"1"});
    }

    void commandsFromTwoHundredFiftyOnGoToTheModule() {
        ScratchHome home;
        Program program;
        program.Then([&] {
            // A menu title with an item name puts "Do &it" under a new "&Module" menu.
            QVERIFY(program.Shell().InstallMenuItem("&Module", "Do &it", 300));
            QVERIFY(program.Shell().InstallMenuItem("Parameters!", nullptr, 5102));
            // The call with "&module" and id 0 must succeed, yet the titles below show it adds no
            // top-level entry.
            QVERIFY(program.Shell().InstallMenuItem("&module", "separator", 0));
            QStringList titles;
            for (QAction* a : program.Window().menuBar()->actions()) titles << a->text();
            // The first five titles are the built-in menus, so exactly two new top-level entries
            // exist.
            QCOMPARE(titles.mid(5), (QStringList{"&Module", "Parameters!"}));
            // Index 6 is "Parameters!", added with no item name, so it is a plain action without a
            // submenu.
            QVERIFY(program.Window().menuBar()->actions()[6]->menu() == nullptr);
            program.Choose(300);
            program.Choose(5102);
            QCOMPARE(Count("Menu300"), 1);
            QCOMPARE(Count("Menu5102"), 1);
            program.FrontEnd().PostClose();
        });
        QCOMPARE(program.Run(), 0u);
    }

    void theModuleHearsWhenTheWindowGetsAndLosesTheFocus() {
        ScratchHome home;
        // Runs FocusModule instead of the fixture module, with an empty command line.
        Program program("", NewFocusModule);
        QWidget other;
        program.Then([&] {
            program.Window().activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&program.Window()));
            QTRY_VERIFY(g_focusGained.load() >= 1);
            // The loss count is read after the gain, so the check below counts only the loss
            // caused by activating the other widget.
            const int lost = g_focusLost.load();
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
            // QTRY_COMPARE keeps processing events while it waits for the module's hook.
            QTRY_COMPARE(g_focusLost.load(), lost + 1);
            program.FrontEnd().PostClose();
        });
        QCOMPARE(program.Run(), 0u);
    }

    void theWindowPlacementComesBackAsItWasSaved() {
        ScratchHome home;
        {
            Program program;
            program.Then([&] {
                // The window moves to 30, 40 at 700 × 500. The placement stores right and bottom
                // as 30 + 700 = 730 and 40 + 500 = 540, which is the line expected in the profile.
                program.FrontEnd().MoveWindow(30, 40, 700, 500);
                WindowRect rect;
                QVERIFY(program.FrontEnd().GetWindowPlacement(rect));
                QCOMPARE(rect.left, 30);
                QCOMPARE(rect.bottom, 540);
                program.FrontEnd().PostClose();
            });
            // The inner scope destroys this Program before the second one is built, so only one
            // front end exists at a time.
            program.Run();
        }
        QVERIFY(ReadFile(home.DefaultProfile()).find("Position=30, 40, 730, 540") != std::string::npos);
        Program again;
        again.Then([&] {
            // The second start restores the saved placement as the same geometry.
            QCOMPARE(again.Window().geometry(), QRect(30, 40, 700, 500));
            again.FrontEnd().PostClose();
        });
        again.Run();
    }
};

// QTEST_MAIN supplies main() with a QApplication, which the real window needs.
QTEST_MAIN(MainWindowTest)
#include "mainwindow_qtest.moc"
