/*
 * Posted commands, closes, quits and actions all go into one queue guarded by mutex_.
 * RunMessageLoop blocks and drains it until a quit, DispatchPending drains it without blocking and
 * stops in front of a quit, and WaitForEvents sleeps until an event it could dispatch arrives or
 * Wake is called. Handle passes each event to the shell set by AttachShell, which must come before
 * any event is handled. The first initial update waits for exposeAfterEvents handled events. Menu,
 * prompt, placement, font, dialog and chooser calls only record state or return preset answers.
 */
#include "scripted_frontend.h"

// Starts with four popup menus, so the first popup added by AppendMenuPopup gets index 4.
ScriptedFrontEnd::ScriptedFrontEnd() {
    for (const char* name : {"&File", "&Edit", "&Tests", "&Options"}) {
        Menu menu;
        menu.text = name;
        menu.popup = true;
        menus.push_back(menu);
    }
}

bool ScriptedFrontEnd::CreateMainWindow(const std::string& windowTitle) {
    // Fails before touching any state, so the title and window flag keep their earlier values.
    if (failCreate) return false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quitPending_ = false;  // a new window: an earlier program's quit is history
    }
    title = windowTitle;
    windowAlive_ = true;
    if (!shell_->OnCreate(this)) {
        // A refused OnCreate marks the window dead, so MainWindow returns nullptr afterwards.
        windowAlive_ = false;
        return false;
    }
    return true;
}

void ScriptedFrontEnd::ShowMainWindow() {
    // With exposeAfterEvents = 2, the update is queued after the second handled event, or earlier
    // if RunMessageLoop finds the queue empty. With 0 or less it is queued right away.
    exposeCountdown_ = exposeAfterEvents;
    if (exposeCountdown_ <= 0) Push(Event{Event::kInitialUpdate, 0, nullptr});
}

void ScriptedFrontEnd::Push(Event event) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (event.kind == Event::kQuit) {
            // Only the first quit is queued and its value kept; later quits are dropped until
            // CreateMainWindow clears quitPending_.
            if (quitPending_) return;
            quitPending_ = true;
            quitValue_ = static_cast<DWORD>(event.value);
        }
        events_.push_back(std::move(event));
    }
    // Notifies after releasing the lock, waking both RunMessageLoop and WaitForEvents.
    wake_.notify_all();
}

void ScriptedFrontEnd::PostCommand(int command) { Push(Event{Event::kCommand, command, nullptr}); }
void ScriptedFrontEnd::PostClose() { Push(Event{Event::kClose, 0, nullptr}); }
void ScriptedFrontEnd::PostQuit(DWORD value) { Push(Event{Event::kQuit, static_cast<int>(value), nullptr}); }
void ScriptedFrontEnd::PostAction(std::function<void()> action) { Push(Event{Event::kAction, 0, std::move(action)}); }

bool ScriptedFrontEnd::IsQuitPending() {
    std::lock_guard<std::mutex> lock(mutex_);
    return quitPending_;
}

void ScriptedFrontEnd::Handle(Event& event) {
    switch (event.kind) {
    case Event::kCommand:
        dispatchedCommands.push_back(event.value);
        shell_->OnCommand(this, event.value, nullptr, 0);
        break;
    case Event::kClose: shell_->OnClose(this); break;
    case Event::kInitialUpdate: shell_->HandleInitialUpdate(); break;
    // The action runs on whichever thread is dispatching, which is how tests get code onto the
    // window's thread.
    case Event::kAction: event.action(); break;
    // Neither loop ever hands a quit to Handle: RunMessageLoop returns on it and DispatchPending
    // stops before it.
    case Event::kQuit: break;
    }
    // Every handled event counts, actions included. On reaching zero the update goes to the back
    // of the queue, behind anything already waiting.
    if (exposeCountdown_ > 0 && --exposeCountdown_ == 0) Push(Event{Event::kInitialUpdate, 0, nullptr});
}

void ScriptedFrontEnd::DispatchPending() {
    for (;;) {
        Event event;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The quit request stays queued for the loop that owns it.
            if (events_.empty() || events_.front().kind == Event::kQuit) return;
            event = std::move(events_.front());
            events_.pop_front();
        }
        // Handled after the lock is released, because handlers may post events and Push takes the
        // same non-recursive mutex.
        Handle(event);
    }
}

