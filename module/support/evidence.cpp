/*
 * Keeps a failed recording on disk next to the log file, as a PCM wave file and a spectrum picture
 * of the analysed stretch, both under one unique stem. KeepEvidence finds the directory from the
 * log file's name and writes the wave file first. It then analyses the stretch again through the
 * analysis library, bound once for the whole program, and has the library save the spectrum. Each
 * failure is logged with its reason and returns false. A wave file written before a spectrum
 * failure is kept.
 */
#include "module/support/evidence.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include "lumet/lumet.h"
#include "sys/library.h"

namespace {

using AnalyzeProc = int (*)(const LUMET_ANALYZE_PARAM*);
using SaveSpectrumProc = int (*)(const char*);
using ErrorStringProc = void (*)(int, char*, uint32_t);

// The analysis library's entry points the spectrum picture needs, bound once. The
// library stays loaded: it is never unloaded once loaded.
struct SpectrumBinding {
    AnalyzeProc analyze = nullptr;
    SaveSpectrumProc saveSpectrum = nullptr;
    ErrorStringProc errorString = nullptr;
    std::string error;
};

const SpectrumBinding& Spectrum() {
    // The binding is built on first use by a function-local static, whose initialisation runs only
    // once even with concurrent callers. A failure is stored in `error`, so every later call
    // reports the same reason without retrying.
    static const SpectrumBinding binding = [] {
        SpectrumBinding b;
        sys::Library library;
        if (!library.Open("lumet")) {
            b.error = "the analysis library cannot be loaded: " + library.Error();
            return b;
        }
        b.analyze = reinterpret_cast<AnalyzeProc>(library.Symbol("sndAnalyze"));
        b.saveSpectrum = reinterpret_cast<SaveSpectrumProc>(library.Symbol("sndSaveSpectrum"));
        b.errorString = reinterpret_cast<ErrorStringProc>(library.Symbol("sndGetErrorString"));
        if (b.analyze == nullptr || b.saveSpectrum == nullptr || b.errorString == nullptr)
            b.error = "the analysis library cannot draw a spectrum picture";
        library.Release();
        return b;
    }();
    return binding;
}

void PutLE(std::vector<BYTE>* out, DWORD value, int bytes) {
    // Values are written little-endian, lowest byte first: 16 in 4 bytes gives 0x10, 0, 0, 0.
    for (int i = 0; i < bytes; ++i) out->push_back(static_cast<BYTE>((value >> (8 * i)) & 0xFF));
}

bool WriteAll(int fd, const BYTE* data, std::size_t bytes) {
    while (bytes > 0) {
        const ssize_t written = ::write(fd, data, bytes);
        // An interrupted write is retried. A write that returns zero counts as a failure, so the
        // loop cannot spin forever.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        bytes -= static_cast<std::size_t>(written);
    }
    return true;
}

// "loopback-20270101-120000-<pid>-<n>": unique within the program and across runs.
std::string EvidenceStem() {
    static std::atomic<unsigned> sequence{0};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    // The counter tells apart stems made by the same process within the same second, and the
    // process id tells apart concurrent runs.
    return "loopback-" + std::string(stamp) + "-" + std::to_string(::getpid()) + "-" + std::to_string(++sequence);
}

// The spectrum of the analysed stretch at `path`; false with *error set.
bool WriteSpectrum(const std::string& path, const JudgedRecording& r, std::string* error) {
    const SpectrumBinding& binding = Spectrum();
    if (!binding.error.empty()) {
        *error = binding.error;
        return false;
    }
    const DWORD align = r.format->nBlockAlign;
    // The check is done in 64 bits, so frames times block align cannot wrap. For example, an
    // offset of 48000 with 36000 frames of 4 bytes in a 192000-byte recording needs exactly the
    // 144000 bytes left.
    if (align == 0 || r.analysedOffset > r.bytes ||
        std::uint64_t{r.analysedFrames} * align > std::uint64_t{r.bytes} - r.analysedOffset) {
        *error = "the analysed stretch lies outside the recording";
        return false;
    }
    LUMET_ANALYZE_PARAM param{};
    param.dwSize = sizeof param;
    param.pwfx = reinterpret_cast<const LUMET_WAVEFORMAT*>(r.format);
    param.pData = r.data + r.analysedOffset;
    param.dwFrames = r.analysedFrames;
    int rc = binding.analyze(&param);
    // The spectrum is saved only after a successful analysis, and a failing code from either step
    // is turned into text.
    if (rc == LUMET_OK) rc = binding.saveSpectrum(path.c_str());
    if (rc == LUMET_OK) return true;
    char text[256] = {};
    binding.errorString(rc, text, sizeof text);
    *error = text;
    return false;
}

}  // namespace

