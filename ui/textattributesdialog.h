#pragma once
// TEXTDIALOG, "Text Attributes": the text pane's memory limit in kilobytes and the
// twelve message colours, edited on a copy and applied on OK. GUI thread only.
#include <QDialog>
#include <array>

#include "ui/textlogrules.h"

class QLineEdit;
class QListWidget;

namespace ui {

class TextPane;

class TextAttributesDialog : public QDialog {
    Q_OBJECT
public:
    // Shows the dialog modally; on OK the pane and `limit` take the new values.
    static void Run(QWidget* owner, TextPane& pane, std::size_t& limit);

    TextAttributesDialog(QWidget* owner, TextPane& pane, std::size_t& limit);
    const std::array<ColorRef, kMessageColours>& Colours() const { return m_colours; }
    void SetColour(int entry, ColorRef colour);  // entry 0 to 11
    int CurrentEntry() const;

    void accept() override;

private:
    void PickColour();
    void DefaultColours();

    TextPane& m_pane;
    std::size_t& m_limit;
    std::array<ColorRef, kMessageColours> m_colours{};
    QListWidget* m_list;
    QLineEdit* m_limitEdit;
};

}  // namespace ui
