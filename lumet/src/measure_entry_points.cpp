// Entry points that measure float samples directly: a sine fit and a lag search.
#include "lumet/lumet.h"
#include "lumet/src/boundary.h"
#include "lumet/src/errors.h"
#include "lumet/src/sinefit.h"
#include "lumet/src/xcorr.h"

#include <cmath>
#include <string>

namespace lumet {
namespace {

int CheckSamples(const float* samples, uint32_t count, const char* what) {
    if (samples == nullptr) return Fail(LUMET_E_NULL_DATA, std::string(what) + " pointer is null");
    if (count == 0) return Fail(LUMET_E_NO_FRAMES, std::string(what) + " has no samples");
    if (count < LUMET_MIN_FRAMES)
        return Fail(LUMET_E_TOO_FEW_FRAMES, std::string(what) + " has " + std::to_string(count) + " samples");
    if (count > LUMET_MAX_FRAMES)
        return Fail(LUMET_E_TOO_MANY_FRAMES, std::string(what) + " has " + std::to_string(count) + " samples");
    return LUMET_OK;
}

}  // namespace
}  // namespace lumet

extern "C" {

LUMET_API int lumetFitSine(const float* pSamples, uint32_t cSamples, uint32_t dwRate, double dApproxFreq,
                           LUMET_SINE_FIT* pFit) {
    return lumet::GuardStatus([&] {
        using lumet::Fail;
        if (pFit == nullptr || pFit->dwSize != sizeof(LUMET_SINE_FIT)) return LUMET_E_BUFFER;
        if (int rc = lumet::CheckSamples(pSamples, cSamples, "the signal"); rc != LUMET_OK) return rc;
        if (dwRate < LUMET_MIN_RATE || dwRate > LUMET_MAX_RATE)
            return Fail(LUMET_E_RATE, "sample rate " + std::to_string(dwRate) + " Hz");
        // Strictly inside: at 0 and at rate/2 a sine has no phase to fit.
        if (!(dApproxFreq > 0 && dApproxFreq < 0.5 * dwRate))
            return Fail(LUMET_E_BAND, "frequency " + std::to_string(dApproxFreq) + " Hz is not inside 0 .. " +
                                          std::to_string(dwRate / 2) + " Hz");
        const lumet::SineFit fit = lumet::FitSine(pSamples, cSamples, dwRate, dApproxFreq);
        pFit->dFrequency = fit.frequency;
        pFit->dAmplitude = fit.amplitude;
        pFit->dPhase = fit.phase;
        pFit->dOffset = fit.offset;
        pFit->dResidualRMS = fit.residualRms;
        return LUMET_OK;
    });
}

LUMET_API int lumetFindLag(const float* pReference, uint32_t cReference, const float* pRecording,
                           uint32_t cRecording, LUMET_LAG* pLag) {
    return lumet::GuardStatus([&] {
        if (pLag == nullptr || pLag->dwSize != sizeof(LUMET_LAG)) return LUMET_E_BUFFER;
        if (int rc = lumet::CheckSamples(pReference, cReference, "the reference"); rc != LUMET_OK) return rc;
        if (int rc = lumet::CheckSamples(pRecording, cRecording, "the recording"); rc != LUMET_OK) return rc;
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
