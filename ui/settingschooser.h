#pragma once
// The Load Settings and Save Settings file choosers. GUI thread only.
#include <string>

class QWidget;

namespace ui {

// False when cancelled. The open chooser returns only existing files; the save
// chooser never returns a read-only file.
bool ChooseSettingsToLoad(QWidget* owner, std::string& path);
bool ChooseSettingsToSave(QWidget* owner, std::string& path);

}  // namespace ui
