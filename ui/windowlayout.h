#pragma once
// Where the main window's parts go in its client area. No Qt here.
#include <array>

namespace ui {

struct PaneRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const PaneRect&, const PaneRect&) = default;
};

// The text pane's rectangle: the client area less the bars that are shown, with the
// pane overlapping the toolbar by 2 pixels and the status bar by 1.
PaneRect TextPaneRect(int width, int height, bool toolbarShown, int toolbarHeight, bool statusShown,
                      int statusHeight);

// Right edges of the status bar's four parts; -1 = to the right edge.
std::array<int, 4> StatusPartEdges(int width);

}  // namespace ui
