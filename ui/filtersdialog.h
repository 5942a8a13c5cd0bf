#pragma once
// FILTERDIALOG, "Configure Filters": lists the installed filters and opens a filter's
// own configuration dialog. GUI thread only.
#include <QDialog>
#include <vector>

class CBrannock;
class QComboBox;
class QPushButton;
struct LogFilter;

namespace ui {

class FiltersDialog : public QDialog {
    Q_OBJECT
public:
    FiltersDialog(QWidget* parent, CBrannock& shell);

private:
    void FilterChosen(int index);
    void Configure();

    CBrannock& m_shell;
    std::vector<LogFilter*> m_filters;
    QComboBox* m_list;
    QPushButton* m_configure;
};

}  // namespace ui
