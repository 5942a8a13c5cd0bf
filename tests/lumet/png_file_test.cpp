// Pictures written without Qt's image writer read back exactly through Qt's reader.
#include "lumet/src/display/png_file.h"

#include <gtest/gtest.h>

#include <QColor>
#include <filesystem>
#include <string>

namespace {

TEST(LumetPngFile, ReadsBackPixelForPixel) {
    // Odd sizes and every channel varied, so rows, their order and the channel order show.
    QImage image(7, 5, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(x * 36, y * 60, (x * y * 17) % 256));
    }
    const std::string path = (std::filesystem::temp_directory_path() / "lumet_png_file_test.png").string();
    ASSERT_TRUE(lumet::WritePng(image, path));
    QImage read;
    ASSERT_TRUE(read.load(QString::fromStdString(path), "PNG"));
    ASSERT_EQ(read.size(), image.size());
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            EXPECT_EQ(read.pixel(x, y) & 0xFFFFFFu, image.pixel(x, y) & 0xFFFFFFu) << x << "," << y;
        }
    }
    std::filesystem::remove(path);
}

TEST(LumetPngFile, SaysSoWhenItCannotWrite) {
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::white);
    EXPECT_FALSE(lumet::WritePng(image, "/nonexistent-directory/picture.png"));
    EXPECT_FALSE(lumet::WritePng(QImage(), (std::filesystem::temp_directory_path() / "empty.png").string()));
}

}  // namespace
