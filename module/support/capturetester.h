#pragma once
// The capture tester of the power tests: records a number of seconds from the
// capture device of the run and measures the recording with the analysis library,
// which it loads itself.
#include <memory>

#include "harness/contract.h"
#include "kavra/kavradefs.h"
#include "lumet/lumet.h"
#include "module/support/evidence.h"
#include "sys/library.h"
#include "tkavra/tkavra.h"

// Hz the base frequency may lie from the expected one in GetAmptitude (after truncation).
constexpr long kAmplitudeFrequencyTolerance = 10;
// Frames analysed for the base-frequency power: a tone is steady over any stretch.
constexpr DWORD kToneFrames = 4096;

class CTester {
public:
    CTester();
    virtual ~CTester();
    CTester(const CTester&) = delete;
    CTester& operator=(const CTester&) = delete;

    // 0, or E_FAIL when the library or one of its entry points (the base frequency
    // query aside) cannot be had.
    HRESULT Init(DWORD seconds);
    // Records `seconds` in `format`; the RMS power per channel (right -1.0 for mono).
    HRESULT GetRMSPower(const tWAVEFORMATEX* format, double* left, double* right);
    // Records the same way; the base frequency must be within 10 Hz of
    // `expectedFrequency` on every channel, else E_FAIL; the power of the base
    // frequency per channel (right -1.0 for mono).
    HRESULT GetAmptitude(const tWAVEFORMATEX* format, double expectedFrequency, double* left, double* right);

    // The last recording and the stretch of it that was analysed.
    JudgedRecording LastRecording() const;
    // What evidence written by a failed frequency check calls the recording.
    void SetEvidenceName(const char* name) { m_szEvidenceName = name; }

private:
    using AnalyzeProc = int (*)(const LUMET_ANALYZE_PARAM*);
    using SpectrumProc = int (*)(CHANNEL, float*, uint32_t, uint32_t*, double*);
    using ShowDataProc = int (*)(void*);
    using ChannelProc = double (*)(CHANNEL);

    HRESULT Capture();
    // Creates the capture object and buffer, records and analyses `frames` frames;
    // the capture objects are released on return.
    HRESULT RecordAndAnalyse(const tWAVEFORMATEX* format, DWORD analysedFrames);

    std::unique_ptr<BYTE[]> m_pData;
    DWORD m_dwDataBytes = 0;
    DWORD m_dwFrames = 0;
    DWORD m_dwSeconds = 0;
    ItKavraCapture* m_pCapture = nullptr;
    ItKavraCaptureBuffer* m_pCaptureBuffer = nullptr;
    sys::Library m_library;
    AnalyzeProc m_fxnAnalyze = nullptr;
    SpectrumProc m_fxnGetSpectrum = nullptr;
    ShowDataProc m_fxnShowData = nullptr;
    ChannelProc m_fxnGetTotalRMSPower = nullptr;
    ChannelProc m_fxnGetBasePower = nullptr;
    ChannelProc m_fxnGetBaseFreq = nullptr;

    tWAVEFORMATEX m_format{};
    DWORD m_dwAnalysedOffset = 0;
    DWORD m_dwAnalysedFrames = 0;
    const char* m_szEvidenceName = "recording";
};

// One recording into `block`: starts the buffer once, reads its status 1 ms apart
// until it stops capturing, a read fails or `limitMs` of clock time have passed,
// stops it and copies the whole buffer (at most blockBytes) into the block. The
// status of the failing read, else that of the unlock.
HRESULT CaptureInto(ItKavraCaptureBuffer* buffer, DWORD limitMs, BYTE* block, DWORD blockBytes);
