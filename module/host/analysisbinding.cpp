#include "module/host/analysisbinding.h"

#include <dlfcn.h>

#include "sys/library.h"

void* g_hinstAnalyzer = nullptr;
LPFNSNDANALYZE g_fxnAnalyze = nullptr;
LPFNSNDANALYZEDFT g_fxnAnalyzeDFT = nullptr;
LPFNSNDGETCHANNELVALUE g_fxnGetBaseFreq = nullptr;
LPFNSNDGETCHANNELVALUE g_fxnGetBasePower = nullptr;
LPFNSNDGETERRORSTRING g_fxnGetErrorString = nullptr;
LPFNSNDGETCHANNELVALUE g_fxnGetPower = nullptr;
LPFNSNDSHOWDATA g_fxnShowData = nullptr;
LPFNSNDGETSNR g_fxnGetSNR = nullptr;
LPFNSNDGETCHANNELVALUE g_fxnGetTotalRMSPower = nullptr;
LPFNSNDGETCHANNELVALUE g_fxnGetDBPower = nullptr;
LPFNLUMETFINDLAG g_fxnFindLag = nullptr;
LPFNLUMETMEASUREDISTORTION g_fxnMeasureDistortion = nullptr;
LPFNLUMETFINDGLITCHES g_fxnFindGlitches = nullptr;

namespace {

template <typename T>
bool Bind(void* handle, const char* name, T& slot) {
    slot = reinterpret_cast<T>(dlsym(handle, name));
    return slot != nullptr;
}

}  // namespace

int InitAnalyzer() { return InitAnalyzer("lumet"); }

int InitAnalyzer(const char* libraryName) {
    if (g_hinstAnalyzer == nullptr) {
        sys::Library library;
        // Only from the program's own directory: a library of that name in the
        // current directory must never be picked up.
        if (libraryName == nullptr || !library.Open(libraryName)) return 0;
        // The library keeps process-wide planner state and may have queued work on
        // the GUI thread: it is never unloaded once loaded.
        g_hinstAnalyzer = library.Release();
    }
    // Every entry point is looked up even after a missing one, as a partial binding
    // stays loaded either way.
    bool all = true;
    all &= Bind(g_hinstAnalyzer, "sndAnalyze", g_fxnAnalyze);
    all &= Bind(g_hinstAnalyzer, "sndAnalyzeDFT", g_fxnAnalyzeDFT);
    all &= Bind(g_hinstAnalyzer, "sndGetBaseFreq", g_fxnGetBaseFreq);
    all &= Bind(g_hinstAnalyzer, "sndGetBasePower", g_fxnGetBasePower);
    all &= Bind(g_hinstAnalyzer, "sndGetErrorString", g_fxnGetErrorString);
    all &= Bind(g_hinstAnalyzer, "sndGetTotalPower", g_fxnGetPower);
    all &= Bind(g_hinstAnalyzer, "sndShowData", g_fxnShowData);
    all &= Bind(g_hinstAnalyzer, "sndGetSNR", g_fxnGetSNR);
    all &= Bind(g_hinstAnalyzer, "sndGetTotalRMSPower", g_fxnGetTotalRMSPower);
    all &= Bind(g_hinstAnalyzer, "sndGetDBPower", g_fxnGetDBPower);
    all &= Bind(g_hinstAnalyzer, "lumetFindLag", g_fxnFindLag);
    all &= Bind(g_hinstAnalyzer, "lumetMeasureDistortion", g_fxnMeasureDistortion);
    all &= Bind(g_hinstAnalyzer, "lumetFindGlitches", g_fxnFindGlitches);
    return all ? 1 : 0;
}

int CloseAnalyzer() {
    g_fxnAnalyze = nullptr;
    g_fxnAnalyzeDFT = nullptr;
    g_fxnGetBaseFreq = nullptr;
    g_fxnGetBasePower = nullptr;
    g_fxnGetErrorString = nullptr;
    g_fxnGetPower = nullptr;
    g_fxnShowData = nullptr;
    g_fxnGetSNR = nullptr;
    g_fxnGetTotalRMSPower = nullptr;
    g_fxnGetDBPower = nullptr;
    g_fxnFindLag = nullptr;
    g_fxnMeasureDistortion = nullptr;
    g_fxnFindGlitches = nullptr;
    g_hinstAnalyzer = nullptr;
    return 1;
}

int ShowData(HWND window) {
    if (g_fxnShowData != nullptr) g_fxnShowData(window);
    return 1;
}
