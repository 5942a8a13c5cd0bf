/*
 * Implements the Window log destination. Install reaches the main window through ITextPaneHost,
 * has it create the text pane, and sets the pane's colour count, default colours and memory limit.
 * TextLog then passes each record, configuration list and text to the pane's OutputStringColor.
 * Restore and Save move the memory limit and message colours between the pane and the profile.
 * TextLog is a QObject child of the pane, so it goes with the window.
 */
#include "ui/windowlog.h"

#include <QObject>
#include <QWidget>
#include <memory>
#include <string>

#include "plugins/destination.h"
#include "ui/textattributesdialog.h"
#include "ui/textlogrules.h"
#include "ui/textpane.h"
#include "ui/textpanehost.h"

namespace ui {
namespace {

// Restore and Save need all three strings to reach the profile; without them they do nothing.
bool NamesProfile(const SorrelInfoBlock& block) {
    return block.text != nullptr && block.moduleName != nullptr && block.ownName != nullptr;
}

// Message colour n goes to pane colour n + 1 (colours[0] becomes pane colour 1), leaving pane
// colour 0 for raw text.
void ApplyColours(TextPane& pane, const TextLogSettings& settings) {
    for (int number = kMessageColours - 1; number >= 0; --number)
        pane.SetColor(number + 1, settings.colours[static_cast<std::size_t>(number)]);
}

// Owned by the pane, so a program that quits without ending its destinations
// still frees it with the window.
class TextLog final : public QObject, public sorrel::Destination {
public:
    static constexpr intptr_t kCapabilities = SORREL_LOGCAP_SETUP;  // no final line end

    explicit TextLog(TextPane* pane) : QObject(pane), m_pane(pane) {}

    // The object is handed to the protocol but owned by the pane (deleting it at the
    // end also takes it off the pane's children).
    static std::unique_ptr<TextLog> Install(const SorrelInfoBlock* block) {
        if (block == nullptr || block->mainWindow == nullptr) return nullptr;
        // A main window that does not implement ITextPaneHost gives null here, and Install then
        // fails.
        auto* host = dynamic_cast<ITextPaneHost*>(static_cast<QWidget*>(block->mainWindow));
        TextPane* pane = host != nullptr ? host->CreateTextPane() : nullptr;
        if (pane == nullptr) return nullptr;
        auto state = std::make_unique<TextLog>(pane);
        pane->SetColorCount(kPaneColours);
        ApplyColours(*pane, TextLogSettings{});
        // Flags 0: the limit is set without bit 0, so no text is discarded to fit.
        pane->SetMemoryLimit(0, kDefaultTextLimit);
        pane->SetRedraw(true);
        return state;
    }

    void Restore(const SorrelInfoBlock& block) override {
        if (!NamesProfile(block)) return;
        TextLogSettings settings;
        ReadTextLogSettings(block.text, block.moduleName, block.ownName, settings);
        // Kept here so Save writes it back and the Text Attributes dialog starts from it.
        m_limit = settings.limit;
        m_pane->SetMemoryLimit(0, settings.limit);
        ApplyColours(*m_pane, settings);
    }
    void Save(const SorrelInfoBlock& block) override {
        if (!NamesProfile(block)) return;
        TextLogSettings settings;
        settings.limit = m_limit;
        // Read back from the pane, so colours changed there since Restore are saved.
        for (int number = 0; number < kMessageColours; ++number)
            settings.colours[static_cast<std::size_t>(number)] = m_pane->Color(number + 1);
        WriteTextLogSettings(block.text, block.moduleName, block.ownName, settings);
    }
    void Record(uint32_t kind, uintptr_t value, const logrecord_tag& record) override {
        // Records with no text are skipped; the colour comes from GetColorIndex, given the kind
        // and the value.
        if (record.szText != nullptr) m_pane->OutputStringColor(GetColorIndex(kind, value), record.szText);
    }
    void Configuration(const char* title, const char* pairs) override {
        for (const std::string& line : ConfigurationLines(title, pairs))
            m_pane->OutputStringColor(kConfigurationEntry, line.c_str());
    }
    void Text(uint32_t kind, const char* text) override {
        // Raw text uses pane colour 0; any other text uses the summary colour.
        m_pane->OutputStringColor(kind == SORREL_LOG_RAW ? 0 : kSummaryEntry, text);
    }
    void Setup(void*, void*) override { TextAttributesDialog::Run(m_pane->window(), *m_pane, m_limit); }

private:
    TextPane* m_pane;
    std::size_t m_limit = kDefaultTextLimit;
};

}  // namespace

intptr_t TextLogMsgProc(uint32_t message, uintptr_t privateData, uintptr_t second, intptr_t third) {
    return sorrel::DestinationProc<TextLog>(message, privateData, second, third);
}

}  // namespace ui
