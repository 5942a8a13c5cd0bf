#pragma once
// What the "Window" log destination asks of the window it is installed in.
namespace ui {

class TextPane;

class ITextPaneHost {
public:
    // Creates the text pane as a child filling the client area and makes it the
    // window's text pane; null when it can't be made. GUI thread.
    virtual TextPane* CreateTextPane() = 0;

protected:
    ~ITextPaneHost() = default;
};

}  // namespace ui
