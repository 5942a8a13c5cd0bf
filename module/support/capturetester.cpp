/*
 * Records a fixed number of seconds from the run's capture device and measures the recording with
 * analysis library entry points that Init binds. Init must run first, because it sets the
 * recording length and binds those entry points. Both measuring methods go through
 * RecordAndAnalyse. Each call creates a fresh capture object and buffer, records into a
 * zero-filled block, analyses a stretch past the start and releases the capture objects again. The
 * block and the analysed stretch stay in the object, so LastRecording can hand them to the
 * evidence writer after a failed check.
 */
#include "module/support/capturetester.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "module/host/devices.h"
#include "module/host/mixermap.h"
#include "module/support/formats.h"
#include "module/support/testsupport.h"
#include "module/support/wrappersetup.h"
#include "sys/clock.h"

namespace {

constexpr DWORD kPollMs = 1;  // between status reads: a spinning poll starves the device that records
constexpr HRESULT kOutOfMemory = static_cast<HRESULT>(0x8007000E);

}  // namespace

HRESULT CaptureInto(ItKavraCaptureBuffer* buffer, DWORD limitMs, BYTE* block, DWORD blockBytes) {
    HRESULT hr = buffer->Start(0);
    if (KAVRA_FAILED(hr)) return hr;
    const std::uint64_t started = sys::Clock::Milliseconds();
    for (;;) {
        DWORD status = 0;
        hr = buffer->GetStatus(&status);
        if (KAVRA_FAILED(hr)) return hr;
        if (status != KAVRACBSTATUS_CAPTURING) break;
        // Two clock readings are subtracted, and the limit stops the wait when a device never
        // reports the end of capture.
        if (sys::Clock::Milliseconds() - started > limitMs) break;
        sys::Clock::Sleep(kPollMs);
    }
    hr = buffer->Stop();
    if (KAVRA_FAILED(hr)) return hr;
    void* audio1 = nullptr;
    void* audio2 = nullptr;
    DWORD bytes1 = 0;
    DWORD bytes2 = 0;
    hr = buffer->Lock(0, 0, &audio1, &bytes1, &audio2, &bytes2, KAVRACBLOCK_ENTIREBUFFER);
    if (KAVRA_FAILED(hr)) return hr;
    // Never more than the block holds, whatever the regions say.
    const DWORD first = audio1 != nullptr ? std::min(bytes1, blockBytes) : 0;
    // blockBytes - first cannot wrap, because first is at most blockBytes.
    const DWORD second = audio2 != nullptr ? std::min(bytes2, blockBytes - first) : 0;
    if (first != 0) std::memcpy(block, audio1, first);
    if (second != 0) std::memcpy(block + first, audio2, second);
    // Unlock gets the region sizes Lock reported, not the amounts copied.
    return buffer->Unlock(audio1, bytes1, audio2, bytes2);
}

CTester::CTester() = default;

CTester::~CTester() {
    if (m_pCaptureBuffer != nullptr) m_pCaptureBuffer->Release();
    if (m_pCapture != nullptr) m_pCapture->Release();
}

HRESULT CTester::Init(DWORD seconds) {
    m_dwSeconds = seconds;
    // Opening is skipped when the library is already open, so Init can run more than once.
    if (!m_library.IsOpen() && !m_library.Open("lumet")) return E_FAIL;
    m_fxnAnalyze = reinterpret_cast<AnalyzeProc>(m_library.Symbol("sndAnalyze"));
    m_fxnGetSpectrum = reinterpret_cast<SpectrumProc>(m_library.Symbol("sndGetSpectrum"));
    m_fxnShowData = reinterpret_cast<ShowDataProc>(m_library.Symbol("sndShowData"));
    m_fxnGetTotalRMSPower = reinterpret_cast<ChannelProc>(m_library.Symbol("sndGetTotalRMSPower"));
    m_fxnGetBasePower = reinterpret_cast<ChannelProc>(m_library.Symbol("sndGetBasePower"));
    m_fxnGetBaseFreq = reinterpret_cast<ChannelProc>(m_library.Symbol("sndGetBaseFreq"));
    // The base-frequency entry point is left out of this check; without it GetAmptitude compares
    // against LUMET_NO_VALUE instead.
    if (m_fxnAnalyze == nullptr || m_fxnGetSpectrum == nullptr || m_fxnShowData == nullptr ||
        m_fxnGetTotalRMSPower == nullptr || m_fxnGetBasePower == nullptr)
        return E_FAIL;
    return S_OK;
}

