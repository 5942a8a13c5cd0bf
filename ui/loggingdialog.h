#pragma once
// LOGDIALOG, "Logging Options": a level for each installed log destination, and the
// destination's own setup dialog. GUI thread only.
#include <QDialog>
#include <vector>

class CBrannock;
class QComboBox;
class QPushButton;
struct LogDestination;

namespace ui {

class LoggingDialog : public QDialog {
    Q_OBJECT
public:
    LoggingDialog(QWidget* parent, CBrannock& shell);
    void accept() override;

private:
    void DestinationChosen(int index);
    void LevelChosen(int index);
    void Setup();

    CBrannock& m_shell;
    std::vector<LogDestination*> m_destinations;
    QComboBox* m_destination;
    QComboBox* m_level;
    QPushButton* m_setup;
};

}  // namespace ui
