#pragma once
// Writes a picture as a PNG file without Qt's image writer: that one loads every image
// plug-in to ask what it can write and keeps them, owned by the thread that asked, until
// the process ends; pictures are often written from a case's thread in a process with
// no Qt application, where those objects outlive their thread.
#include <QImage>
#include <string>

namespace lumet {

// True when the whole file was written (8-bit RGB, no interlace).
bool WritePng(const QImage& image, const std::string& path);

}  // namespace lumet
