#pragma once
// Message boxes for the harness, its dialogs and the module. Callable from any
// thread: a prompt from another thread is shown on the GUI thread while the caller
// blocks. A headless session (QPA platform "offscreen" or "minimal") shows nothing:
// the prompt is logged and answered OK, or No to a yes/no question.
#include <string>
#include <vector>

#include "harness/messagebox.h"

class QWidget;

namespace ui {

bool IsHeadless();

// Answers IDOK, IDYES or IDNO. The parent counts only on the GUI thread.
int Prompt(QWidget* parent, const std::string& text, const std::string& caption, UINT style);

// Prompts answered by themselves in this headless session, oldest first (any thread).
struct AnsweredPrompt {
    std::string text;
    std::string caption;
    UINT style = 0;
    int answer = 0;
};
std::vector<AnsweredPrompt> AnsweredPrompts();
void ClearAnsweredPrompts();

}  // namespace ui
