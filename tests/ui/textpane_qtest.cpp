// The text pane as a widget: its limit, coalesced drawing of appended lines (and that
// they are drawn), appends from other threads, both scroll bars, keys, wheel, mouse
// selection with copy and auto-scroll, system colours, and the font request mapping.
#include <QApplication>
#include <QClipboard>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <thread>
#include <vector>

#include "ui/fontmapping.h"
#include "ui/textpane.h"

using ui::TextPane;

namespace {

// Counts the paintings of a widget.
class PaintCounter : public QObject {
public:
    // The filter is installed when the counter is built and counts only Paint events.
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        // Returning false lets each paint go on to the widget.
        return false;
    }
};

// A shown pane with the colour table the "Window" destination sets up.
std::unique_ptr<TextPane> ShownPane(int width = 400, int height = 300) {
    // The 13 colour entries match the table the "Window" destination sets up.
    auto pane = std::make_unique<TextPane>();
    pane->resize(width, height);
    pane->SetColorCount(13);
    pane->SetRedraw(true);
    pane->show();
    // nullptr comes back when the window is never exposed, so each test checks the pointer first.
    if (!QTest::qWaitForWindowExposed(pane.get())) return nullptr;
    return pane;
}

void Fill(TextPane& pane, int lines, const char* prefix = "line") {
    for (int i = 0; i < lines; ++i) pane.PrintfColor(0, "%s %d", prefix, i);
    // Turning the event loop lets the posted drawing of the new lines happen before the caller
    // checks them.
    QCoreApplication::processEvents();
}

QPoint Cell(const TextPane& pane, int row, int column) {
    // This gives the centre pixel of a character cell. With 8-pixel characters and 16-pixel lines,
    // row 1 column 5 is (44, 24).
    return QPoint(column * pane.CharWidth() + pane.CharWidth() / 2, row * pane.LineHeight() + pane.LineHeight() / 2);
}

void Drag(TextPane& pane, QPoint from, QPoint to) {
    // Mouse events go to the viewport, which is the widget that handles selection.
    QWidget* surface = pane.viewport();
    QTest::mousePress(surface, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(surface, to);
    QTest::mouseRelease(surface, Qt::LeftButton, Qt::NoModifier, to);
}

}  // namespace

class TextPaneTest : public QObject {
    Q_OBJECT

private slots:
    void fiveThousandLinesWithAnEightKilobyteLimitKeepTheNewest() {
        auto pane = ShownPane();
        QVERIFY(pane);
        // The test allows at most 512 lines in each of two 4096-byte blocks. The last line must
        // still be the newest, and since the view follows the end, the bar sits at its maximum of
        // 1000.
        QCOMPARE(pane->SetMemoryLimit(1, 8 * 1024), std::size_t{8192});
        Fill(*pane, 5000, "x");
        QVERIFY(pane->LineCount() <= 2 * (4096 / 8));
        QCOMPARE(pane->LineText(pane->LineCount() - 1), std::string("x 4999"));
        QVERIFY(pane->TopLine() < pane->LineCount());
        QCOMPARE(pane->verticalScrollBar()->maximum(), 1000);
        QCOMPARE(pane->verticalScrollBar()->value(), 1000);
    }