HRESULT CTester::Capture() {
    return CaptureInto(m_pCaptureBuffer, m_dwSeconds * 1000, m_pData.get(), m_dwDataBytes);
}

HRESULT CTester::RecordAndAnalyse(const tWAVEFORMATEX* format, DWORD analysedFrames) {
    if (m_fxnAnalyze == nullptr || format == nullptr) return E_FAIL;
    HRESULT hr = CreateTKavraCaptureObject(g_lpKavraCGuid, &m_pCapture);
    // A failure here is only logged. It then flows through the steps below, each of which runs
    // only on success, down to the releases.
    if (KAVRA_FAILED(hr)) g_IShell->Log(1, "FAIL: CTester::Init KavraCaptureCreate");

    // This is reset before anything can fail, so after a failure LastRecording never hands out the
    // previous call's block.
    m_pData.reset();
    m_dwDataBytes = 0;
    m_dwAnalysedOffset = 0;
    m_dwAnalysedFrames = 0;
    m_format = *format;
    // The copy is used as plain PCM with no extra bytes, whatever cbSize the caller's format
    // carries.
    m_format.cbSize = 0;
    if (KAVRA_SUCCEEDED(hr)) {
        // The block is sized at two bytes per channel sample: 48000 Hz for 2 s in stereo gives
        // 96000 frames and 384000 bytes. 64-bit arithmetic keeps the product from wrapping before
        // the range check.
        const std::uint64_t frames = std::uint64_t{format->nSamplesPerSec} * m_dwSeconds;
        const std::uint64_t bytes = frames * format->nChannels * 2;
        m_dwFrames = static_cast<DWORD>(frames);
        // Zero-filled: whatever the driver leaves unwritten reads as silence, not as old memory.
        if (bytes == 0 || bytes > 0x7FFFFFFF) {
            hr = E_FAIL;
        } else {
            m_pData.reset(new (std::nothrow) BYTE[bytes]());
            if (m_pData == nullptr) hr = kOutOfMemory;
            else m_dwDataBytes = static_cast<DWORD>(bytes);
        }
    }
    if (KAVRA_SUCCEEDED(hr)) {
        KAVRACBUFFERDESC desc{};
        desc.dwSize = KAVRACBUFFERDESC_SIZE;
        desc.dwFlags = 0;
        desc.dwBufferBytes = m_dwDataBytes;
        desc.lpwfxFormat = &m_format;
        hr = m_pCapture->CreateCaptureBuffer(&desc, &m_pCaptureBuffer, nullptr);
        if (KAVRA_FAILED(hr)) Log_HR(1, "IKavraCapture::CreateCaptureBuffer", hr);
    }
    if (KAVRA_SUCCEEDED(hr)) {
        hr = Capture();
        if (KAVRA_FAILED(hr)) Log_HR(1, "CTester::Capture", hr);
    }
    if (KAVRA_SUCCEEDED(hr)) {
        // Past the recording's first moments; never beyond what it holds.
        const DWORD align = format->nBlockAlign;
        // The byte offset is the frame count rounded down to even. For 48000 Hz, 1 s, 16-bit
        // stereo, the offset is 48000 of 192000 bytes, and (192000 - 48000) / 4 = 36000 frames
        // remain, so kToneFrames fits.
        const DWORD offset = m_dwFrames & ~DWORD{1};
        const DWORD available = align == 0 || offset >= m_dwDataBytes ? 0 : (m_dwDataBytes - offset) / align;
        // An offset at or past the end of the data falls back to the start, and zero frames are
        // then analysed.
        m_dwAnalysedOffset = offset < m_dwDataBytes ? offset : 0;
        m_dwAnalysedFrames = std::min(analysedFrames, available);
        LUMET_ANALYZE_PARAM param{};
        param.dwSize = sizeof param;
        param.pwfx = reinterpret_cast<const LUMET_WAVEFORMAT*>(&m_format);
        param.pData = m_pData.get() + m_dwAnalysedOffset;
        param.dwFrames = m_dwAnalysedFrames;
        if (m_fxnAnalyze(&param) != LUMET_OK) hr = E_FAIL;
    }
    // The capture objects are released on every path, success or failure.
    if (m_pCaptureBuffer != nullptr) m_pCaptureBuffer->Release();
    m_pCaptureBuffer = nullptr;
    if (m_pCapture != nullptr) m_pCapture->Release();
    m_pCapture = nullptr;
    return hr;
}

