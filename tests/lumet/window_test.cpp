// The spectrum window on a Qt application's GUI thread, fed from worker threads.
#include "lumet/src/display/plot_window.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace lumet {
namespace {

// Builds the smallest snapshot the window needs: 8000 Hz over 4000 frames gives 2.0 Hz bins, so
// 2001 bins cover 0 to 4000 Hz, all at -100, and only the frequency passed in differs between
// posts.
std::shared_ptr<const SpectrumSnapshot> Snapshot(double baseFreq) {
    auto s = std::make_shared<SpectrumSnapshot>();
    s->rate = 8000;
    s->frames = 4000;
    s->bitsPerSample = 16;
    s->binWidth = 2.0;
    s->traces.push_back({"Mono", std::vector<float>(2001, -100.0f), baseFreq, -6.0});
    return s;
}

TEST(LumetWindow, OneWindowOpenedAndRefreshedFromWorkerThreads) {
    int argc = 3;
    // The offscreen platform lets the window be created, shown and grabbed with no display
    // attached.
    char arg0[] = "lumet_window_test", arg1[] = "-platform", arg2[] = "offscreen";
    char* argv[] = {arg0, arg1, arg2, nullptr};
    QApplication app(argc, argv);

    EXPECT_EQ(SpectrumWindow(), nullptr);
    // The worker is joined before processEvents, so the post is already queued when the GUI thread
    // drains its events.
    std::thread([] { PostToSpectrumWindow(Snapshot(1000.0)); }).join();
    QApplication::processEvents();
    QWidget* window = SpectrumWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isModal());
    EXPECT_EQ(window->windowTitle(), "Spectrum");
    EXPECT_FALSE(window->grab().isNull());  // paints without trouble

    // A second post from another worker must reuse the open window rather than open another.
    std::thread([] { PostToSpectrumWindow(Snapshot(2000.0)); }).join();
    QApplication::processEvents();
    EXPECT_EQ(SpectrumWindow(), window);

    // Closed by the user: the next analysis opens a new one.
    window->close();
    // Delivering the deferred deletions must destroy the closed window, after which SpectrumWindow
    // has to report null again.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(SpectrumWindow(), nullptr);
    PostToSpectrumWindow(Snapshot(500.0));
    QApplication::processEvents();
    ASSERT_NE(SpectrumWindow(), nullptr);
    // Deletes the reopened window so it does not outlive the QApplication on the stack.
    delete SpectrumWindow();
}

}  // namespace
}  // namespace lumet
