/*
 * Static tables describe the main window's menu bar, its toolbar and the commands that a run
 * disables. Each accessor returns a span over one table, and that table lives for the whole
 * program.
 */
#include "ui/commands.h"

#include "harness/shellflags.h"

namespace ui {
namespace {

// Row order is the structure here. A popup row opens a new popup, and every later item or
// separator (null text) belongs to it until the next popup row. The text after a tab is only
// shown; the shortcut field is the key that gets bound.
constexpr MenuEntry kMenu[] = {
    {"&File", 0, nullptr, true},
    {"&Load Settings...", IDM_LOADSETTINGS, nullptr, false},
    {"&Save Settings", IDM_SAVESETTINGS, nullptr, false},
    {"Save Settings &As...", IDM_SAVESETTINGSAS, nullptr, false},
    {nullptr, 0, nullptr, false},
    {"E&xit", IDM_EXIT, nullptr, false},
    {"&Edit", 0, nullptr, true},
    {"&Copy\tCtrl-Ins", IDM_COPY, "Ctrl+C", false},
    {"C&lear Screen\tDelete", IDM_CLEAR, "Del", false},
    {nullptr, 0, nullptr, false},
    {"&Find\tCtrl-F", IDM_FIND, "Ctrl+F", false},
    {"Find &Next\tF3", IDM_FINDNEXT, "F3", false},
    {"&Tests", 0, nullptr, true},
    {"&Run Tests\tCtrl+R", IDM_RUNTESTS, "Ctrl+R", false},
    {"&Select Tests...\tCtrl+S", IDM_SELECTTESTS, "Ctrl+S", false},
    {"&Options", 0, nullptr, true},
    {"Set &Logging...\tCtrl+L", IDM_LOGGING, "Ctrl+L", false},
    {"Configure F&ilters...\tCtrl+I", IDM_FILTERS, "Ctrl+I", false},
    {nullptr, 0, nullptr, false},
    {"&Font...", IDM_FONT, nullptr, false},
    {"&Toolbar", IDM_TOOLBAR, nullptr, false},
    {"&Status Bar", IDM_STATUSBAR, nullptr, false},
    {nullptr, 0, nullptr, false},
    {"&Run Options...", IDM_RUNOPTIONS, nullptr, false},
};

// Each image index picks a picture from the strip of kToolbarImages. The -1 rows become separators
// and carry no command.
constexpr ToolbarEntry kToolbar[] = {
    {-1, 0, nullptr},
    {0, IDM_LOADSETTINGS, "Load Settings"},
    {1, IDM_SAVESETTINGS, "Save Settings"},
    {-1, 0, nullptr},
    {2, IDM_COPY, "Copy"},
    {7, IDM_CLEAR, "Clear Window"},
    {-1, 0, nullptr},
    {11, IDM_FIND, "Find"},
    {12, IDM_FINDNEXT, "Find Next"},
    {-1, 0, nullptr},
    {3, IDM_RUNTESTS, "Run Tests"},
    {4, IDM_MINIMIZEANDRUN, "Minimize and Run Tests"},
    {5, IDM_RUNALL, "Run All Tests"},
    {-1, 0, nullptr},
    {10, IDM_RUNOPTIONS, "Set Run Options"},
    {9, IDM_SELECTTESTS, "Select Tests"},
    {8, IDM_LOGGING, "Set Logging"},
};

// Holds exactly the commands of the twelve non-separator toolbar buttons, the two find buttons
// included.
constexpr int kRunDisabled[] = {
    IDM_LOADSETTINGS, IDM_SAVESETTINGS, IDM_COPY,     IDM_CLEAR,      IDM_FIND,      IDM_FINDNEXT,
    IDM_RUNTESTS,     IDM_MINIMIZEANDRUN, IDM_RUNALL, IDM_RUNOPTIONS, IDM_SELECTTESTS, IDM_LOGGING,
};

}  // namespace

std::span<const MenuEntry> MainMenu() { return kMenu; }
std::span<const ToolbarEntry> Toolbar() { return kToolbar; }
std::span<const int> RunDisabledButtons() { return kRunDisabled; }

}  // namespace ui
