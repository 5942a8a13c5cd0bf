// Entry points that measure float samples directly: a sine fit, distortion and noise,
// glitches, a lag search.
#include "lumet/lumet.h"
#include "lumet/src/boundary.h"
#include "lumet/src/distortion.h"
#include "lumet/src/glitches.h"
#include "lumet/src/errors.h"
#include "lumet/src/sinefit.h"
#include "lumet/src/xcorr.h"

#include <cmath>
#include <string>

namespace lumet {
namespace {

// Checked in this order, with each failure recorded through Fail and `what` naming the array, so
// the status description says which of two arrays was wrong.
int CheckSamples(const float* samples, uint32_t count, const char* what) {
    if (samples == nullptr) return Fail(LUMET_E_NULL_DATA, std::string(what) + " pointer is null");
    if (count == 0) return Fail(LUMET_E_NO_FRAMES, std::string(what) + " has no samples");
    if (count < LUMET_MIN_FRAMES)
        return Fail(LUMET_E_TOO_FEW_FRAMES, std::string(what) + " has " + std::to_string(count) + " samples");
    if (count > LUMET_MAX_FRAMES)
        return Fail(LUMET_E_TOO_MANY_FRAMES, std::string(what) + " has " + std::to_string(count) + " samples");
    return LUMET_OK;
}

// Samples are checked first, then the rate, then the frequency, and the first failure is the one
// returned. The frequency test is written negated so that a NaN frequency, for which both
// comparisons are false, fails too. The message's upper bound is rate / 2 in whole hertz (44101
// shows 22050), while the test itself uses 22050.5.
int CheckTone(const float* samples, uint32_t count, uint32_t rate, double approxFreq) {
    if (int rc = CheckSamples(samples, count, "the signal"); rc != LUMET_OK) return rc;
    if (rate < LUMET_MIN_RATE || rate > LUMET_MAX_RATE)
        return Fail(LUMET_E_RATE, "sample rate " + std::to_string(rate) + " Hz");
    // Strictly inside: at 0 and at rate/2 a sine has no phase to fit.
    if (!(approxFreq > 0 && approxFreq < 0.5 * rate))
        return Fail(LUMET_E_BAND, "frequency " + std::to_string(approxFreq) + " Hz is not inside 0 .. " +
                                      std::to_string(rate / 2) + " Hz");
    return LUMET_OK;
}

// The record's dwSize is not touched: callers set it themselves for a nested record.
void CopyFit(const SineFit& fit, LUMET_SINE_FIT* out) {
    out->dFrequency = fit.frequency;
    out->dAmplitude = fit.amplitude;
    out->dPhase = fit.phase;
    out->dOffset = fit.offset;
    out->dResidualRMS = fit.residualRms;
}

}  // namespace
}  // namespace lumet

