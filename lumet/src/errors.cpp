/*
 * Maps status codes to fixed English texts, and keeps each thread's code and detail from its last
 * failure as recorded through Fail or SetFailureDetail. DescribeStatus joins the two. The detail
 * is added only when the code asked about is the one the thread recorded, so a description of any
 * other code does not pick up unrelated detail. CopyText hands the resulting strings to callers' C
 * buffers.
 */
#include "lumet/src/errors.h"

#include "lumet/lumet.h"

#include <cstring>
#include <utility>

namespace lumet {
namespace {

// This is also the marker that DescribeStatus compares against to spot an unknown code.
constexpr const char* kUnknownCode = "unknown analysis library status code";

struct FailureDetail {
    int code = LUMET_OK;
    std::string text;
};

// Because it is thread_local, each thread keeps its own last failure. It starts as LUMET_OK with
// no text, so nothing is added before a thread's first failure, and nothing in this file clears it
// afterwards.
FailureDetail& ThreadFailure() {
    thread_local FailureDetail detail;
    return detail;
}

}  // namespace

const char* StatusText(int code) {
    switch (code) {
    case LUMET_OK: return "success";
    case LUMET_E_NULL_REQUEST: return "no analysis request was given (null pointer)";
    case LUMET_E_REQUEST_SIZE: return "the request's size field does not match the request record";
    case LUMET_E_NULL_FORMAT: return "the request has no wave format (null pointer)";
    case LUMET_E_FORMAT_TAG: return "only PCM data (format tag 1) can be analysed";
    case LUMET_E_CHANNELS: return "only mono and stereo data can be analysed";
    case LUMET_E_BITS: return "only 8-bit unsigned and 16-bit signed samples can be analysed";
    case LUMET_E_RATE: return "the sample rate must lie between 100 and 100000 Hz";
    case LUMET_E_BLOCK_ALIGN: return "the format's block align is not channels x bytes per sample";
    case LUMET_E_AVG_BYTES: return "the format's bytes per second are not sample rate x block align";
    case LUMET_E_NULL_DATA: return "the request has no sample data (null pointer)";
    case LUMET_E_NO_FRAMES: return "the request asks for 0 frames";
    case LUMET_E_TOO_FEW_FRAMES: return "too few frames to analyse (at least 16 are needed)";
    case LUMET_E_TOO_MANY_FRAMES: return "too many frames to analyse (at most 2097152)";
    case LUMET_E_RESERVED: return "the request's reserved fields must be 0";
    case LUMET_E_WINDOW: return "the analysis window must be 0 (Hann) or 1 (rectangular)";
    case LUMET_E_BAND: return "the frequency search band is empty or outside 0 .. rate/2";
    case LUMET_E_NO_ANALYSIS: return "nothing has been analysed yet";
    case LUMET_E_CHANNEL: return "the channel must be 0 (mono), 1 (left), 2 (right) or 3 (both)";
    case LUMET_E_BUFFER: return "the output buffer is missing or too small";
    case LUMET_E_DIRECTORY: return "the log directory cannot be created or written";
    case LUMET_E_PICTURE: return "the spectrum picture could not be written";
    case LUMET_E_NO_MEMORY: return "out of memory";
    case LUMET_E_NULL_CONTEXT: return "no analysis context was given (null pointer)";
    case LUMET_E_INTERNAL: return "internal error in the analysis library";
    case LUMET_E_RECORD: return "the request is not the record this entry point takes";
    default: return kUnknownCode;
    }
}

void SetFailureDetail(int code, std::string detail) {
    FailureDetail& failure = ThreadFailure();
    failure.code = code;
    failure.text = std::move(detail);
}

int Fail(int code, std::string detail) {
    SetFailureDetail(code, std::move(detail));
    return code;
}

std::string DescribeStatus(int code) {
    std::string text = StatusText(code);
    const FailureDetail& failure = ThreadFailure();
    // The detail is added only for the code last recorded on this thread. A description of another
    // code never borrows it, and LUMET_OK never gets one.
    if (code != LUMET_OK && failure.code == code && !failure.text.empty()) {
        text += " (";
        text += failure.text;
        text += ")";
    }
    // An unknown code also gets its number: 9999 gives "unknown analysis library status code
    // 9999".
    if (std::strcmp(StatusText(code), kUnknownCode) == 0) {
        text += " ";
        text += std::to_string(code);
    }
    return text;
}

bool CopyText(const std::string& text, char* buffer, std::size_t capacity) {
    if (buffer == nullptr || capacity == 0) return false;
    // There is room for capacity - 1 characters plus the NUL. "abcdefghij" into 4 bytes writes
    // "abc" and returns false; into 11 bytes it writes all ten and returns true.
    std::size_t n = text.size() < capacity ? text.size() : capacity - 1;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return n == text.size();
}

}  // namespace lumet
