/*
 * Edits copies of the text pane's twelve message colours and its memory limit in kilobytes. The
 * list's delegate paints straight from m_colours by reference, so picking or resetting a colour
 * needs only a viewport repaint. Nothing reaches the pane until accept has validated the limit,
 * and Cancel leaves the pane and the caller's limit untouched.
 */
#include "ui/textattributesdialog.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>

#include "ui/dialogcontrols.h"
#include "ui/prompter.h"
#include "ui/textpane.h"

namespace ui {
namespace {

constexpr int kLimitDigits = 20;
constexpr int kTextIndent = 15;

QColor ToQColor(ColorRef c) { return QColor(static_cast<int>(RedOf(c)), static_cast<int>(GreenOf(c)), static_cast<int>(BlueOf(c))); }

// Each entry is its name in its own colour; the entry with the focus is framed.
class ColourDelegate : public QStyledItemDelegate {
public:
    // Holds a reference to the dialog's array, not a copy. The delegate is a child of the list,
    // which the dialog owns, so it does not outlive the array. Each row's index selects that row's
    // colour.
    ColourDelegate(const std::array<ColorRef, kMessageColours>& colours, QObject* parent)
        : QStyledItemDelegate(parent), m_colours(colours) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QPalette& palette = option.palette;
        // The base colour is painted whatever the selection state, so the current entry shows only
        // by its focus frame.
        painter->fillRect(option.rect, palette.color(QPalette::Base));
        painter->setPen(ToQColor(m_colours[static_cast<std::size_t>(index.row())]));
        painter->drawText(option.rect.adjusted(kTextIndent, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                          index.data().toString());
        if (option.state & QStyle::State_HasFocus) {
            painter->setPen(palette.color(QPalette::Text));
            painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
        }
    }

private:
    const std::array<ColorRef, kMessageColours>& m_colours;
};

}  // namespace

void TextAttributesDialog::Run(QWidget* owner, TextPane& pane, std::size_t& limit) {
    TextAttributesDialog dialog(owner, pane, limit);
    dialog.exec();
}

TextAttributesDialog::TextAttributesDialog(QWidget* owner, TextPane& pane, std::size_t& limit)
    : QDialog(owner), m_pane(pane), m_limit(limit), m_list(new QListWidget(this)), m_limitEdit(new QLineEdit(this)) {
    setObjectName(QStringLiteral("TEXTDIALOG"));
    setWindowTitle(QStringLiteral("Text Attributes"));
    // Dialog entry n holds pane colour n + 1.
    for (int entry = 0; entry < kMessageColours; ++entry) m_colours[static_cast<std::size_t>(entry)] = pane.Color(entry + 1);

    SetControlId(m_list, 201);
    m_list->setUniformItemSizes(true);
    m_list->setItemDelegate(new ColourDelegate(m_colours, m_list));
    for (const char* name : MessageColourNames()) m_list->addItem(QString::fromLatin1(name));
    m_list->setCurrentRow(0);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &TextAttributesDialog::PickColour);

    SetControlId(m_limitEdit, 200);
    m_limitEdit->setMaxLength(kLimitDigits);
    // Shown in whole kilobytes, rounded down: a limit of 1536 bytes shows as 1.
    m_limitEdit->setText(QString::number(limit / 1024));

    auto* pick = new QPushButton(QStringLiteral("&Pick Color"), this);
    SetControlId(pick, 202);
    connect(pick, &QPushButton::clicked, this, &TextAttributesDialog::PickColour);
    auto* defaults = new QPushButton(QStringLiteral("&Default Colors"), this);
    SetControlId(defaults, 203);
    connect(defaults, &QPushButton::clicked, this, &TextAttributesDialog::DefaultColours);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* limitLabel = new QLabel(QStringLiteral("Buffer &Limit (KB):"), this);
    limitLabel->setBuddy(m_limitEdit);
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("&Colors:"), this), 0, 0);
    grid->addWidget(m_list, 1, 0, 3, 1);
    grid->addWidget(pick, 1, 1);
    grid->addWidget(defaults, 2, 1);
    grid->addWidget(limitLabel, 4, 0);
    grid->addWidget(m_limitEdit, 5, 0);
    grid->addWidget(buttons, 6, 0, 1, 2);
}

// With no current row (-1) the first entry is used.
int TextAttributesDialog::CurrentEntry() const { return std::max(0, m_list->currentRow()); }

void TextAttributesDialog::SetColour(int entry, ColorRef colour) {
    if (entry < 0 || entry >= kMessageColours) return;
    m_colours[static_cast<std::size_t>(entry)] = colour;
    m_list->viewport()->update();
}

void TextAttributesDialog::PickColour() {
    const int entry = CurrentEntry();
    QColorDialog chooser(ToQColor(m_colours[static_cast<std::size_t>(entry)]), this);
    // The chooser's custom colours are shared by every colour dialog, and are reset to white
    // before each use.
    for (int i = 0; i < QColorDialog::customCount(); ++i) QColorDialog::setCustomColor(i, Qt::white);
    if (chooser.exec() != QDialog::Accepted) return;
    const QColor c = chooser.selectedColor();
    SetColour(entry, Rgb(static_cast<unsigned>(c.red()), static_cast<unsigned>(c.green()), static_cast<unsigned>(c.blue())));
}

void TextAttributesDialog::DefaultColours() {
    m_colours = DefaultMessageColours();
    m_list->viewport()->update();
}

void TextAttributesDialog::accept() {
    std::uint32_t kilobytes = 0;
    // An unparsable or zero limit shows a message and keeps the dialog open, with nothing applied.
    if (!ParseDialogNumber(m_limitEdit->text().toStdString(), kLimitDigits, kilobytes) || kilobytes == 0) {
        Prompt(this, "Buffer Limit is not valid.", "Idiot!", MB_ICONINFORMATION);
        return;
    }
    // The count is widened before the multiply, so 64 becomes 65536 bytes.
    m_limit = static_cast<std::size_t>(kilobytes) * 1024;
    m_pane.SetMemoryLimit(0, m_limit);
    // Written back with the same offset as read: entry n goes to pane colour n + 1.
    for (int entry = 0; entry < kMessageColours; ++entry) m_pane.SetColor(entry + 1, m_colours[static_cast<std::size_t>(entry)]);
    // The base accept runs last, so the dialog closes as accepted only after every value is
    // applied.
    QDialog::accept();
}

}  // namespace ui
