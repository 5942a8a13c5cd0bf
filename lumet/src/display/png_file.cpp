/*
 * Encodes a QImage as a minimal PNG by hand. The pixels become RGB rows, each prefixed with a
 * filter byte, and zlib compresses them in one call. PutChunk then wraps the header, the
 * compressed data and the end marker as length-type-data-CRC chunks after the fixed signature. The
 * whole file is built in memory and written with a single fwrite.
 */
#include "lumet/src/display/png_file.h"

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace lumet {
namespace {

void PutBig32(std::vector<unsigned char>& out, std::uint32_t value) {
    // Most significant byte first, as PNG requires.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(value >> shift));
}

// One chunk: length, type, data, and the CRC of type and data.
void PutChunk(std::vector<unsigned char>& out, const char type[4], const std::vector<unsigned char>& data) {
    PutBig32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    uLong crc = crc32(0L, Z_NULL, 0);
    // The CRC covers the type and data but not the length, so it starts at typeAt.
    crc = crc32(crc, out.data() + typeAt, static_cast<uInt>(4 + data.size()));
    PutBig32(out, static_cast<std::uint32_t>(crc));
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

bool WritePng(const QImage& image, const std::string& path) {
    if (image.isNull()) return false;
    const auto width = static_cast<std::uint32_t>(image.width());
    const auto height = static_cast<std::uint32_t>(image.height());

    // Each row: filter type 0 (none), then its pixels. Read one by one rather than
    // converted whole: Qt converts large pictures on threads of its own.
    std::vector<unsigned char> raw;
    // Three bytes per pixel plus one filter byte per row: a 960 x 540 picture takes 2881 x 540
    // bytes.
    raw.reserve((std::size_t{width} * 3 + 1) * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        raw.push_back(0);
        for (std::uint32_t x = 0; x < width; ++x) {
            const QRgb pixel = image.pixel(static_cast<int>(x), static_cast<int>(y));
            // The pixel's alpha is dropped, because colour type 2 stores three samples.
            raw.insert(raw.end(), {static_cast<unsigned char>(qRed(pixel)), static_cast<unsigned char>(qGreen(pixel)),
                                   static_cast<unsigned char>(qBlue(pixel))});
        }
    }
    // compressBound gives the worst-case size, so one call is enough; packedSize is then cut to
    // the size actually used.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<unsigned char> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), Z_DEFAULT_COMPRESSION) !=
        Z_OK) {
        return false;
    }
    packed.resize(packedSize);

    std::vector<unsigned char> header;
    PutBig32(header, width);
    PutBig32(header, height);
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, adaptive filters, no interlace

    static const unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<unsigned char> file(std::begin(kSignature), std::end(kSignature));
    PutChunk(file, "IHDR", header);
    PutChunk(file, "IDAT", packed);
    PutChunk(file, "IEND", {});

    std::unique_ptr<std::FILE, FileCloser> out(std::fopen(path.c_str(), "wb"));
    if (!out) return false;
    // On a short write the closer still closes the file. Only the final fclose's result is
    // checked, through release.
    if (std::fwrite(file.data(), 1, file.size(), out.get()) != file.size()) return false;
    return std::fclose(out.release()) == 0;
}

}  // namespace lumet
