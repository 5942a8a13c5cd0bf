/*
 * Offers monospaced faces, a fixed list of point sizes, bold and italic. A sample line is redrawn
 * in the chosen font on each change. ChosenFont rebuilds the font from the controls every time it
 * is called.
 */
#include "ui/fontchooser.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QLabel>
#include <algorithm>
#include <cmath>

namespace ui {

FontChooser::FontChooser(QWidget* parent, const QFont& initial)
    : QDialog(parent), m_faces(new QFontComboBox(this)), m_sizes(new QComboBox(this)),
      m_bold(new QCheckBox(QStringLiteral("&Bold"), this)), m_italic(new QCheckBox(QStringLiteral("&Italic"), this)),
      m_sample(new QLabel(QStringLiteral("AaBbYyZz 0123456789"), this)) {
    setWindowTitle(QStringLiteral("Font"));
    m_faces->setFontFilters(QFontComboBox::MonospacedFonts);
    m_faces->setCurrentFont(initial);
    // Item i holds kSmallestFontPoints + i points, and ChosenFont relies on this to turn the index
    // back into a size.
    for (int points = kSmallestFontPoints; points <= kLargestFontPoints; ++points) m_sizes->addItem(QString::number(points));
    const int points = static_cast<int>(std::lround(initial.pointSizeF()));
    // The size is rounded and clamped into the listed range. For example, 10.4 points rounds to 10
    // and, when in range, selects index 10 − kSmallestFontPoints; a size beyond either end selects
    // that end.
    m_sizes->setCurrentIndex(std::clamp(points, kSmallestFontPoints, kLargestFontPoints) - kSmallestFontPoints);
    m_bold->setChecked(initial.weight() >= QFont::Bold);
    m_italic->setChecked(initial.italic());
    m_sample->setMinimumHeight(40);

    connect(m_faces, &QFontComboBox::currentFontChanged, this, &FontChooser::UpdateSample);
    connect(m_sizes, &QComboBox::currentIndexChanged, this, &FontChooser::UpdateSample);
    connect(m_bold, &QCheckBox::toggled, this, &FontChooser::UpdateSample);
    connect(m_italic, &QCheckBox::toggled, this, &FontChooser::UpdateSample);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("&Font:"), m_faces);
    form->addRow(QStringLiteral("&Size:"), m_sizes);
    form->addRow(m_bold);
    form->addRow(m_italic);
    form->addRow(m_sample);
    form->addRow(buttons);
    // Called once here so the sample shows the starting font before any control changes.
    UpdateSample();
}

QFont FontChooser::ChosenFont() const {
    QFont font = m_faces->currentFont();
    // max turns an index of -1 (nothing chosen) into the smallest size.
    font.setPointSize(kSmallestFontPoints + std::max(0, m_sizes->currentIndex()));
    font.setWeight(m_bold->isChecked() ? QFont::Bold : QFont::Normal);
    font.setItalic(m_italic->isChecked());
    // Fixed pitch and the typewriter hint keep any substitute face monospaced.
    font.setFixedPitch(true);
    font.setStyleHint(QFont::TypeWriter);
    return font;
}

void FontChooser::UpdateSample() { m_sample->setFont(ChosenFont()); }

}  // namespace ui