HRESULT CTester::GetRMSPower(const tWAVEFORMATEX* format, double* left, double* right) {
    // A whole second: a noise's power over a few thousand frames depends on which
    // stretch of it the window catches.
    const DWORD frames = format != nullptr ? format->nSamplesPerSec : 0;
    HRESULT hr = RecordAndAnalyse(format, frames);
    if (KAVRA_FAILED(hr)) return hr;
    if (g_fShowSpectrum) m_fxnShowData(nullptr);
    if (format->nChannels == 1) {
        *left = m_fxnGetTotalRMSPower(CHANNEL_MONO);
        *right = -1.0;
    } else {
        *left = m_fxnGetTotalRMSPower(CHANNEL_LEFT);
        *right = m_fxnGetTotalRMSPower(CHANNEL_RIGHT);
    }
    return hr;
}

HRESULT CTester::GetAmptitude(const tWAVEFORMATEX* format, double expectedFrequency, double* left, double* right) {
    HRESULT hr = RecordAndAnalyse(format, kToneFrames);
    if (KAVRA_FAILED(hr)) return hr;
    const bool mono = format->nChannels == 1;
    const CHANNEL channels[2] = {mono ? CHANNEL_MONO : CHANNEL_LEFT, CHANNEL_RIGHT};
    for (int i = 0; i < (mono ? 1 : 2); ++i) {
        const double measured = m_fxnGetBaseFreq != nullptr ? m_fxnGetBaseFreq(channels[i]) : LUMET_NO_VALUE;
        // The drift is truncated: an expected 1000 Hz measured at 1010.9 gives drift 10, which
        // passes, while 1011.0 gives 11, which fails.
        const long drift = static_cast<long>(std::fabs(expectedFrequency - measured));
        if (drift > kAmplitudeFrequencyTolerance) {
            g_IShell->Log(1, "FAIL: signal is distorted, base frequency overdrift[%d], original frequency[%d]",
                          static_cast<int>(measured), static_cast<int>(expectedFrequency));
            // Evidence is written before returning, while the block still holds the failing
            // recording.
            KeepEvidence(m_szEvidenceName, LastRecording());
            return E_FAIL;
        }
    }
    if (g_fShowSpectrum) m_fxnShowData(nullptr);
    if (mono) {
        *left = m_fxnGetBasePower(CHANNEL_MONO);
        *right = -1.0;
    } else {
        *left = m_fxnGetBasePower(CHANNEL_LEFT);
        *right = m_fxnGetBasePower(CHANNEL_RIGHT);
    }
    return hr;
}

// The result points into this object's block and format. It stays valid only until the next
// recording resets the block, or until the object is destroyed.
JudgedRecording CTester::LastRecording() const {
    JudgedRecording r;
    r.format = &m_format;
    r.data = m_pData.get();
    r.bytes = m_dwDataBytes;
    r.analysedOffset = m_dwAnalysedOffset;
    r.analysedFrames = m_dwAnalysedFrames;
    return r;
}
