#pragma once
// The main window's menu bar (menu 106 with accelerators 110), toolbar (17 entries
// over a strip of 13 images) and the buttons a run disables. Data only; no Qt here.
#include <span>

namespace ui {

// One menu-bar entry: a popup title (command 0, starts a popup), a separator
// (null text) or an item of the last popup.
struct MenuEntry {
    const char* text;      // shown text; the part after a tab is the shortcut shown
    int command;           // 0 for popup titles and separators
    const char* shortcut;  // accelerator in portable key-sequence form, or null
    bool popup;            // starts a popup
};

struct ToolbarEntry {
    int image;             // index into the strip; -1 = separator
    int command;
    const char* tooltip;
};

std::span<const MenuEntry> MainMenu();
std::span<const ToolbarEntry> Toolbar();
// The toolbar buttons a run disables (all but the find buttons).
std::span<const int> RunDisabledButtons();
constexpr int kToolbarImages = 13;

}  // namespace ui