    void appendedLinesAreDrawnOncePerEventLoopTurnAndShow() {
        // The same checks run with immediate drawing on and off.
        for (bool immediate : {true, false}) {
            auto pane = ShownPane();
            QVERIFY(pane);
            pane->SetRedraw(immediate);
            pane->SetColor(1, ui::Rgb(255, 0, 0));
            Fill(*pane, 50);
            // The counter is attached after the first fill, so only the paints caused by the burst
            // are counted.
            PaintCounter counter(pane->viewport());
            for (int i = 0; i < 500; ++i) pane->PrintfColor(i == 499 ? 1 : 0, "burst %d", i);
            // Without an event loop turn, 500 appends paint nothing. They only post one drawing,
            // which the flag shows.
            QCOMPARE(counter.paints, 0);
            QVERIFY(pane->Flags() & ui::TWF_DRAWPOSTED);
            QCoreApplication::processEvents();
            // One turn of the event loop carries out the posted drawing and clears the flag.
            QCOMPARE(pane->Flags() & ui::TWF_DRAWPOSTED, 0u);
            QTest::qWait(50);  // the update the drawing asked for is painted on a later turn
            // One or two paints are allowed for the whole burst of 500 lines.
            QVERIFY2(counter.paints >= 1 && counter.paints <= 2, qPrintable(QString::number(counter.paints)));
            // The last line, in red, is what the bottom row shows now (and only there).
            const QImage shot = pane->viewport()->grab().toImage();
            // rows counts only the full rows that fit, and the newest line is drawn in the last of
            // them.
            const int rows = pane->viewport()->height() / pane->LineHeight();
            auto reddish = [&](int y) {
                for (int x = 0; x < shot.width(); ++x) {
                    const QColor c = shot.pixelColor(x, y);
                    // A pixel counts as red when its red channel is high and its green and blue
                    // channels are low.
                    if (c.red() > 150 && c.green() < 100 && c.blue() < 100) return true;
                }
                return false;
            };
            bool red = false;
            for (int y = (rows - 1) * pane->LineHeight(); y < rows * pane->LineHeight(); ++y) red = red || reddish(y);
            for (int y = 0; y < (rows - 1) * pane->LineHeight(); ++y) QVERIFY(!reddish(y));
            QVERIFY2(red, immediate ? "immediate" : "deferred");
        }
    }

    void whatTheWindowShowsMatchesTheTextAfterBurstsOtherPaintsAndDiscards() {
        // This checks that the pixels on screen stay equal to a fresh rendering after many bursts,
        // paints and discards.
        for (bool immediate : {true, false}) {
            auto pane = ShownPane();
            QVERIFY(pane);
            pane->SetRedraw(immediate);
            pane->SetMemoryLimit(1, 8192);  // old blocks are dropped again and again
            int n = 0;
            for (int round = 0; round < 400; ++round) {
                // Mostly fewer lines than the window shows, so the pixels are moved, not redrawn.
                const int burst = round % 10 == 9 ? 90 : round % 7 + 1;
                for (int k = 0; k < burst; ++k, ++n) pane->PrintfColor(n % 13, "line %d", n);
                if (round % 3 == 0) pane->viewport()->repaint();  // painted before the drawing of the burst
                // The event loop turns only on even rounds, so some bursts pile up before they are
                // drawn.
                if (round % 2 == 0) QCoreApplication::processEvents();
            }
            // Last, the risky order: a few lines, a paint of the whole window, then their drawing.
            QTest::qWait(20);
            for (int k = 0; k < 3; ++k, ++n) pane->PrintfColor(1, "line %d", n);
            pane->viewport()->repaint();
            QTest::qWait(20);
            // Drawing into a picture in between is not drawing the window.
            for (int k = 0; k < 3; ++k, ++n) pane->PrintfColor(2, "line %d", n);
            (void)pane->grab();
            QTest::qWait(50);
            // The window's pixels as they are, against the pane drawn afresh.
            const QImage shown = pane->screen()->grabWindow(pane->winId()).toImage().convertToFormat(QImage::Format_RGB32);
            const QImage fresh = pane->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const QRect area = pane->viewport()->geometry();
            QCOMPARE(shown.copy(area), fresh.copy(area));
            // The newest line must still be the last one appended, with n - 1 in its text.
            QCOMPARE(pane->LineText(pane->LineCount() - 1), "line " + std::to_string(n - 1));
        }
    }

