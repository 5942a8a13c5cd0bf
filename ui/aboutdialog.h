#pragma once
// ABOUTBOX: the module's name under the program's icon. GUI thread only.
#include <QDialog>

namespace ui {

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    AboutDialog(QWidget* parent, const QString& moduleName);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace ui
