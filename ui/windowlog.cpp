#include "ui/windowlog.h"

#include <QObject>
#include <QWidget>
#include <cstring>
#include <exception>
#include <string>

#include "plugins/sorrel_plugin.h"
#include "ui/textattributesdialog.h"
#include "ui/textlogrules.h"
#include "ui/textpane.h"
#include "ui/textpanehost.h"

namespace ui {
namespace {

// Owned by the pane, so a program that quits without ending its destinations
// still frees it with the window.
class TextLogState : public QObject {
public:
    explicit TextLogState(TextPane* pane) : QObject(pane), m_pane(pane) {}
    TextPane* Pane() const { return m_pane; }
    std::size_t limit = kDefaultTextLimit;

private:
    TextPane* m_pane;
};

TextLogState* StateOf(uintptr_t privateData) { return reinterpret_cast<TextLogState*>(privateData); }

bool NamesProfile(const SorrelInfoBlock* block) {
    return block != nullptr && block->text != nullptr && block->moduleName != nullptr && block->ownName != nullptr;
}

void ApplyColours(TextPane& pane, const TextLogSettings& settings) {
    for (int number = kMessageColours - 1; number >= 0; --number)
        pane.SetColor(number + 1, settings.colours[static_cast<std::size_t>(number)]);
}

intptr_t Install(uintptr_t privateData, const SorrelInfoBlock* block) {
    auto* word = reinterpret_cast<uintptr_t*>(privateData);
    if (word == nullptr || block == nullptr || block->mainWindow == nullptr) return 1;
    auto* host = dynamic_cast<ITextPaneHost*>(static_cast<QWidget*>(block->mainWindow));
    TextPane* pane = host != nullptr ? host->CreateTextPane() : nullptr;
    if (pane == nullptr) return 1;
    auto* state = new TextLogState(pane);
    pane->SetColorCount(kPaneColours);
    ApplyColours(*pane, TextLogSettings{});
    pane->SetMemoryLimit(0, kDefaultTextLimit);
    pane->SetRedraw(true);
    *word = reinterpret_cast<uintptr_t>(state);
    return 0;
}

intptr_t Handle(uint32_t message, uintptr_t privateData, uintptr_t second, intptr_t third) {
    if (message == SORREL_LOG_CAPS) return SORREL_LOGCAP_SETUP;
    if (message == SORREL_LOG_INSTALL) return Install(privateData, reinterpret_cast<const SorrelInfoBlock*>(second));
    TextLogState* state = StateOf(privateData);
    if (state == nullptr) return 0;
    TextPane& pane = *state->Pane();
    const auto* block = reinterpret_cast<const SorrelInfoBlock*>(second);
    switch (message) {
    case SORREL_LOG_RESTORE: {
        if (!NamesProfile(block)) break;
        TextLogSettings settings;
        ReadTextLogSettings(block->text, block->moduleName, block->ownName, settings);
        state->limit = settings.limit;
        pane.SetMemoryLimit(0, settings.limit);
        ApplyColours(pane, settings);
        break;
    }
    case SORREL_LOG_SAVE: {
        if (!NamesProfile(block)) break;
        TextLogSettings settings;
        settings.limit = state->limit;
        for (int number = 0; number < kMessageColours; ++number)
            settings.colours[static_cast<std::size_t>(number)] = pane.Color(number + 1);
        WriteTextLogSettings(block->text, block->moduleName, block->ownName, settings);
        break;
    }
    case SORREL_LOG_START_RUN:
    case SORREL_LOG_START_CASE:
    case SORREL_LOG_NOT_RUN:
    case SORREL_LOG_END_CASE:
    case SORREL_LOG_END_RUN: {
        const auto* record = reinterpret_cast<const logrecord_tag*>(third);
        if (record != nullptr && record->szText != nullptr)
            pane.OutputStringColor(GetColorIndex(message, second), record->szText);
        break;
    }
    case SORREL_LOG_CONFIG:
        for (const std::string& line : ConfigurationLines(reinterpret_cast<const char*>(second),
                                                          reinterpret_cast<const char*>(third)))
            pane.OutputStringColor(kConfigurationEntry, line.c_str());
        break;
    case SORREL_LOG_RAW:
    case SORREL_LOG_SUMMARY:
        if (second != 0)
            pane.OutputStringColor(message == SORREL_LOG_RAW ? 0 : kSummaryEntry, reinterpret_cast<const char*>(second));
        break;
    case SORREL_LOG_END:
        delete state;
        break;
    case SORREL_LOG_SETUP:
        TextAttributesDialog::Run(pane.window(), pane, state->limit);
        break;
    default:
        break;
    }
    return 0;
}

}  // namespace

intptr_t TextLogMsgProc(uint32_t message, uintptr_t privateData, uintptr_t second, intptr_t third) {
    // Nothing may leave a destination procedure.
    try {
        return Handle(message, privateData, second, third);
    } catch (const std::exception&) {
        return message == SORREL_LOG_INSTALL ? 1 : 0;
    }
}

}  // namespace ui
