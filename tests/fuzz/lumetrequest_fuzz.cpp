// The analysis library's request checks: any request record is refused with a
// described error or accepted with a format the sample reader can walk, and an
// accepted band lies inside the spectrum. Input: the record's fields, then samples.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "lumet/lumet.h"
#include "lumet/src/errors.h"
#include "lumet/src/request.h"
#include "tests/fuzz/fuzzcheck.h"

namespace {

// An accepted request holds what the checks promise.
void CheckAccepted(const lumet::Request& request, const LUMET_WAVEFORMAT& format, uint32_t frames,
                   const std::vector<unsigned char>& samples) {
    FUZZ_CHECK(request.rate >= LUMET_MIN_RATE && request.rate <= LUMET_MAX_RATE && request.rate == format.nSamplesPerSec);
    FUZZ_CHECK(request.channels == 1 || request.channels == 2);
    FUZZ_CHECK(request.bitsPerSample == 8 || request.bitsPerSample == 16);
    FUZZ_CHECK(request.blockAlign == request.channels * request.bitsPerSample / 8);
    FUZZ_CHECK(request.frames == frames && frames >= LUMET_MIN_FRAMES && frames <= LUMET_MAX_FRAMES);
    FUZZ_CHECK(request.minFreq >= 0.0 && request.minFreq < request.maxFreq && request.maxFreq <= request.rate / 2.0);
    // The caller promises frames × block align bytes; read them when the input has them.
    if (static_cast<std::size_t>(frames) * request.blockAlign > samples.size()) return;
    std::vector<double> out(frames);
    for (unsigned channel = 0; channel < request.channels; ++channel) {
        lumet::DecodeChannel(request, channel, out.data());
        for (double v : out) FUZZ_CHECK(v >= -32768.0 && v <= 32767.0);
    }
}

void CheckRefused(int rc) {
    FUZZ_CHECK(rc < 0);
    FUZZ_CHECK(!lumet::DescribeStatus(rc).empty());
}

}  // namespace

// The input's layout: the 18-byte format record, a flags byte, then little-endian
// fields; a short input reads as if padded with zeros. Samples follow the fields.
struct Fields {
    LUMET_WAVEFORMAT format;  // 0
    uint8_t flags;            // 18: kNoFormat, kNoData, kOtherSize, kReserved
    uint32_t otherSize;       // 19: dwSize when kOtherSize
    uint32_t signature;       // 23: dwSignature, and the padding after dwSize
    uint32_t frames;          // 27
    uint32_t window;          // 31
    double minFreq;           // 35
    double maxFreq;           // 43
};
constexpr std::size_t kFieldBytes = 51;
enum : uint8_t { kNoFormat = 1, kNoData = 2, kOtherSize = 4, kReserved = 8 };

template <typename T>
T At(const unsigned char* bytes, std::size_t offset) {
    T value;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    unsigned char head[kFieldBytes] = {};
    std::memcpy(head, data, std::min(size, kFieldBytes));
    Fields f;
    std::memcpy(&f.format, head, sizeof f.format);
    f.flags = head[18];
    f.otherSize = At<uint32_t>(head, 19);
    f.signature = At<uint32_t>(head, 23);
    f.frames = At<uint32_t>(head, 27);
    f.window = At<uint32_t>(head, 31);
    f.minFreq = At<double>(head, 35);
    f.maxFreq = At<double>(head, 43);
    const std::vector<unsigned char> samples(data + std::min(size, kFieldBytes), data + size);

    const LUMET_WAVEFORMAT format = f.format;
    const bool withFormat = (f.flags & kNoFormat) == 0;
    const bool withData = (f.flags & kNoData) == 0;
    const bool exactSize = (f.flags & kOtherSize) == 0;
    const bool reserved = (f.flags & kReserved) != 0;
    const uint32_t otherSize = f.otherSize, signature = f.signature, frames = f.frames, window = f.window;
    const double lo = f.minFreq, hi = f.maxFreq;
    // A pointer that is never read when there are no samples.
    static const unsigned char kNoSamples = 0;
    const void* pData = withData ? (samples.empty() ? &kNoSamples : samples.data()) : nullptr;

    {
        LUMET_ANALYZE_PARAM param;
        std::memset(&param, 0, sizeof param);
        param.dwSize = exactSize ? sizeof param : otherSize;
        // The padding after the size is where the other record keeps its signature.
        if (offsetof(LUMET_ANALYZE_PARAM, pwfx) >= 8) std::memcpy(reinterpret_cast<unsigned char*>(&param) + 4, &signature, 4);
        param.pwfx = withFormat ? &format : nullptr;
        param.pData = pData;
        param.dwFrames = frames;
        param.dwReserved1 = reserved ? 1 : 0;
        lumet::Request request;
        const int rc = lumet::ParseRequest(&param, &request);
        if (rc == LUMET_OK) {
            FUZZ_CHECK(param.dwSize == sizeof param && signature != LUMET_PARAM_W_SIGNATURE && !reserved);
            CheckAccepted(request, format, frames, samples);
            FUZZ_CHECK(request.minFreq == 0.0 && request.window == lumet::Window::Hann);
        } else {
            CheckRefused(rc);
        }
    }
    {
        LUMET_ANALYZE_PARAM_W param;
        std::memset(&param, 0, sizeof param);
        param.dwSize = exactSize ? sizeof param : otherSize;
        param.dwSignature = signature;
        param.pwfx = withFormat ? &format : nullptr;
        param.pData = pData;
        param.dwFrames = frames;
        param.dwWindow = window;
        param.dMinFreq = lo;
        param.dMaxFreq = hi;
        lumet::Request request;
        const int rc = lumet::ParseRequest(&param, &request);
        if (rc == LUMET_OK) {
            FUZZ_CHECK(param.dwSize == sizeof param && signature == LUMET_PARAM_W_SIGNATURE);
            FUZZ_CHECK(window == LUMET_WINDOW_HANN || window == LUMET_WINDOW_RECTANGULAR);
            CheckAccepted(request, format, frames, samples);
            if (lo != 0.0 || hi != 0.0) FUZZ_CHECK(request.minFreq == lo && request.maxFreq == hi);
        } else {
            CheckRefused(rc);
        }
    }
    CheckRefused(lumet::ParseRequest(static_cast<const LUMET_ANALYZE_PARAM*>(nullptr), nullptr));
    return 0;
}
