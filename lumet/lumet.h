/*
 * lumet: signal analysis of recorded PCM data.
 *
 * The library is loaded at run time and its entry points are bound by name. Every entry
 * point is safe to call from any thread; none throws.
 *
 * Two ways to use it:
 *  - the snd... entry points keep the last successful analysis per calling thread: what
 *    one thread analysed never changes what another thread's queries answer;
 *  - the lumet... entry points work on an explicit context (LUMET_CONTEXT) that may be
 *    shared between threads; the library serialises calls on one context.
 *
 * Analysis
 *  Each channel has its DC offset removed, is multiplied by a periodic Hann window
 *  w[n] = 0.5 - 0.5 cos(2 pi n / N) over the N analysed frames (sndAnalyzeDFT can choose a
 *  rectangular window instead) and transformed with a real FFT of length N. The base
 *  frequency is the strongest spectral peak above the DC lobe (bins 2 .. N/2-1), refined
 *  between bins from the ratio of the peak to its larger neighbour, which is exact for a
 *  pure tone under either window.
 *
 * Scales (all values are doubles)
 *  - Samples are in 16-bit units: 16-bit data as is, 8-bit data as (sample - 128) * 256.
 *  - Total power: mean square of the channel after its DC offset is removed (AC power),
 *    in 16-bit units squared. Digital silence is 0; a sine of amplitude A has A*A/2; a
 *    full-scale sine has 32767*32767/2 = 536837144.5.
 *  - RMS power: square root of the total power (an amplitude in 16-bit units).
 *  - Base power: the power of the base-frequency component alone, A*A/2 for its
 *    amplitude A, on the scale of the total power. For a pure tone it equals the total
 *    power up to the part of a period cut off at the ends (at most 1 / (2 pi f T) of it
 *    for T seconds at f Hz), which sways the plain mean square but not this estimate.
 *  - Level in dB: 10 log10(total power / 536837144.5), so a full-scale sine is 0 dB and a
 *    sine of half the amplitude is -6.02 dB. Silence reads LUMET_DB_SILENCE (-200), never
 *    minus infinity; a full-scale square wave reads +3 dB.
 *  - SNR: 10 log10(base power / rest) in dB, the rest being everything else (noise and
 *    distortion together) as the spectrum shows it outside the base component's lobe,
 *    with the noise under the lobe counted at the density beside it. Under the Hann window
 *    it reads tones up to about 90 dB above the rest. Clamped to -200 .. +200 dB.
 *  - Spectrum levels: per FFT bin, 20 log10(2 |X[k]| / (sum of window * 32767)), so a
 *    full-scale sine that falls on a bin reads 0 dB there; floor LUMET_DB_SILENCE.
 *
 * Channels (CHANNEL)
 *  Mono data: every selector means the one channel. Stereo data: 1 left, 2 right; 0 and 3
 *  both channels together: their powers averaged, the base frequency taken from the
 *  averaged power spectrum.
 *
 * Queries that return a double answer LUMET_NO_VALUE (-1) for frequencies and powers and
 * LUMET_DB_NO_VALUE (-1000) for decibel values when nothing has been analysed or the
 * channel selector is not 0..3.
 */
#ifndef LUMET_LUMET_H
#define LUMET_LUMET_H

#include <stdint.h>

