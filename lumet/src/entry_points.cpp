// The entry points bound by name. They work on the calling thread's own context, so a
// thread's queries always answer about that thread's last analysis.
#include "lumet/lumet.h"
#include "lumet/src/boundary.h"
#include "lumet/src/context.h"
#include "lumet/src/display/environment.h"
#include "lumet/src/display/show_data.h"
#include "lumet/src/errors.h"

#include <algorithm>
#include <string>

namespace {

using lumet::ChannelReport;
using lumet::ThreadContext;

// Each single-value getter below calls this for its one field, so each getter asks the thread's
// context afresh.
ChannelReport Report(int channel) {
    ChannelReport report;
    ThreadContext().Report(channel, &report);  // failures leave the no-value report
    return report;
}

}  // namespace

extern "C" {

// sndAnalyze and sndAnalyzeDFT differ only in the request record they pass to the context's
// Analyze.
LUMET_API int sndAnalyze(const LUMET_ANALYZE_PARAM* pParam) {
    return lumet::GuardStatus([&] { return ThreadContext().Analyze(pParam); });
}

LUMET_API int sndAnalyzeDFT(const LUMET_ANALYZE_PARAM_W* pParam) {
    return lumet::GuardStatus([&] { return ThreadContext().Analyze(pParam); });
}

// The copy's result is ignored, so a buffer that is too small gets the cut text and the caller
// gets no sign of it. The thread's failure detail is added only when code is that thread's last
// recorded failure.
LUMET_API void sndGetErrorString(int code, char* pszText, uint32_t cchText) {
    lumet::GuardStatus([&] {
        lumet::CopyText(lumet::DescribeStatus(code), pszText, cchText);
        return LUMET_OK;
    });
}

LUMET_API double sndGetBaseFreq(CHANNEL channel) {
    return lumet::GuardValue(LUMET_NO_VALUE, [&] { return Report(channel).baseFreq; });
}

LUMET_API double sndGetBasePower(CHANNEL channel) {
    return lumet::GuardValue(LUMET_NO_VALUE, [&] { return Report(channel).basePower; });
}

LUMET_API double sndGetTotalPower(CHANNEL channel) {
    return lumet::GuardValue(LUMET_NO_VALUE, [&] { return Report(channel).totalPower; });
}

LUMET_API double sndGetTotalRMSPower(CHANNEL channel) {
    return lumet::GuardValue(LUMET_NO_VALUE, [&] { return Report(channel).rmsPower; });
}

// The dB getters pass LUMET_DB_NO_VALUE to GuardValue where the other getters pass LUMET_NO_VALUE.
LUMET_API double sndGetDBPower(CHANNEL channel) {
    return lumet::GuardValue(LUMET_DB_NO_VALUE, [&] { return Report(channel).dbPower; });
}

LUMET_API double sndGetSNR(SNR* pSNR) {
    return lumet::GuardValue(LUMET_DB_NO_VALUE, [&] {
        // A null or wrongly sized record is left untouched. Otherwise every field is written,
        // including the report's defaults when Report fails, and lStatus carries that failure.
        if (pSNR == nullptr || pSNR->dwSize != sizeof(SNR)) return LUMET_DB_NO_VALUE;
        ChannelReport report;
        pSNR->lStatus = ThreadContext().Report(pSNR->channel, &report);
        pSNR->dSignalPower = report.snrSignal;
        pSNR->dNoisePower = report.snrNoise;
        pSNR->dSNR = report.snr;
        return report.snr;
    });
}

LUMET_API int sndGetSpectrum(CHANNEL channel, float* pLevels, uint32_t cLevels, uint32_t* pcBins,
                             double* pBinWidth) {
    return lumet::GuardStatus(
        [&] { return ThreadContext().Spectrum(channel, pLevels, cLevels, pcBins, pBinWidth); });
}

// The window handle is not used.
LUMET_API int sndShowData(void* /*hwnd*/) {
    return lumet::GuardStatus([&] {
        lumet::Context& context = ThreadContext();
        lumet::SpectrumSnapshot snapshot;
        if (int rc = context.Snapshot(&snapshot); rc != LUMET_OK) return rc;
        std::string path;
        const int rc = lumet::ShowSpectrum(snapshot, &path);
        // A failed show clears the stored path, so sndGetShowDataPath does not then report a file
        // from an earlier call. A snapshot failure above returns before the path is touched.
        context.SetPicturePath(rc == LUMET_OK ? path : std::string());
        return rc;
    });
}

LUMET_API int sndSaveSpectrum(const char* pszPath) {
    return lumet::GuardStatus([&] {
        // Saving does not change the path that sndGetShowDataPath reports.
        if (pszPath == nullptr || pszPath[0] == '\0') return LUMET_E_BUFFER;
        lumet::SpectrumSnapshot snapshot;
        if (int rc = ThreadContext().Snapshot(&snapshot); rc != LUMET_OK) return rc;
        return lumet::SaveSpectrumPicture(snapshot, pszPath);
    });
}

LUMET_API int sndGetShowDataPath(char* pszPath, uint32_t cchPath) {
    return lumet::GuardStatus([&] {
        // A null or zero-sized buffer gives LUMET_E_BUFFER, and so does one too small for the
        // path, which still receives the cut, NUL-terminated text.
        return lumet::CopyText(ThreadContext().PicturePath(), pszPath, cchPath) ? LUMET_OK : LUMET_E_BUFFER;
    });
}

LUMET_API int sndSetLogDirectory(const char* pszDirectory) {
    // A null directory reaches SetLogDirectory as the empty string.
    return lumet::GuardStatus([&] { return lumet::SetLogDirectory(pszDirectory != nullptr ? pszDirectory : ""); });
}

}  // extern "C"
