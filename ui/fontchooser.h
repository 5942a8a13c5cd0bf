#pragma once
// The text pane's font chooser: fixed-pitch fonts only, in sizes 8 to 20 points.
// GUI thread only.
#include <QDialog>
#include <QFont>

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QLabel;

namespace ui {

constexpr int kSmallestFontPoints = 8;
constexpr int kLargestFontPoints = 20;

class FontChooser : public QDialog {
    Q_OBJECT
public:
    FontChooser(QWidget* parent, const QFont& initial);
    QFont ChosenFont() const;

    QFontComboBox* Faces() const { return m_faces; }
    QComboBox* Sizes() const { return m_sizes; }

private:
    void UpdateSample();

    QFontComboBox* m_faces;
    QComboBox* m_sizes;
    QCheckBox* m_bold;
    QCheckBox* m_italic;
    QLabel* m_sample;
};

}  // namespace ui
