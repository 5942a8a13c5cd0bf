// The ADPCM codec: any format record is judged without reading past it, and one it
// accepts agrees with the block layout; any bytes decode within the output given;
// any samples encode into whole blocks that decode to as many frames.
// Input: read whole as a format record, and as the layout below.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sys/mmbase/adpcm.h"
#include "tests/fuzz/fuzzcheck.h"

using namespace sys::mm;

namespace {

void CheckFormatRecord(const std::vector<std::uint8_t>& record) {
    AdpcmFormat format;
    if (ReadAdpcmFormat(record.data(), record.size(), &format) != AdpcmFormatStatus::Ok) return;
    FUZZ_CHECK(format.channels == 1 || format.channels == 2);
    FUZZ_CHECK(format.samplesPerSec != 0);
    FUZZ_CHECK(format.samplesPerBlock == AdpcmSamplesPerBlock(format.channels, format.blockAlign));
    FUZZ_CHECK(format.samplesPerBlock != 0);
    FUZZ_CHECK(format.avgBytesPerSec ==
               AdpcmAvgBytesPerSec(format.samplesPerSec, format.channels, format.blockAlign));
    // What the codec writes for the same layout reads back as the same format.
    std::uint8_t written[kAdpcmFormatBytes];
    FUZZ_CHECK(WriteAdpcmFormat(format.samplesPerSec, format.channels, format.blockAlign, written, sizeof written) ==
               kAdpcmFormatBytes);
    AdpcmFormat again;
    FUZZ_CHECK(ReadAdpcmFormat(written, sizeof written, &again) == AdpcmFormatStatus::Ok);
    FUZZ_CHECK(again.samplesPerSec == format.samplesPerSec && again.channels == format.channels &&
               again.blockAlign == format.blockAlign && again.samplesPerBlock == format.samplesPerBlock &&
               again.avgBytesPerSec == format.avgBytesPerSec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The whole input as a format record, in a copy of exactly its size.
    CheckFormatRecord(std::vector<std::uint8_t>(data, data + size));

    // Then: channels (byte 0, 0 to 3), block size (bytes 1-2, up to 2048), output
    // frames (bytes 3-4, up to 4096), and the bytes after them.
    std::uint8_t head[5] = {};
    std::memcpy(head, data, std::min<std::size_t>(size, sizeof head));
    const auto channels = static_cast<std::uint16_t>(head[0] % 4);
    const auto blockAlign = static_cast<std::uint16_t>((head[1] | (head[2] << 8)) % 2049);
    const auto pcmFrames = static_cast<std::size_t>((head[3] | (head[4] << 8)) % 4097);
    const std::vector<std::uint8_t> bytes(data + std::min<std::size_t>(size, sizeof head), data + size);
    const std::uint32_t perBlock = AdpcmSamplesPerBlock(channels, blockAlign);

    // Decoding: never more frames than asked for, nothing for an invalid layout.
    std::vector<std::int16_t> pcm(pcmFrames * (channels == 0 ? 1 : channels));
    const std::size_t decoded = AdpcmDecode(bytes.data(), bytes.size(), channels, blockAlign, pcm.data(), pcmFrames);
    FUZZ_CHECK(decoded <= pcmFrames);
    if (perBlock == 0) FUZZ_CHECK(decoded == 0);

    // Encoding the same bytes as samples, then decoding them again.
    if (perBlock == 0) return 0;
    const std::size_t frames = bytes.size() / 2 / channels;
    std::vector<std::int16_t> samples(frames * channels);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    const std::size_t encodedBytes = AdpcmEncodedBytes(frames, channels, blockAlign);
    const std::size_t blocks = (frames + perBlock - 1) / perBlock;
    FUZZ_CHECK(encodedBytes == blocks * blockAlign);
    std::vector<std::uint8_t> encoded(encodedBytes);
    FUZZ_CHECK(AdpcmEncode(samples.data(), frames, channels, blockAlign, encoded.data(), encoded.size()) ==
               encodedBytes || frames == 0);
    if (encodedBytes > 0)
        FUZZ_CHECK(AdpcmEncode(samples.data(), frames, channels, blockAlign, encoded.data(), encoded.size() - 1) == 0);
    std::vector<std::int16_t> back(blocks * perBlock * channels);
    FUZZ_CHECK(AdpcmDecode(encoded.data(), encoded.size(), channels, blockAlign, back.data(), blocks * perBlock) ==
               blocks * perBlock);
    return 0;
}
