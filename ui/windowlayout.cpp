/*
 * Computes the text pane rectangle and the status-bar part edges from the client size alone.
 */
#include "ui/windowlayout.h"

namespace ui {

PaneRect TextPaneRect(int width, int height, bool toolbarShown, int toolbarHeight, bool statusShown,
                      int statusHeight) {
    PaneRect r{0, 0, width, height};
    // For example, a 20-pixel status bar takes 19 pixels off the height.
    if (statusShown) r.height -= statusHeight - 1;
    if (toolbarShown) {
        r.y += toolbarHeight - 2;
        r.height -= toolbarHeight - 2;
    }
    if (r.height < 0) r.height = 0;
    return r;
}

std::array<int, 4> StatusPartEdges(int width) { return {width / 3, width / 2, 3 * width / 4, -1}; }

}  // namespace ui
