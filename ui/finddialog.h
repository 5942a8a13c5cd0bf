#pragma once
// FINDDIALOG, "Find String": the text pane's search string and whether case matters.
// GUI thread only.
#include <QDialog>

class CBrannock;
class QCheckBox;
class QLineEdit;

namespace ui {

class FindDialog : public QDialog {
    Q_OBJECT
public:
    FindDialog(QWidget* parent, CBrannock& shell);
    void accept() override;

private:
    CBrannock& m_shell;
    QLineEdit* m_text;
    QCheckBox* m_matchCase;
};

}  // namespace ui
