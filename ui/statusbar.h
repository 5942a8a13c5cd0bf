#pragma once
// The main window's status bar: four text parts whose right edges sit at one third,
// one half and three quarters of the width, the last reaching the right edge, and a
// size grip.
#include <QStringList>
#include <array>
#include <QWidget>

class QSizeGrip;

namespace ui {

class StatusBar : public QWidget {
    Q_OBJECT
public:
    explicit StatusBar(QWidget* parent = nullptr);
    void SetPartText(int part, const QString& text);
    QString PartText(int part) const;
    // Part boundaries for the given width (set by the window's layout).
    void SetParts(int width);
    QRect PartRect(int part) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QStringList m_texts{QString(), QString(), QString(), QString()};
    std::array<int, 4> m_edges{};
    QSizeGrip* m_grip;
};

}  // namespace ui