DWORD ScriptedFrontEnd::RunMessageLoop() {
    for (;;) {
        Event event;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // An empty queue with the update still held back releases it at once, so the loop
            // never blocks without the first update having been queued.
            if (events_.empty() && exposeCountdown_ > 0) {
                exposeCountdown_ = 0;
                events_.push_back(Event{Event::kInitialUpdate, 0, nullptr});
            }
            wake_.wait(lock, [&] { return !events_.empty(); });
            event = std::move(events_.front());
            events_.pop_front();
            // Returns the value of the first quit posted. quitPending_ stays set, so later quits
            // are still dropped.
            if (event.kind == Event::kQuit) return quitValue_;
        }
        Handle(event);
    }
}

void ScriptedFrontEnd::WaitForEvents() {
    // Counts calls so that tests can see whether the shell waited at all.
    ++waits;
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [&] {
        // A queued quit alone does not wake the waiter, since DispatchPending would leave it in
        // place; only Wake or a dispatchable event ends the wait.
        bool dispatchable = !events_.empty() && events_.front().kind != Event::kQuit;
        return woken_ || dispatchable;
    });
    // Cleared so that the next wait blocks again until another Wake.
    woken_ = false;
}

void ScriptedFrontEnd::Wake() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        woken_ = true;
    }
    wake_.notify_all();
}

void ScriptedFrontEnd::SetStatusText(int part, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Every text is kept in call order, not just the latest per part; StatusTexts filters them by
    // part.
    status_.emplace_back(part, text);
}

std::vector<std::string> ScriptedFrontEnd::StatusTexts(int part) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> texts;
    for (const auto& [p, text] : status_)
        if (p == part) texts.push_back(text);
    return texts;
}

bool ScriptedFrontEnd::AppendMenuCommand(const std::string& text, UINT command) {
    Menu menu;
    menu.text = text;
    menu.command = command;
    menus.push_back(menu);
    return true;
}

int ScriptedFrontEnd::AppendMenuPopup(const std::string& text) {
    Menu menu;
    menu.text = text;
    menu.popup = true;
    menus.push_back(menu);
    return static_cast<int>(menus.size()) - 1;
}

bool ScriptedFrontEnd::AppendPopupItem(int index, const std::string& text, UINT command) {
    if (failItemAppend) return false;
    menus.at(static_cast<std::size_t>(index)).items.emplace_back(text, command);
    return true;
}

bool ScriptedFrontEnd::AppendPopupSeparator(int index) {
    if (failItemAppend) return false;
    // A separator is stored as empty text with command 0.
    menus.at(static_cast<std::size_t>(index)).items.emplace_back("", 0);
    return true;
}

void ScriptedFrontEnd::RemoveMenu(int index) { menus.erase(menus.begin() + index); }

int ScriptedFrontEnd::MessageBox(const std::string& text, const std::string& caption, UINT style) {
    std::lock_guard<std::mutex> lock(mutex_);
    prompts.push_back(Prompt{text, caption, style});
    // Every prompt is recorded. Yes/no prompts get yesNoAnswer and all others get IDOK.
    return (style & MB_YESNO) ? yesNoAnswer : IDOK;
}

bool ScriptedFrontEnd::GetWindowPlacement(WindowRect& rect) {
    rect = placement;
    return true;
}

void ScriptedFrontEnd::MoveWindow(int left, int top, int width, int height) {
    // Turns width and height into right and bottom edges: MoveWindow(10, 20, 800, 600) gives {10,
    // 20, 810, 620}, the default placement.
    placement = WindowRect{left, top, left + width, top + height};
}

bool ScriptedFrontEnd::DescribeFont(FontDescription& description) {
    if (!userFont) return false;
    description = font;
    return true;
}

bool ScriptedFrontEnd::SetUserFont(const FontDescription& description) {
    font = description;
    userFont = true;
    return true;
}

bool ScriptedFrontEnd::ShowDialog(int command) {
    dialogs.push_back(command);
    // With no handler set, every dialog counts as cancelled.
    return dialogHandler ? dialogHandler(command) : false;
}

bool ScriptedFrontEnd::ChooseOpenSettingsFile(std::string& path) {
    path = chosenFile;
    // The path is assigned even when empty, and an empty chosenFile is reported as a cancelled
    // choice.
    return !chosenFile.empty();
}

bool ScriptedFrontEnd::ChooseSaveSettingsFile(std::string& path) {
    path = chosenFile;
    return !chosenFile.empty();
}