std::string EvidenceDirectory() {
    if (g_IShell == nullptr) return {};
    char log[PATH_MAX];
    const UINT length = g_IShell->GetString(log, sizeof log, GS_LOGFILE);
    // A length that fills the buffer may mean the name was cut short, so no directory is taken
    // from it.
    if (length == 0 || length + 1 >= sizeof log) return {};  // no log file, or a name cut short
    const std::string path(log, length);
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";  // a log file named relative to the working directory
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool WriteWaveFile(const std::string& path, const tWAVEFORMATEX& format, const BYTE* data, DWORD bytes,
                   std::string* error) {
    // The size bound keeps 36 + bytes, the RIFF size field, within 32 bits.
    if (format.wFormatTag != WAVE_FORMAT_PCM || bytes > 0xFFFFFFFFu - 36 || (data == nullptr && bytes != 0)) {
        *error = "not a PCM recording";
        return false;
    }
    std::vector<BYTE> header;
    header.insert(header.end(), {'R', 'I', 'F', 'F'});
    // The header totals 44 bytes, and the RIFF size counts everything after its own field: 36
    // header bytes plus the data.
    PutLE(&header, 36 + bytes, 4);
    header.insert(header.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutLE(&header, 16, 4);
    PutLE(&header, format.wFormatTag, 2);
    PutLE(&header, format.nChannels, 2);
    PutLE(&header, format.nSamplesPerSec, 4);
    PutLE(&header, format.nAvgBytesPerSec, 4);
    PutLE(&header, format.nBlockAlign, 2);
    PutLE(&header, format.wBitsPerSample, 2);
    header.insert(header.end(), {'d', 'a', 't', 'a'});
    PutLE(&header, bytes, 4);

    // O_EXCL never overwrites an existing file, and O_NOFOLLOW refuses a symbolic link at the path
    // itself.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    const bool ok = WriteAll(fd, header.data(), header.size()) && WriteAll(fd, data, bytes);
    // errno is saved before close, which may overwrite it, so a write failure reports its own
    // reason.
    const int savedErrno = errno;
    const bool closed = ::close(fd) == 0;
    if (!ok || !closed) {
        *error = path + ": " + std::strerror(ok ? errno : savedErrno);
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

bool KeepEvidence(const char* what, const JudgedRecording& recording) {
    if (what == nullptr) what = "recording";
    if (recording.format == nullptr || recording.data == nullptr) {
        g_IShell->Log(1, "Evidence (%s) not kept: there is no recording", what);
        return false;
    }
    const std::string directory = EvidenceDirectory();
    if (directory.empty()) {
        g_IShell->Log(1, "Evidence (%s) not kept: the program runs without a log file", what);
        return false;
    }
    // The wave file and the picture share the stem, so the two files of one failure sort side by
    // side.
    const std::string stem = directory + "/" + EvidenceStem();
    const std::string wave = stem + ".wav";
    const std::string picture = stem + ".png";
    std::string error;
    // The whole recording is written, while the spectrum covers only the analysed stretch.
    if (!WriteWaveFile(wave, *recording.format, recording.data, recording.bytes, &error)) {
        g_IShell->Log(1, "Evidence (%s) not kept: %s", what, error.c_str());
        return false;
    }
    if (!WriteSpectrum(picture, recording, &error)) {
        g_IShell->Log(1, "Evidence (%s): recording %s, spectrum not written: %s", what, wave.c_str(), error.c_str());
        return false;
    }
    g_IShell->Log(1, "Evidence (%s): recording %s, spectrum %s", what, wave.c_str(), picture.c_str());
    return true;
}
