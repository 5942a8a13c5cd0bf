// Entry points on explicit contexts, for callers that keep several analyses apart or share
// one between threads.
#include "lumet/lumet.h"
#include "lumet/src/boundary.h"
#include "lumet/src/context.h"
#include "lumet/src/display/show_data.h"

#include <new>

// Exposes a Context to C callers through an opaque handle that wraps it: lumetCreateContext
// allocates one, the two analysis calls fill it, lumetGetResult, lumetGetSpectrum and
// lumetShowData read the analysis it holds, and lumetDestroyContext frees it. Every entry point
// except destroy runs its body through GuardStatus and returns a status code. A null handle gives
// LUMET_E_NULL_CONTEXT, and a null out-pointer to create gives LUMET_E_BUFFER. The Context guards
// itself, so these functions add no locking of their own.
struct LUMET_CONTEXT {
    lumet::Context context;
};

extern "C" {

LUMET_API int lumetCreateContext(LUMET_CONTEXT** ppContext) {
    return lumet::GuardStatus([&] {
        if (ppContext == nullptr) return LUMET_E_BUFFER;
        *ppContext = new (std::nothrow) LUMET_CONTEXT;
        // The nothrow form yields null instead of throwing when allocation fails, and that becomes
        // LUMET_E_NO_MEMORY.
        return *ppContext != nullptr ? LUMET_OK : LUMET_E_NO_MEMORY;
    });
}

// Deleting a null handle does nothing.
LUMET_API void lumetDestroyContext(LUMET_CONTEXT* pContext) { delete pContext; }

LUMET_API int lumetAnalyze(LUMET_CONTEXT* pContext, const LUMET_ANALYZE_PARAM* pParam) {
    return lumet::GuardStatus([&] {
        return pContext != nullptr ? pContext->context.Analyze(pParam) : LUMET_E_NULL_CONTEXT;
    });
}

// Same template Analyze as lumetAnalyze, instantiated for LUMET_ANALYZE_PARAM_W.
LUMET_API int lumetAnalyzeDFT(LUMET_CONTEXT* pContext, const LUMET_ANALYZE_PARAM_W* pParam) {
    return lumet::GuardStatus([&] {
        return pContext != nullptr ? pContext->context.Analyze(pParam) : LUMET_E_NULL_CONTEXT;
    });
}

LUMET_API int lumetGetResult(LUMET_CONTEXT* pContext, CHANNEL channel, LUMET_RESULT* pResult) {
    return lumet::GuardStatus([&] {
        if (pContext == nullptr) return LUMET_E_NULL_CONTEXT;
        // dwSize must equal this build's struct size exactly, so a caller built against another
        // layout gets LUMET_E_BUFFER before anything is written.
        if (pResult == nullptr || pResult->dwSize != sizeof(LUMET_RESULT)) return LUMET_E_BUFFER;
        lumet::ChannelReport report;
        const int rc = pContext->context.Report(channel, &report);
        // Fields are copied whatever Report returned. The report starts at the no-value defaults,
        // so the caller sees those for anything Report did not fill in.
        pResult->dBaseFreq = report.baseFreq;
        pResult->dTotalPower = report.totalPower;
        pResult->dRMSPower = report.rmsPower;
        pResult->dBasePower = report.basePower;
        pResult->dDBPower = report.dbPower;
        pResult->dSNR = report.snr;
        return rc;
    });
}

LUMET_API int lumetGetSpectrum(LUMET_CONTEXT* pContext, CHANNEL channel, float* pLevels, uint32_t cLevels,
                               uint32_t* pcBins, double* pBinWidth) {
    return lumet::GuardStatus([&] {
        if (pContext == nullptr) return LUMET_E_NULL_CONTEXT;
        return pContext->context.Spectrum(channel, pLevels, cLevels, pcBins, pBinWidth);
    });
}

LUMET_API int lumetShowData(LUMET_CONTEXT* pContext, void* /*hwnd*/, char* pszPath, uint32_t cchPath) {
    return lumet::GuardStatus([&] {
        if (pContext == nullptr) return LUMET_E_NULL_CONTEXT;
        lumet::SpectrumSnapshot snapshot;
        if (int rc = pContext->context.Snapshot(&snapshot); rc != LUMET_OK) return rc;
        std::string path;
        const int rc = lumet::ShowSpectrum(snapshot, &path);
        // When a window was used, ShowSpectrum returns an empty path, and any failure also stores
        // "". PicturePath therefore never names a picture from an earlier call.
        pContext->context.SetPicturePath(rc == LUMET_OK ? path : std::string());
        // A buffer that is too small turns a success into LUMET_E_BUFFER, although the picture has
        // already been written and its path stored in the context.
        if (rc == LUMET_OK && pszPath != nullptr && !lumet::CopyText(path, pszPath, cchPath)) return LUMET_E_BUFFER;
        return rc;
    });
}

}  // extern "C"
