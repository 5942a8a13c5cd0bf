#pragma once
// Dialog controls carry their resource numbers as object names ("id" and the number),
// so the dialogs' layout is free while tests and tools still find each control.
#include <QString>
#include <QWidget>

namespace ui {

inline QString ControlName(int id) { return QStringLiteral("id%1").arg(id); }
inline void SetControlId(QWidget* widget, int id) { widget->setObjectName(ControlName(id)); }
template <typename T>
T* FindControl(const QWidget* dialog, int id) {
    return dialog->findChild<T*>(ControlName(id));
}

}  // namespace ui