    void appendsFromOtherThreadsAllArriveWhole() {
        auto pane = ShownPane();
        QVERIFY(pane);
        std::vector<std::thread> writers;
        // Each of four threads appends 2000 lines whose colour is its own number.
        for (int t = 0; t < 4; ++t)
            writers.emplace_back([&pane, t] {
                for (int i = 0; i < 2000; ++i) pane->PrintfColor(t, "writer %d line %d", t, i);
            });
        // The GUI thread keeps drawing meanwhile.
        while (pane->LineCount() < 8000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        for (auto& w : writers) w.join();
        QCoreApplication::processEvents();
        QCOMPARE(pane->LineCount(), std::size_t{8000});
        // The colour tells the writers apart, and next[t] checks that each writer's lines arrive
        // whole and in its own order.
        std::vector<int> next(4, 0);
        for (std::size_t i = 0; i < pane->LineCount(); ++i) {
            const int t = pane->LineColour(i);
            QCOMPARE(pane->LineText(i), "writer " + std::to_string(t) + " line " + std::to_string(next[t]++));
        }
    }

    void theScrollBarsFollowTheView() {
        auto pane = ShownPane();
        QVERIFY(pane);
        Fill(*pane, 5);
        QScrollBar* bar = pane->verticalScrollBar();
        // Five lines fit in the pane, so the range is empty and the bar stays hidden.
        QCOMPARE(bar->maximum(), 0);  // everything fits: hidden
        QTest::qWait(20);
        QVERIFY(!bar->isVisible());
        Fill(*pane, 195);
        QTRY_VERIFY(bar->isVisible());
        // Once 200 lines are present the bar shows with the range 1 to 1000, at 1000 while
        // following the end.
        QCOMPARE(bar->minimum(), 1);
        QCOMPARE(bar->value(), 1000);
        const std::size_t last = pane->TopLine();
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
        QCOMPARE(pane->TopLine(), last - 1);
        // The bar value is top * 1000 / last + 1. If last were 190, top 189 would give 189000 /
        // 190 = 994, plus 1 for 995.
        QCOMPARE(bar->value(), static_cast<int>((last - 1) * 1000 / last + 1));
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
        QCOMPARE(pane->TopLine(), last - 11);
        // Moving the slider to 1, the bottom of its range, puts the top line at 0.
        bar->setSliderPosition(1);
        bar->triggerAction(QAbstractSlider::SliderMove);
        QCOMPARE(pane->TopLine(), std::size_t{0});
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);  // at the first line: nothing
        QCOMPARE(pane->TopLine(), std::size_t{0});
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        QCOMPARE(pane->TopLine(), std::size_t{10});
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
        // Going to the maximum makes the view follow the end again.
        QVERIFY(pane->Flags() & ui::TWF_FOLLOW);

        // A line wider than the window shows the horizontal bar once painted.
        pane->OutputStringColor(0, std::string(300, 'w').c_str());
        QTRY_VERIFY(pane->horizontalScrollBar()->maximum() > 0);
        QTRY_VERIFY(pane->horizontalScrollBar()->isVisible());
        const int columns = pane->viewport()->width() / pane->CharWidth();
        // The horizontal range is the line length minus the columns shown, and a page step moves
        // by those columns.
        QCOMPARE(pane->horizontalScrollBar()->maximum(), 300 - columns);
        pane->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        QCOMPARE(pane->horizontalScrollBar()->value(), columns);
    }

    void keysAndTheWheelScroll() {
        auto pane = ShownPane();
        QVERIFY(pane);
        Fill(*pane, 300);
        const std::size_t last = pane->TopLine();
        // visible counts the full rows, which is what a page key moves by.
        const std::size_t visible = static_cast<std::size_t>(pane->viewport()->height() / pane->LineHeight());
        struct Step {
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            std::size_t top;
        };
        const Step steps[] = {
            {Qt::Key_PageUp, Qt::NoModifier, last - visible},
            {Qt::Key_Up, Qt::NoModifier, last - visible - 1},
            {Qt::Key_Down, Qt::NoModifier, last - visible},
            {Qt::Key_PageUp, Qt::ControlModifier, 0},
            {Qt::Key_PageDown, Qt::NoModifier, visible},
            {Qt::Key_PageDown, Qt::ControlModifier, last},
        };
        for (const Step& s : steps) {
            QTest::keyClick(pane.get(), s.key, s.modifiers);
            QCOMPARE(pane->TopLine(), s.top);
        }
        auto wheel = [&](int delta, Qt::KeyboardModifiers modifiers) {
            QWheelEvent event(QPointF(10, 10), pane->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, delta),
                              Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(pane->viewport(), &event);
        };
        // One notch up of 120 moves one line. With Shift it moves ten lines, and with Ctrl one
        // notch down moves ten back.
        wheel(120, Qt::NoModifier);
        QCOMPARE(pane->TopLine(), last - 1);
        wheel(120, Qt::ShiftModifier);
        QCOMPARE(pane->TopLine(), last - 11);
        wheel(-120, Qt::ControlModifier);
        QCOMPARE(pane->TopLine(), last - 1);
        // Ctrl+Insert copies; other keys are not the pane's.
        QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
        // FocusProc answers -1 for a key it does not handle.
        QCOMPARE(pane->FocusProc(&other), -1);
    }

