#pragma once
// A 5x7 capital-letter font drawn with rectangles: labels for pictures made in processes
// without a Qt application, where system fonts cannot be used.
#include <QPainter>
#include <QPointF>

#include <string_view>

namespace lumet {

// Glyph cells are 6 x 8 dots, each dot scale x scale pixels. Lower case is drawn as upper
// case; characters without a glyph leave a gap.
void DrawBitmapText(QPainter& painter, QPointF topLeft, std::string_view text, int scale);
int BitmapTextWidth(std::string_view text, int scale);
int BitmapTextHeight(int scale);

}  // namespace lumet