extern "C" {

LUMET_API int lumetFitSine(const float* pSamples, uint32_t cSamples, uint32_t dwRate, double dApproxFreq,
                           LUMET_SINE_FIT* pFit) {
    return lumet::GuardStatus([&] {
        // A missing or wrongly sized output record is reported before the samples are looked at.
        // It is returned directly rather than through Fail, so no detail is recorded for it.
        if (pFit == nullptr || pFit->dwSize != sizeof(LUMET_SINE_FIT)) return LUMET_E_BUFFER;
        if (int rc = lumet::CheckTone(pSamples, cSamples, dwRate, dApproxFreq); rc != LUMET_OK) return rc;
        lumet::CopyFit(lumet::FitSine(pSamples, cSamples, dwRate, dApproxFreq), pFit);
        return LUMET_OK;
    });
}

LUMET_API int lumetMeasureDistortion(const float* pSamples, uint32_t cSamples, uint32_t dwRate, double dApproxFreq,
                                     LUMET_DISTORTION* pDistortion) {
    return lumet::GuardStatus([&] {
        if (pDistortion == nullptr || pDistortion->dwSize != sizeof(LUMET_DISTORTION)) return LUMET_E_BUFFER;
        if (int rc = lumet::CheckTone(pSamples, cSamples, dwRate, dApproxFreq); rc != LUMET_OK) return rc;
        const lumet::Distortion d = lumet::MeasureDistortion(pSamples, cSamples, dwRate, dApproxFreq);
        // CopyFit leaves dwSize alone, so the nested record's size is set here.
        pDistortion->fit.dwSize = sizeof(LUMET_SINE_FIT);
        lumet::CopyFit(d.fundamental, &pDistortion->fit);
        pDistortion->dwHarmonics = d.harmonics;
        pDistortion->dThdNoiseDb = d.thdPlusNoiseDb;
        pDistortion->dThdDb = d.thdDb;
        pDistortion->dSnrDb = d.snrDb;
        return LUMET_OK;
    });
}

LUMET_API int lumetFindGlitches(const float* pSamples, uint32_t cSamples, uint32_t dwRate, double dApproxFreq,
                                LUMET_GLITCHES* pReport, LUMET_GLITCH* pGlitches, uint32_t cGlitches) {
    return lumet::GuardStatus([&] {
        if (pReport == nullptr || pReport->dwSize != sizeof(LUMET_GLITCHES)) return LUMET_E_BUFFER;
        // A null glitch array with a count of 0 is allowed; the call then fills in only the
        // summary, including dwFound.
        if (pGlitches == nullptr && cGlitches != 0) return LUMET_E_BUFFER;
        if (int rc = lumet::CheckTone(pSamples, cSamples, dwRate, dApproxFreq); rc != LUMET_OK) return rc;
        const lumet::GlitchScan scan = lumet::FindGlitches(pSamples, cSamples, dwRate, dApproxFreq);
        pReport->fit.dwSize = sizeof(LUMET_SINE_FIT);
        lumet::CopyFit(scan.tone, &pReport->fit);
        // dwFound counts every glitch found, even those beyond cGlitches. The loop below copies at
        // most cGlitches, so a caller can compare the two numbers and call again with a larger
        // array.
        pReport->dwFound = static_cast<uint32_t>(scan.glitches.size());
        pReport->dThreshold = scan.threshold;
        pReport->llJudgedFrom = scan.judgedFrom;
        pReport->llLongestClean = scan.longestClean;
        for (std::size_t k = 0; k < scan.glitches.size() && k < cGlitches; ++k) {
            // Kinds reach the caller as the enum's numbers: 1 for a pop, 2 for a dropout, 3 for
            // frames.
            pGlitches[k].dwKind = static_cast<uint32_t>(scan.glitches[k].kind);
            pGlitches[k].llFrame = scan.glitches[k].frame;
            pGlitches[k].llFrames = scan.glitches[k].frames;
            pGlitches[k].dSize = scan.glitches[k].size;
        }
        return LUMET_OK;
    });
}

LUMET_API int lumetFindLag(const float* pReference, uint32_t cReference, const float* pRecording,
                           uint32_t cRecording, LUMET_LAG* pLag) {
    return lumet::GuardStatus([&] {
        if (pLag == nullptr || pLag->dwSize != sizeof(LUMET_LAG)) return LUMET_E_BUFFER;
        if (int rc = lumet::CheckSamples(pReference, cReference, "the reference"); rc != LUMET_OK) return rc;
        if (int rc = lumet::CheckSamples(pRecording, cRecording, "the recording"); rc != LUMET_OK) return rc;
        // The recording must be at least as long as the reference: 1000 reference samples against
        // 800 recorded samples fail here with LUMET_E_TOO_FEW_FRAMES.
        if (cRecording < cReference)
            return lumet::Fail(LUMET_E_TOO_FEW_FRAMES, "the recording has " + std::to_string(cRecording) +
                                                           " samples, fewer than the reference's " +
                                                           std::to_string(cReference));
        const lumet::LagEstimate lag = lumet::FindLag(pReference, cReference, pRecording, cRecording);
        pLag->lPolarity = lag.polarity;
        pLag->llLag = lag.lag;
        pLag->dLag = lag.fineLag;
        pLag->dConfidence = lag.confidence;
        return LUMET_OK;
    });
}

}  // extern "C"
