#pragma once
// The window's pictures, painted at start-up: the toolbar strip, the Select Tests
// tree images and the program icon. GUI thread, after the application exists.
#include <QIcon>
#include <QImage>

namespace ui {

constexpr int kImageSize = 16;

// Toolbar strip image 0 to 12 (see commands.h for which button shows which).
QImage ToolbarImage(int index);
// Tree images: 0 folder, 1 open (selected) folder, 2 unused, 3 test case.
QImage TreeImage(int index);
QIcon ProgramIcon();

}  // namespace ui
