/*
 * Converts between the stored font request and QFont in both directions, so the font the pane
 * shows can be saved and a saved request can be shown again. Heights pass through points.
 * FontFromDescription scales by 72/96, and DescribeFont scales back, rounds and negates. For
 * example, a height of -16 becomes 12 points and returns as -16. Italic, underline and strike-out
 * each take one byte of styleAndCharset, and pitch and family take the low byte of
 * precisionAndFamily.
 */
#include "ui/fontmapping.h"

#include <QFontInfo>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace ui {
namespace {

constexpr double kLogicalPerInch = 96.0;
constexpr double kPointsPerInch = 72.0;
constexpr DWORD kFixedPitch = 0x1;
constexpr DWORD kVariablePitch = 0x2;
constexpr DWORD kModernFamily = 0x30;
// Output precision 1, clipping precision 2, quality 1: the upper bytes of the stored
// default "16908593", so a font described here reads back as that default does.
constexpr DWORD kDefaultPrecision = 0x01020100;

}  // namespace

QFont FontFromDescription(const FontDescription& d) {
    QFont font(QString::fromStdString(d.faceName));
    // Only the magnitude of the height counts, and zero is raised to 1, which gives 0.75 points.
    const int height = std::max(1, std::abs(d.height));
    font.setPointSizeF(height * kPointsPerInch / kLogicalPerInch);
    // A weight of zero or less means the normal weight. Other weights are clamped into Qt's 1 to
    // 1000 range before the cast.
    font.setWeight(d.weight <= 0 ? QFont::Normal : static_cast<QFont::Weight>(std::clamp(d.weight, 1, 1000)));
    font.setItalic(((d.styleAndCharset >> 24) & 0xFF) != 0);
    font.setUnderline(((d.styleAndCharset >> 16) & 0xFF) != 0);
    font.setStrikeOut(((d.styleAndCharset >> 8) & 0xFF) != 0);
    const DWORD pitchAndFamily = d.precisionAndFamily & 0xFF;
    // The low two bits are the pitch and the high nibble is the family. A fixed pitch, a modern
    // family, or both may be set independently.
    if ((pitchAndFamily & 0x3) == kFixedPitch) font.setFixedPitch(true);
    if ((pitchAndFamily & 0xF0) == kModernFamily) font.setStyleHint(QFont::TypeWriter);
    return font;
}

FontDescription DescribeFont(const QFont& font) {
    FontDescription d;
    // Face names are cut to at most 31 characters.
    d.faceName = font.family().toStdString().substr(0, 31);
    double points = font.pointSizeF();
    // A font sized in pixels reports -1 points, so the size Qt actually resolved is used instead.
    if (points <= 0) points = QFontInfo(font).pointSizeF();
    d.height = -static_cast<int>(std::lround(points * kLogicalPerInch / kPointsPerInch));
    d.weight = static_cast<int>(font.weight());
    d.styleAndCharset = (font.italic() ? 1u << 24 : 0u) | (font.underline() ? 1u << 16 : 0u) |
                        (font.strikeOut() ? 1u << 8 : 0u);
    // A font counts as fixed if it asked for fixed pitch or the matched font turned out to be
    // fixed. Fixed fonts are also described as the modern family.
    const bool fixed = font.fixedPitch() || QFontInfo(font).fixedPitch();
    d.precisionAndFamily = kDefaultPrecision | (fixed ? (kFixedPitch | kModernFamily) : kVariablePitch);
    return d;
}

}  // namespace ui