#if defined(__GNUC__)
#define LUMET_API __attribute__((visibility("default")))
#else
#define LUMET_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes: LUMET_OK means success; every failure is negative. */
#define LUMET_OK 1
#define LUMET_E_NULL_REQUEST (-1)    /* the request pointer is null */
#define LUMET_E_REQUEST_SIZE (-2)    /* the request's size field is not sizeof the record */
#define LUMET_E_NULL_FORMAT (-3)     /* the wave format pointer is null */
#define LUMET_E_FORMAT_TAG (-4)      /* not PCM (format tag 1) */
#define LUMET_E_CHANNELS (-5)        /* not 1 or 2 channels */
#define LUMET_E_BITS (-6)            /* not 8 or 16 bits per sample */
#define LUMET_E_RATE (-7)            /* sample rate outside LUMET_MIN_RATE..LUMET_MAX_RATE */
#define LUMET_E_BLOCK_ALIGN (-8)     /* block align is not channels * bytes per sample */
#define LUMET_E_AVG_BYTES (-9)       /* bytes per second is not rate * block align */
#define LUMET_E_NULL_DATA (-10)      /* the data pointer is null */
#define LUMET_E_NO_FRAMES (-11)      /* the frame count is 0 */
#define LUMET_E_TOO_FEW_FRAMES (-12) /* fewer than LUMET_MIN_FRAMES frames */
#define LUMET_E_TOO_MANY_FRAMES (-13) /* more than LUMET_MAX_FRAMES frames */
#define LUMET_E_RESERVED (-14)       /* a reserved field is not 0 */
#define LUMET_E_WINDOW (-15)         /* unknown window */
#define LUMET_E_BAND (-16)           /* search band empty or outside 0..rate/2 */
#define LUMET_E_NO_ANALYSIS (-17)    /* nothing has been analysed yet */
#define LUMET_E_CHANNEL (-18)        /* channel selector not 0..3 */
#define LUMET_E_BUFFER (-19)         /* output pointer null or buffer too small */
#define LUMET_E_DIRECTORY (-20)      /* the log directory cannot be created or written */
#define LUMET_E_PICTURE (-21)        /* the spectrum picture could not be written */
#define LUMET_E_NO_MEMORY (-22)
#define LUMET_E_NULL_CONTEXT (-23)
#define LUMET_E_INTERNAL (-24)
#define LUMET_E_RECORD (-25)         /* the other request record was given (see dwSignature) */

#define LUMET_MIN_RATE 100u
#define LUMET_MAX_RATE 100000u
#define LUMET_MIN_FRAMES 16u
#define LUMET_MAX_FRAMES 2097152u /* 2^21: about 21 s at the highest rate */

#define LUMET_NO_VALUE (-1.0)
#define LUMET_DB_NO_VALUE (-1000.0)
#define LUMET_DB_SILENCE (-200.0)

/* An int either way; in C++ with a fixed underlying type, so that a selector outside 0..3
 * is a value the library can refuse rather than undefined behaviour. */
