/*
 * Paints the toolbar strip, the tree images and the program icon in code rather than loading them.
 * Each picture is drawn into a transparent square image by Paint, which hands a painter to a
 * drawing lambda. Small helpers draw the shared shapes: a lined sheet, a folder, a run triangle, a
 * lens and a tick. The index switches combine these helpers. An index without a case yields a
 * fully transparent image instead of failing.
 */
#include "ui/images.h"

#include <QPainter>
#include <QPainterPath>
#include <functional>

namespace ui {
namespace {

const QColor kInk(40, 40, 40);
const QColor kPaper(250, 250, 245);
const QColor kFolder(226, 184, 72);
const QColor kFolderDark(170, 128, 30);
const QColor kGo(40, 150, 60);
const QColor kBlue(50, 90, 190);
const QColor kRed(200, 50, 40);

// The image is filled with transparency first, so anything the lambda leaves unpainted stays
// see-through. Antialiasing is off so that one-pixel lines and rectangles land on whole pixels in
// the 16 by 16 grid.
QImage Paint(const std::function<void(QPainter&)>& draw, int size = kImageSize) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    draw(p);
    return image;
}

// Draws a framed paper rectangle with grey rule lines on every second row. The lines start three
// pixels below the top and stop before the bottom edge. For y 1 and h 10 they fall at rows 4, 6
// and 8.
void Sheet(QPainter& p, int x, int y, int w, int h) {
    p.setPen(kInk);
    p.setBrush(kPaper);
    p.drawRect(x, y, w, h);
    p.setPen(QColor(150, 150, 150));
    for (int ly = y + 3; ly < y + h - 1; ly += 2) p.drawLine(x + 2, ly, x + w - 2, ly);
}

// The tab and body are always drawn. An open folder also gets a lighter flap slanted across its
// lower half, which covers part of the body.
void Folder(QPainter& p, bool open) {
    p.setPen(kFolderDark);
    p.setBrush(kFolder);
    p.drawRect(1, 3, 6, 2);
    p.drawRect(1, 4, 13, 9);
    if (open) {
        QPolygon flap{QPoint(3, 7), QPoint(15, 7), QPoint(13, 13), QPoint(1, 13)};
        p.setBrush(kFolder.lighter(115));
        p.drawPolygon(flap);
    }
}

// A right-pointing triangle whose tip is size pixels right of x and whose height is twice size.
// With size 6 at (4, 2), it spans x 4 to 10 and y 2 to 14.
void Play(QPainter& p, int x, int y, int size, const QColor& colour) {
    p.setPen(colour.darker(130));
    p.setBrush(colour);
    p.drawPolygon(QPolygon{QPoint(x, y), QPoint(x + size, y + size), QPoint(x, y + 2 * size)});
}

// Antialiasing is switched on only for the round glass and the thick handle, then off again.
// Shapes drawn after the lens in the same image therefore stay pixel-aligned.
void Lens(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(kInk, 1.5));
    p.setBrush(QColor(200, 225, 250));
    p.drawEllipse(QRectF(1.5, 1.5, 8, 8));
    p.setPen(QPen(kInk, 2.5));
    p.drawLine(QPointF(8.5, 8.5), QPointF(13.5, 13.5));
    p.setRenderHint(QPainter::Antialiasing, false);
}

// Two strokes meet two pixels right and four down from (x, y), then rise to x + 6. The pen is left
// green, so callers reset it before drawing further ink.
void Check(QPainter& p, int x, int y) {
    p.setPen(QPen(kGo, 2));
    p.drawLine(x, y + 2, x + 2, y + 4);
    p.drawLine(x + 2, y + 4, x + 6, y);
}

}  // namespace

