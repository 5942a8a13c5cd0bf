#pragma once
// The built-in "Window" log destination: creates the main window's text pane, writes
// every message into it in the colour its kind and result call for, keeps the pane's
// memory limit and message colours in the profile, and offers the Text Attributes
// dialog. Messages come on the GUI thread, except summaries, which may come from the
// worker thread (the pane appends from any thread).
#include <cstddef>
#include <cstdint>

class QWidget;

namespace ui {

class TextPane;

intptr_t TextLogMsgProc(uint32_t message, uintptr_t privateData, uintptr_t second, intptr_t third);

}  // namespace ui