#ifdef __cplusplus
typedef enum CHANNEL : int {
#else
typedef enum CHANNEL {
#endif
    CHANNEL_MONO = 0,
    CHANNEL_LEFT = 1,
    CHANNEL_RIGHT = 2,
    CHANNEL_STEREO = 3
} CHANNEL;

#define LUMET_WAVE_FORMAT_PCM 1u

/* The 18-byte packed wave format record the callers already hold. */
#pragma pack(push, 1)
typedef struct LUMET_WAVEFORMAT {
    uint16_t wFormatTag;      /* LUMET_WAVE_FORMAT_PCM */
    uint16_t nChannels;       /* 1 or 2 */
    uint32_t nSamplesPerSec;  /* LUMET_MIN_RATE .. LUMET_MAX_RATE */
    uint32_t nAvgBytesPerSec; /* nSamplesPerSec * nBlockAlign */
    uint16_t nBlockAlign;     /* nChannels * wBitsPerSample / 8 */
    uint16_t wBitsPerSample;  /* 8 (unsigned, silence 128) or 16 (signed little-endian) */
    uint16_t cbSize;          /* ignored for PCM */
} LUMET_WAVEFORMAT;
#pragma pack(pop)

/* Analysis request. Pointer fields are pointer-sized, so dwSize is 48 on 64-bit systems:
 * always set it to sizeof(LUMET_ANALYZE_PARAM). */
typedef struct LUMET_ANALYZE_PARAM {
    uint32_t dwSize;
    const LUMET_WAVEFORMAT* pwfx; /* format of the data */
    const void* pData;            /* first sample frame to analyse; dwFrames frames follow */
    uint32_t dwFrames;            /* LUMET_MIN_FRAMES .. LUMET_MAX_FRAMES */
    uintptr_t dwReserved1;        /* 0 */
    uintptr_t dwReserved2;        /* 0 */
} LUMET_ANALYZE_PARAM;

/* Marks a LUMET_ANALYZE_PARAM_W, so neither entry point takes the other's record for its
 * own ("LMTW"; where LUMET_ANALYZE_PARAM has padding, which zero-initialisation clears). */
#define LUMET_PARAM_W_SIGNATURE 0x57544D4Cu

#define LUMET_WINDOW_HANN 0u
#define LUMET_WINDOW_RECTANGULAR 1u /* for data that holds whole periods of the tone */

/* Analysis request with a window choice and a band for the base-frequency search. */
typedef struct LUMET_ANALYZE_PARAM_W {
    uint32_t dwSize;      /* sizeof(LUMET_ANALYZE_PARAM_W) */
    uint32_t dwSignature; /* LUMET_PARAM_W_SIGNATURE; both records are 48 bytes on 64-bit systems */
    const LUMET_WAVEFORMAT* pwfx;
    const void* pData;
    uint32_t dwFrames;
    uint32_t dwWindow; /* LUMET_WINDOW_... */
    double dMinFreq;   /* base frequency search band in Hz; both 0 = whole spectrum */
    double dMaxFreq;
} LUMET_ANALYZE_PARAM_W;

/* sndGetSNR record: set dwSize and channel; the rest is filled in. */
typedef struct SNR {
    uint32_t dwSize;     /* sizeof(SNR) */
    int32_t channel;     /* CHANNEL */
    int32_t lStatus;     /* out: LUMET_OK or an error code */
    double dSignalPower; /* out: power of the base component */
    double dNoisePower;  /* out: power of everything else */
    double dSNR;         /* out: dB, as returned */
} SNR;

/* Everything known about one channel of an analysis. */
typedef struct LUMET_RESULT {
    uint32_t dwSize; /* sizeof(LUMET_RESULT) */
    double dBaseFreq;
    double dTotalPower;
    double dRMSPower;
    double dBasePower;
    double dDBPower;
    double dSNR;
} LUMET_RESULT;

/* ---- Entry points bound by name; the last analysis is per calling thread ---- */

/* Analyses the request. LUMET_OK, or an error code (the previous analysis stays). */
LUMET_API int sndAnalyze(const LUMET_ANALYZE_PARAM* pParam);
LUMET_API int sndAnalyzeDFT(const LUMET_ANALYZE_PARAM_W* pParam);

/* Writes a NUL-terminated text for a status code, cut to cchText bytes. When the code is
 * the calling thread's most recent failure, the text also names the offending value. */
LUMET_API void sndGetErrorString(int code, char* pszText, uint32_t cchText);

LUMET_API double sndGetBaseFreq(CHANNEL channel);      /* Hz */
LUMET_API double sndGetBasePower(CHANNEL channel);     /* 16-bit units squared */
LUMET_API double sndGetTotalPower(CHANNEL channel);    /* 16-bit units squared */
LUMET_API double sndGetTotalRMSPower(CHANNEL channel); /* 16-bit units */
LUMET_API double sndGetDBPower(CHANNEL channel);       /* dB re full-scale sine */

/* Fills the record for pSNR->channel and returns the SNR in dB, or LUMET_DB_NO_VALUE. */
LUMET_API double sndGetSNR(SNR* pSNR);

/* Copies the spectrum levels (dB, see Scales) of a channel, bins 0 .. N/2. *pcBins gets the
 * bin count; pLevels may be null to ask for it only. pBinWidth (Hz, may be null). */
LUMET_API int sndGetSpectrum(CHANNEL channel, float* pLevels, uint32_t cLevels,
                             uint32_t* pcBins, double* pBinWidth);

/* Shows the last analysis: magnitude in dB over a logarithmic frequency axis with the base
 * frequency marked. With a display and a running Qt application it opens or refreshes a
 * non-modal window (on the application's GUI thread; hwnd is not dereferenced). In a
 * headless session (QT_QPA_PLATFORM offscreen or minimal, or neither DISPLAY nor
 * WAYLAND_DISPLAY set) or without a Qt application it writes a PNG file into the log
 * directory instead; sndGetShowDataPath then gives its path. Logs nothing itself. */
LUMET_API int sndShowData(void* hwnd);

/* Writes the calling thread's last analysis, drawn as sndShowData draws it, as a PNG file
 * at pszPath, whether or not there is a display. LUMET_E_BUFFER for a null or empty path,
 * LUMET_E_PICTURE when the file cannot be written. */
LUMET_API int sndSaveSpectrum(const char* pszPath);

/* Path of the picture the calling thread's last sndShowData wrote; "" after a window was
 * shown or before any picture. LUMET_E_BUFFER when the buffer is null or too small. */
LUMET_API int sndGetShowDataPath(char* pszPath, uint32_t cchPath);

/* Sets the directory spectrum pictures go into, for the whole process; created when
 * missing. Null or "" restores the default: the program's directory when writable, else
 * $XDG_STATE_HOME/sorrel, else ~/.local/state/sorrel. */
LUMET_API int sndSetLogDirectory(const char* pszDirectory);

/* ---- Explicit contexts ---- */

typedef struct LUMET_CONTEXT LUMET_CONTEXT;

LUMET_API int lumetCreateContext(LUMET_CONTEXT** ppContext);
LUMET_API void lumetDestroyContext(LUMET_CONTEXT* pContext); /* null is ignored */
LUMET_API int lumetAnalyze(LUMET_CONTEXT* pContext, const LUMET_ANALYZE_PARAM* pParam);
LUMET_API int lumetAnalyzeDFT(LUMET_CONTEXT* pContext, const LUMET_ANALYZE_PARAM_W* pParam);
/* Fills *pResult (dwSize set by the caller) for one channel. */
LUMET_API int lumetGetResult(LUMET_CONTEXT* pContext, CHANNEL channel, LUMET_RESULT* pResult);
LUMET_API int lumetGetSpectrum(LUMET_CONTEXT* pContext, CHANNEL channel, float* pLevels,
                               uint32_t cLevels, uint32_t* pcBins, double* pBinWidth);
/* As sndShowData; the picture's path ("" for a window) goes to pszPath when given. */
LUMET_API int lumetShowData(LUMET_CONTEXT* pContext, void* hwnd, char* pszPath, uint32_t cchPath);

/* ---- Measurements on float samples (mono, in any unit; results in the same unit) ----
 * Failures reuse the codes above: LUMET_E_NULL_DATA for a null sample pointer,
 * LUMET_E_NO_FRAMES / LUMET_E_TOO_FEW_FRAMES / LUMET_E_TOO_MANY_FRAMES for a length of 0,
 * under LUMET_MIN_FRAMES or over LUMET_MAX_FRAMES, LUMET_E_RATE, LUMET_E_BAND for a
 * frequency not inside 0 .. rate/2, LUMET_E_BUFFER for a null result or a wrong dwSize.
 * sndGetErrorString names the offending value. */

/* A sine fitted by least squares: x[n] ~ dAmplitude sin(2 pi dFrequency n / rate + dPhase)
 * + dOffset. */
typedef struct LUMET_SINE_FIT {
    uint32_t dwSize;     /* sizeof(LUMET_SINE_FIT) */
    double dFrequency;   /* out: Hz */
    double dAmplitude;   /* out: >= 0 */
    double dPhase;       /* out: radians at sample 0, -pi .. pi */
    double dOffset;      /* out: DC offset */
    double dResidualRMS; /* out: RMS of what the sine and offset leave */
} LUMET_SINE_FIT;

/* Fits a sine near dApproxFreq Hz: the amplitude, phase and offset at that frequency, then
 * the frequency refined with them. dApproxFreq should be within about one bin
 * (rate / cSamples) of the tone; farther off the fit may settle on a wrong frequency. */
LUMET_API int lumetFitSine(const float* pSamples, uint32_t cSamples, uint32_t dwRate, double dApproxFreq,
                           LUMET_SINE_FIT* pFit);

/* Where a reference signal lies in a recording: recording[n + dLag] ~ gain * reference[n]. */
typedef struct LUMET_LAG {
    uint32_t dwSize;    /* sizeof(LUMET_LAG) */
    int32_t lPolarity;  /* out: 1, or -1 when the recording holds the reference inverted */
    int64_t llLag;      /* out: frames, 0 .. cRecording - cReference, at the peak */
    double dLag;        /* out: frames, between samples from a parabola through the peak */
    double dConfidence; /* out: |normalised correlation| at the peak, 0 .. 1 (1: exact copy) */
} LUMET_LAG;

/* Finds the lag at which the reference best matches the recording, by the correlation
 * normalised by the energies of the reference and of the recording under it. A silent
 * reference or recording gives lag 0 with confidence 0. LUMET_E_TOO_FEW_FRAMES when the
 * recording is shorter than the reference. */
LUMET_API int lumetFindLag(const float* pReference, uint32_t cReference, const float* pRecording,
                           uint32_t cRecording, LUMET_LAG* pLag);

/* Distortion and noise of a tone: the tone fitted as lumetFitSine does, then its harmonics
 * (2nd to 10th, those below rate / 2) at exact multiples of its frequency. */
typedef struct LUMET_DISTORTION {
    uint32_t dwSize;       /* sizeof(LUMET_DISTORTION) */
    LUMET_SINE_FIT fit;    /* out: the tone (fit.dwSize is set) */
    uint32_t dwHarmonics;  /* out: harmonics fitted */
    double dThdNoiseDb;    /* out: THD+N, all but the tone and the offset against the tone (RMS), dB */
    double dThdDb;         /* out: the harmonics' power against the tone's, dB */
    double dSnrDb;         /* out: the tone against what the tone, its harmonics and the offset leave, dB */
} LUMET_DISTORTION;

/* Same arguments and statuses as lumetFitSine. A record with no tone at all gives 0 dB. */
LUMET_API int lumetMeasureDistortion(const float* pSamples, uint32_t cSamples, uint32_t dwRate, double dApproxFreq,
                                     LUMET_DISTORTION* pDistortion);

/* Glitches in a tone: each sample is predicted from the tone as the last clean 10 ms had
 * it; one off by more than dThreshold starts a glitch, and the first clean 10 ms after it
 * say which kind. */
#define LUMET_GLITCH_POP 1     /* the tone goes on in phase after at most 3 samples off */
#define LUMET_GLITCH_DROPOUT 2 /* the tone goes on in phase after more samples off */
#define LUMET_GLITCH_FRAMES 3  /* the tone goes on shifted by whole frames (dropped or added) */

typedef struct LUMET_GLITCH {
    uint32_t dwKind;  /* LUMET_GLITCH_... */
    int64_t llFrame;  /* where it starts; for FRAMES, where the shifted tone takes over */
    int64_t llFrames; /* FRAMES: frames dropped (> 0) or added (< 0), within half a period of
                         the tone; else samples from the first to the last one off */
    double dSize;     /* the largest departure from the tone before it, in its amplitude */
} LUMET_GLITCH;

typedef struct LUMET_GLITCHES {
    uint32_t dwSize;        /* sizeof(LUMET_GLITCHES) */
    LUMET_SINE_FIT fit;     /* out: the tone locked onto (from the first 100 ms); amplitude 0:
                               no tone, nothing judged (fit.dwSize is set) */
    uint32_t dwFound;       /* out: glitches found, however many fit in the array */
    double dThreshold;      /* out: the departure that starts a glitch: 12 times the noise's
                               RMS, at least a thousandth of the tone's amplitude */
    int64_t llJudgedFrom;   /* out: the first frame of the first clean 10 ms (sound before it,
                               such as the tone arriving, is not judged) */
    int64_t llLongestClean; /* out: frames in the longest stretch without a glitch */
} LUMET_GLITCHES;

/* Same arguments and statuses as lumetFitSine, with room for cGlitches glitches in
 * pGlitches (null when cGlitches is 0); the first ones found are stored. */
LUMET_API int lumetFindGlitches(const float* pSamples, uint32_t cSamples, uint32_t dwRate, double dApproxFreq,
                                LUMET_GLITCHES* pReport, LUMET_GLITCH* pGlitches, uint32_t cGlitches);

#ifdef __cplusplus
}
#endif

#endif