// Each case paints one strip image. Indexes outside 0 to 12 fall to the default and give an empty
// transparent image.
QImage ToolbarImage(int index) {
    switch (index) {
    case 0:  // load settings: an opening folder with an arrow
        return Paint([](QPainter& p) {
            Folder(p, true);
            p.setPen(QPen(kBlue, 2));
            p.drawLine(11, 1, 11, 5);
            p.drawLine(9, 3, 11, 1);
        });
    case 1:  // save settings: a disk
        return Paint([](QPainter& p) {
            p.setPen(kInk);
            p.setBrush(kBlue);
            p.drawRect(1, 1, 13, 13);
            p.setBrush(kPaper);
            p.drawRect(4, 1, 7, 5);
            p.setBrush(QColor(90, 90, 90));
            p.drawRect(4, 9, 7, 5);
        });
    case 2:  // copy: two sheets
        return Paint([](QPainter& p) {
            Sheet(p, 1, 1, 8, 10);
            Sheet(p, 6, 4, 8, 10);
        });
    case 3:  // run tests
        return Paint([](QPainter& p) { Play(p, 4, 2, 6, kGo); });
    case 4:  // minimise and run: a bar under the run triangle
        return Paint([](QPainter& p) {
            Play(p, 4, 1, 5, kGo);
            p.setPen(kInk);
            p.setBrush(kInk);
            p.drawRect(2, 13, 11, 1);
        });
    case 5:  // run all: two triangles
        return Paint([](QPainter& p) {
            Play(p, 1, 2, 6, kGo);
            Play(p, 8, 2, 6, kGo);
        });
    case 6:  // stop
        return Paint([](QPainter& p) {
            p.setPen(kRed.darker(130));
            p.setBrush(kRed);
            p.drawRect(3, 3, 9, 9);
        });
    case 7:  // clear window: a sheet with a red cross
        return Paint([](QPainter& p) {
            Sheet(p, 2, 1, 10, 13);
            p.setPen(QPen(kRed, 2));
            p.drawLine(6, 6, 14, 14);
            p.drawLine(14, 6, 6, 14);
        });
    case 8:  // set logging: a sheet and a pencil
        return Paint([](QPainter& p) {
            Sheet(p, 1, 1, 10, 13);
            p.setPen(QPen(kFolderDark, 3));
            p.drawLine(8, 12, 14, 4);
            p.setPen(QPen(kInk, 1));
            p.drawPoint(7, 13);
        });
    case 9:  // select tests: a list with ticks
        return Paint([](QPainter& p) {
            p.setPen(kInk);
            p.setBrush(kPaper);
            p.drawRect(1, 1, 13, 13);
            Check(p, 3, 3);
            Check(p, 3, 8);
            p.setPen(kInk);
            p.drawLine(10, 5, 12, 5);
            p.drawLine(10, 10, 12, 10);
        });
    case 10:  // run options: sliders
        return Paint([](QPainter& p) {
            p.setPen(kInk);
            for (int y : {3, 8, 13}) p.drawLine(1, y, 14, y);
            p.setBrush(kBlue);
            p.drawRect(4, 1, 3, 4);
            p.drawRect(9, 6, 3, 4);
            p.drawRect(2, 11, 3, 4);
        });
    case 11:  // find
        return Paint([](QPainter& p) { Lens(p); });
    case 12:  // find next: the lens and an arrow
        return Paint([](QPainter& p) {
            Lens(p);
            p.setPen(QPen(kBlue, 1));
            p.setBrush(kBlue);
            p.drawPolygon(QPolygon{QPoint(11, 1), QPoint(15, 4), QPoint(11, 7)});
        });
    default: return Paint([](QPainter&) {});
    }
}

// Index 2 has no picture, so it falls to the default like any unknown index and comes back
// transparent.
QImage TreeImage(int index) {
    switch (index) {
    case 0: return Paint([](QPainter& p) { Folder(p, false); });
    case 1: return Paint([](QPainter& p) { Folder(p, true); });
    case 3:
        return Paint([](QPainter& p) {
            Sheet(p, 3, 1, 10, 13);
            Check(p, 5, 7);
        });
    default: return Paint([](QPainter&) {});
    }
}

// Each of the three sizes is painted separately at its own pixel size from one drawing in a
// 32-unit space. The drawing is scaled by size/32: 0.5, 1 and 1.5. This way every pixmap in the
// icon is rendered at its own resolution rather than stretched from another.
QIcon ProgramIcon() {
    QIcon icon;
    for (int size : {16, 32, 48}) {
        icon.addPixmap(QPixmap::fromImage(Paint(
            [size](QPainter& p) {
                // Antialiasing is on here because the circles and curves are scaled to fractional
                // positions.
                p.setRenderHint(QPainter::Antialiasing, true);
                const double s = size / 32.0;
                p.scale(s, s);
                p.setPen(QPen(kInk, 1.5));
                p.setBrush(QColor(120, 40, 40));  // a sorrel leaf on a speaker cone
                p.drawEllipse(QRectF(2, 2, 28, 28));
                p.setBrush(QColor(230, 225, 210));
                p.drawEllipse(QRectF(9, 9, 14, 14));
                QPainterPath leaf;
                leaf.moveTo(16, 6);
                leaf.cubicTo(26, 12, 22, 24, 16, 27);
                leaf.cubicTo(10, 24, 6, 12, 16, 6);
                p.setBrush(kGo);
                p.drawPath(leaf);
                p.drawLine(QPointF(16, 9), QPointF(16, 26));
            },
            size)));
    }
    return icon;
}

}  // namespace ui
