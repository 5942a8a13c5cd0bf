/*
 * Photographs the program's own windows after its first run, as SORREL_SNAPSHOTS lists them,
 * through a stage machine driven by a 100 ms timer. runEnded moves WaitingForRun to Settling, and
 * a second later Next takes the first request. The main window is grabbed at once; for a menu
 * command, the command is triggered and its modal window is awaited in Opening, grabbed,
 * cancelled, and then awaited gone in Closing. After the last request the quit hold taken by the
 * constructor is released, and any failure ends the program through Fail with status 70.
 */
#include "ui/snapshots.h"

#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPixmap>
#include <QSaveFile>
#include <QWindow>
#include <cstdio>
#include <cstdlib>

#include "ui/mainwindow.h"
#include "ui/qtfrontend.h"

namespace ui {
namespace {

constexpr const char* kVariable = "SORREL_SNAPSHOTS";
constexpr const char* kMainWindow = "window";
constexpr int kFailedStatus = 70;  // apart from every run status

// Real time, not the harness clock: these wait for the window system and painting.
constexpr int kTickMs = 100;
constexpr qint64 kSettleMs = 1000;        // the end of the run painted in the pane
constexpr qint64 kOpenTimeoutMs = 30000;  // a dialog to appear once its command is chosen
constexpr int kShownTicks = 3;            // exposed for this many ticks before the grab
constexpr qint64 kCloseTimeoutMs = 10000;

// Walks the whole menu tree without recursion, using a stack of action lists to which each
// submenu's entries are pushed. Lists pop from the back, so the last top-level menu is searched
// before earlier ones, and of two commands with the same name the one there wins. Separators and
// submenu entries never match.
QAction* FindCommand(QMenuBar* bar, const QString& name) {
    std::vector<QList<QAction*>> pending{bar->actions()};
    while (!pending.empty()) {
        const QList<QAction*> actions = pending.back();
        pending.pop_back();
        for (QAction* action : actions) {
            if (action->isSeparator()) continue;
            if (action->menu() != nullptr) {
                pending.push_back(action->menu()->actions());
                continue;
            }
            if (SnapshotCommandName(action->text()) == name) return action;
        }
    }
    return nullptr;
}

// A failure message built from this shows which window it was: the quoted title, plus the
// question's text for a message box.
QString Describe(QWidget* window) {
    QString text = QStringLiteral("\"") + window->windowTitle() + QStringLiteral("\"");
    if (auto* box = qobject_cast<QMessageBox*>(window)) text += QStringLiteral(": ") + box->text();
    return text;
}

}  // namespace

// Empty items are skipped, so a doubled or trailing ';' is harmless. Each item splits at its first
// '=', so "window=a=b.png" saves to "a=b.png". On a bad item *requests keeps the items parsed
// before it.
bool ParseSnapshotRequests(const QString& text, std::vector<SnapshotRequest>* requests, QString* error) {
    requests->clear();
    for (const QString& item : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype at = item.indexOf(QLatin1Char('='));
        const QString target = at < 0 ? QString() : item.left(at).trimmed();
        const QString file = at < 0 ? QString() : item.mid(at + 1).trimmed();
        if (target.isEmpty() || file.isEmpty()) {
            *error = QStringLiteral("\"%1\" is not NAME=FILE.png").arg(item);
            return false;
        }
        requests->push_back({target, file});
    }
    if (requests->empty()) {
        *error = QStringLiteral("no NAME=FILE.png in it");
        return false;
    }
    return true;
}

// Keeps the text before any tab and drops every '&'. It then removes one trailing "..." or,
// failing that, one '!': "&Run!" followed by a tab and "F5" gives "Run".
QString SnapshotCommandName(const QString& menuText) {
    QString name = menuText.section(QLatin1Char('\t'), 0, 0);
    name.remove(QLatin1Char('&'));
    name = name.trimmed();
    if (name.endsWith(QLatin1String("...")))
        name.chop(3);
    else if (name.endsWith(QLatin1Char('!')))
        name.chop(1);
    return name.trimmed();
}

// A variable that is set but empty fails parsing with "no NAME=FILE.png in it", and so also exits
// with status 70.
std::unique_ptr<Snapshots> Snapshots::FromEnvironment(QtFrontEnd& frontEnd) {
    const char* value = std::getenv(kVariable);
    if (value == nullptr) return nullptr;
    std::vector<SnapshotRequest> requests;
    QString error;
    if (!ParseSnapshotRequests(QString::fromLocal8Bit(value), &requests, &error)) {
        std::fprintf(stderr, "sorrel: %s: %s\n", kVariable, qPrintable(error));
        std::exit(kFailedStatus);
    }
    return std::make_unique<Snapshots>(frontEnd, std::move(requests));
}

Snapshots::Snapshots(QtFrontEnd& frontEnd, std::vector<SnapshotRequest> requests)
    : m_frontEnd(frontEnd), m_requests(std::move(requests)) {
    // Only the first run's end counts; a later runEnded finds another stage and does nothing.
    connect(&m_frontEnd, &QtFrontEnd::runEnded, this, [this] {
        if (m_stage != Stage::WaitingForRun) return;
        m_stage = Stage::Settling;
        m_since.start();
    });
    // ReleaseQuit in Next ends this hold after the last picture. The timer starts at once so that
    // Tick also catches a modal question before the run ends.
    m_frontEnd.HoldQuit();
    connect(&m_timer, &QTimer::timeout, this, &Snapshots::Tick);
    m_timer.start(kTickMs);
}

void Snapshots::Fail(const QString& why) {
    std::fprintf(stderr, "sorrel: %s: %s\n", kVariable, qPrintable(why));
    // _exit does not flush C streams, so everything pending is flushed first.
    std::fflush(nullptr);
    // Out at once: a modal window may be waiting on the stack below.
    ::_exit(kFailedStatus);
}

bool Snapshots::Save(QWidget* window, const QString& file) {
    // A null grab counts as failure. QSaveFile replaces the file only on commit, so a failed write
    // leaves no partial PNG.
    const QPixmap picture = window->grab();
    QSaveFile out(file);
    if (picture.isNull() || !out.open(QIODevice::WriteOnly) || !picture.save(&out, "PNG") || !out.commit())
        return false;
    std::fprintf(stderr, "sorrel: %s: %s (%dx%d) saved as %s\n", kVariable, qPrintable(Describe(window)),
                 picture.width(), picture.height(), qPrintable(file));
    return true;
}

void Snapshots::Next() {
    // All requests are done: the timer stops, so Tick does nothing more.
    if (m_next == m_requests.size()) {
        m_stage = Stage::Done;
        m_timer.stop();
        // A run that quits by itself (/C) quits now, with its status; else close as a user would.
        if (!m_frontEnd.ReleaseQuit()) m_frontEnd.PostClose();
        return;
    }
    const SnapshotRequest& request = m_requests[m_next];
    MainWindow* window = m_frontEnd.Window();
    if (window == nullptr) Fail(QStringLiteral("the main window is gone"));
    // The match is exact and case-sensitive. A main-window request needs no waiting, so the next
    // request is taken at once by recursion.
    if (request.target == QLatin1String(kMainWindow)) {
        if (!Save(window, request.file)) Fail(QStringLiteral("cannot save the main window as ") + request.file);
        ++m_next;
        Next();
        return;
    }
    QAction* action = FindCommand(window->menuBar(), request.target);
    if (action == nullptr || !action->isEnabled())
        Fail(QStringLiteral("no enabled menu command \"%1\"").arg(request.target));
    // Queued: the command's dialog runs its own loop, in which the ticks go on.
    QTimer::singleShot(0, action, &QAction::trigger);
    m_stage = Stage::Opening;
    m_shownTicks = 0;
    m_since.start();
}

void Snapshots::Tick() {
    QWidget* modal = QApplication::activeModalWidget();
    switch (m_stage) {
    case Stage::WaitingForRun:
    case Stage::Settling:
        // Nobody answers a question here: say which one instead of waiting forever.
        if (modal != nullptr && modal->isVisible())
            Fail(QStringLiteral("a window asks for an answer: ") + Describe(modal));
        // The program wants to end before any run did (/C with nothing selected).
        if (m_stage == Stage::WaitingForRun && m_frontEnd.QuitWaiting())
            Fail(QStringLiteral("the program quits without a run to photograph"));
        // Settling lasts kSettleMs from runEnded, so the run's end is painted before the first
        // grab.
        if (m_stage == Stage::Settling && m_since.elapsed() >= kSettleMs) Next();
        return;
    case Stage::Opening:
        // The modal window must be visible with its native window exposed. m_shownTicks counts
        // such ticks without being reset between them, so the grab comes on the third exposed
        // tick.
        if (modal != nullptr && modal->isVisible() && modal->windowHandle() != nullptr &&
            modal->windowHandle()->isExposed()) {
            if (++m_shownTicks < kShownTicks) return;
            if (!Save(modal, m_requests[m_next].file))
                Fail(QStringLiteral("cannot save %1 as %2").arg(Describe(modal), m_requests[m_next].file));
            // A QDialog is rejected, as Cancel would, so nothing chosen in it is applied; other
            // modal widgets are closed.
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
            m_stage = Stage::Closing;
            m_since.start();
            return;
        }
        if (m_since.elapsed() >= kOpenTimeoutMs)
            Fail(QStringLiteral("the window of \"%1\" did not appear within %2 s")
                     .arg(m_requests[m_next].target)
                     .arg(kOpenTimeoutMs / 1000));
        return;
    case Stage::Closing:
        // Any active modal widget, even another one the command opened, keeps this stage until the
        // close timeout.
        if (modal == nullptr) {
            ++m_next;
            Next();
        } else if (m_since.elapsed() >= kCloseTimeoutMs) {
            Fail(QStringLiteral("%1 did not close").arg(Describe(modal)));
        }
        return;
    case Stage::Done: return;
    }
}

}  // namespace ui
