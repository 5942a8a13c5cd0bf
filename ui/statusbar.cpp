/*
 * Draws four text parts as sunken panels, with a size grip in the bottom right corner. SetParts
 * takes the edges from StatusPartEdges, PartRect turns them into rectangles, and paintEvent draws
 * each part's text elided to fit.
 */
#include "ui/statusbar.h"

#include <QPainter>
#include <QSizeGrip>
#include <qdrawutil.h>

#include "ui/windowlayout.h"

namespace ui {

StatusBar::StatusBar(QWidget* parent) : QWidget(parent), m_grip(new QSizeGrip(this)) {
    setObjectName(QStringLiteral("msctls_statusbar32"));
    setAutoFillBackground(true);
    SetParts(width());
}

QSize StatusBar::sizeHint() const { return QSize(200, fontMetrics().height() + 8); }

void StatusBar::SetPartText(int part, const QString& text) {
    if (part < 0 || part >= m_texts.size() || m_texts[part] == text) return;
    m_texts[part] = text;
    update(PartRect(part));
}

QString StatusBar::PartText(int part) const { return part >= 0 && part < m_texts.size() ? m_texts[part] : QString(); }

void StatusBar::SetParts(int width) {
    m_edges = StatusPartEdges(width);
    update();
}

QRect StatusBar::PartRect(int part) const {
    // Part n runs from edge n-1 (0 for part 0) to edge n, and a negative edge means the widget's
    // right side. std::max keeps the width from going negative.
    if (part < 0 || part > 3) return {};
    int left = part == 0 ? 0 : m_edges[static_cast<std::size_t>(part - 1)];
    int right = m_edges[static_cast<std::size_t>(part)] < 0 ? width() : m_edges[static_cast<std::size_t>(part)];
    return QRect(left, 0, std::max(0, right - left), height());
}

void StatusBar::resizeEvent(QResizeEvent*) {
    const int grip = m_grip->sizeHint().width();
    m_grip->setGeometry(width() - grip, height() - grip, grip, grip);
}

void StatusBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    for (int part = 0; part < 4; ++part) {
        QRect r = PartRect(part).adjusted(1, 2, -2, -1);
        // The last panel stops short of the grip so that its text does not run under it.
        if (part == 3) r.setRight(r.right() - m_grip->width());
        qDrawShadePanel(&p, r, palette(), true, 1);
        p.setPen(palette().color(QPalette::WindowText));
        // The width minus 5 matches the 3 and 2 pixel insets of the text rectangle.
        p.drawText(r.adjusted(3, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   fontMetrics().elidedText(m_texts[part], Qt::ElideRight, r.width() - 5));
    }
}

}  // namespace ui
