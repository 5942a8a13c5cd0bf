#pragma once
// OPTIONSDIALOG, "Run Options": run order, repeats, the test filter, screen saver,
// drag-and-drop runs, quiet mode and the two paths. GUI thread only.
#include <QDialog>

class CBrannock;
class QButtonGroup;
class QCheckBox;
class QLineEdit;

namespace ui {

class RunOptionsDialog : public QDialog {
    Q_OBJECT
public:
    RunOptionsDialog(QWidget* parent, CBrannock& shell);
    void accept() override;

private:
    void StressToggled(bool on);
    void VariableIterationsToggled(bool on);
    QCheckBox* Check(const char* text, int id, bool checked);

    CBrannock& m_shell;
    QCheckBox* m_random;
    QCheckBox* m_closeAfter;
    QCheckBox* m_variable;
    QCheckBox* m_stress;
    QCheckBox* m_screenSaver;
    QCheckBox* m_runOnDrop;
    QCheckBox* m_quiet;
    QLineEdit* m_runCount;
    QLineEdit* m_source;
    QLineEdit* m_destination;
    QButtonGroup* m_filter;
};

}  // namespace ui
