/*
 * Shows the module's name beside the program icon in a fixed-size box whose controls sit at
 * absolute positions. The icon is drawn in paintEvent rather than held by a widget.
 */
#include "ui/aboutdialog.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "ui/dialogcontrols.h"
#include "ui/images.h"

namespace ui {

AboutDialog::AboutDialog(QWidget* parent, const QString& moduleName) : QDialog(parent) {
    setObjectName(QStringLiteral("ABOUTBOX"));
    setWindowTitle(QStringLiteral("About %1").arg(moduleName));
    setFixedSize(360, 110);
    auto* name = new QLabel(moduleName, this);
    SetControlId(name, 132);
    name->setGeometry(60, 20, 290, 40);
    name->setWordWrap(true);
    auto* ok = new QPushButton(QStringLiteral("&OK"), this);
    SetControlId(ok, 1);
    ok->setDefault(true);
    ok->setGeometry(270, 72, 80, 26);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

void AboutDialog::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter painter(this);
    // Drawn after the base paint, so it lands over the dialog background, to the left of the name
    // label.
    painter.drawPixmap(11, 15, ProgramIcon().pixmap(32, 32));
}

}  // namespace ui
