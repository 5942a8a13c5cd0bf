#pragma once
// FILELOGDIALOG, "File Logging Options": the "Log File" destination's file and
// mode, and emptying a file at once. Plugged into the file destination as its setup
// dialog. GUI thread only.
#include <QDialog>

class QLineEdit;
class QRadioButton;
struct FileLogState;

namespace ui {

class FileLogDialog : public QDialog {
    Q_OBJECT
public:
    FileLogDialog(QWidget* owner, FileLogState& state);
    void accept() override;

    // The file destination's setup hook.
    static void Hook(void* instance, void* owner, FileLogState& state);

private:
    void Browse();
    void Reset();

    FileLogState& m_state;
    QLineEdit* m_name;
    QRadioButton* m_append;
    QRadioButton* m_overwrite;
};

}  // namespace ui
