#pragma once
// The spectrum window: one per process, living on the Qt application's GUI thread.
#include "lumet/src/analysis_snapshot.h"

#include <memory>

class QWidget;

namespace lumet {

// Any thread; returns at once. Opens the window, or refreshes it when it is open, at the
// GUI thread's next turn. Needs a running QApplication.
void PostToSpectrumWindow(std::shared_ptr<const SpectrumSnapshot> snapshot);

// GUI thread only: the open window, or null.
QWidget* SpectrumWindow();

}  // namespace lumet
