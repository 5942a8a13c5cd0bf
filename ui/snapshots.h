#pragma once
// A developer aid for the documentation's pictures: with SORREL_SNAPSHOTS set, once the
// first run is over the program saves its own windows as PNG files, then closes (or, for
// a run that quits by itself, /C, quits with the run's status once they are saved).
//   SORREL_SNAPSHOTS="window=main.png;Select Tests=select.png;Parameters=parameters.png"
// "window" is the main window; any other name is a menu command (its text without '&',
// the shortcut, a trailing "..." or "!"), chosen as a click would, whose dialog is saved
// once shown and then cancelled. A name that is not there, a dialog that never shows, a
// file that cannot be written, a window asking a question while the pictures wait or a
// program quitting before any run end it with status 70 and a line on standard error.
// GUI thread only.
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>
#include <vector>

namespace ui {

class QtFrontEnd;

struct SnapshotRequest {
    QString target;  // "window" or a menu command's name
    QString file;
};

// The requests of a SORREL_SNAPSHOTS value; false with *error set when it is malformed.
bool ParseSnapshotRequests(const QString& text, std::vector<SnapshotRequest>* requests, QString* error);

// A menu command's text as the requests name it: "&Select Tests...\tCtrl+S" -> "Select Tests".
QString SnapshotCommandName(const QString& menuText);

class Snapshots : public QObject {
    Q_OBJECT
public:
    // Null when SORREL_SNAPSHOTS is unset; a malformed value ends the program (status 70).
    static std::unique_ptr<Snapshots> FromEnvironment(QtFrontEnd& frontEnd);
    Snapshots(QtFrontEnd& frontEnd, std::vector<SnapshotRequest> requests);

private:
    enum class Stage { WaitingForRun, Settling, Opening, Closing, Done };

    void Tick();
    void Next();
    [[noreturn]] void Fail(const QString& why);
    bool Save(QWidget* window, const QString& file);

    QtFrontEnd& m_frontEnd;
    std::vector<SnapshotRequest> m_requests;
    std::size_t m_next = 0;
    Stage m_stage = Stage::WaitingForRun;
    QTimer m_timer;
    QElapsedTimer m_since;  // since the stage began
    int m_shownTicks = 0;
};

}  // namespace ui