    void aSelectionMadeBottomUpCopiesAsTopDownAndDraggingOutsideScrolls() {
        auto pane = ShownPane();
        QVERIFY(pane);
        Fill(*pane, 10);
        // The drag runs from row 1 column 5 to row 3 column 2. Lines are joined with CRLF, and the
        // copy stops before column 2, giving "li".
        Drag(*pane, Cell(*pane, 1, 5), Cell(*pane, 3, 2));
        pane->Copy();
        const QString down = QApplication::clipboard()->text();
        QCOMPARE(down, QStringLiteral("1\r\nline 2\r\nli"));
        QApplication::clipboard()->clear();
        Drag(*pane, Cell(*pane, 3, 2), Cell(*pane, 1, 5));
        // The reverse drag, copied with Ctrl+Insert, must give the same text as the forward one.
        QTest::keyClick(pane.get(), Qt::Key_Insert, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), down);

        // Held above the window, the view keeps moving up with the selection's end.
        Fill(*pane, 200, "more");
        const std::size_t top = pane->TopLine();
        QWidget* surface = pane->viewport();
        QTest::mousePress(surface, Qt::LeftButton, Qt::NoModifier, Cell(*pane, 2, 1));
        // With the pointer 20 pixels above the viewport and the button held, the view keeps
        // stepping up, at least three lines here.
        QTest::mouseMove(surface, QPoint(5, -20));
        QTRY_VERIFY(pane->TopLine() + 3 <= top);
        QTest::mouseRelease(surface, Qt::LeftButton, Qt::NoModifier, QPoint(5, -20));
        const std::size_t stopped = pane->TopLine();
        // After the release, 150 ms pass without the top line moving.
        QTest::qWait(150);
        QCOMPARE(pane->TopLine(), stopped);
        // The selection grew with the scrolling, so it now spans several lines.
        QVERIFY(pane->SelectedText().find("\r\n") != std::string::npos);
    }

    void aColourChangeOfTheSystemIsReadAgain() {
        auto pane = ShownPane();
        QVERIFY(pane);
        QPalette palette = pane->palette();
        palette.setColor(QPalette::Text, QColor(1, 2, 3));
        pane->setPalette(palette);
        // Changing the palette's Text colour changes entry 0. An out-of-range index answers with
        // entry 0.
        QCOMPARE(pane->Color(0), ui::Rgb(1, 2, 3));
        QCOMPARE(pane->Color(99), ui::Rgb(1, 2, 3));  // out of range: entry 0
    }

    void aStoredFontRequestComesBackAsStored() {
        const FontDescription cases[] = {
            {"DejaVu Sans Mono", -13, 400, 0, 16908593},
            {"DejaVu Sans Mono", -16, 700, 1u << 24, 16908593},
            {"DejaVu Sans Mono", -27, 400, (1u << 16) | (1u << 8), 16908593},
        };
        // Each description is turned into a font and back. Every field must return unchanged, and
        // the font must be fixed-pitch.
        for (const FontDescription& d : cases) {
            const QFont font = ui::FontFromDescription(d);
            QVERIFY(font.fixedPitch());
            const FontDescription back = ui::DescribeFont(font);
            QCOMPARE(back.faceName, d.faceName);
            QCOMPARE(back.height, d.height);
            QCOMPARE(back.weight, d.weight);
            QCOMPARE(back.styleAndCharset, d.styleAndCharset);
            QCOMPARE(back.precisionAndFamily, d.precisionAndFamily);
        }
    }
};

QTEST_MAIN(TextPaneTest)
#include "textpane_qtest.moc"
