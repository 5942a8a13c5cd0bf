#pragma once
// The analysis library's entry points, bound by name from liblumet.so beside the
// program, for the cable detection and the module's own judgements.
#include "lumet/lumet.h"
#include "sys/wintypes.h"

typedef int (*LPFNSNDANALYZE)(const LUMET_ANALYZE_PARAM*);
typedef int (*LPFNSNDANALYZEDFT)(const LUMET_ANALYZE_PARAM_W*);
typedef double (*LPFNSNDGETCHANNELVALUE)(CHANNEL);
typedef void (*LPFNSNDGETERRORSTRING)(int, char*, uint32_t);
typedef int (*LPFNSNDSHOWDATA)(void*);
typedef double (*LPFNSNDGETSNR)(SNR*);
typedef int (*LPFNLUMETFINDLAG)(const float*, uint32_t, const float*, uint32_t, LUMET_LAG*);
typedef int (*LPFNLUMETMEASUREDISTORTION)(const float*, uint32_t, uint32_t, double, LUMET_DISTORTION*);
typedef int (*LPFNLUMETFINDGLITCHES)(const float*, uint32_t, uint32_t, double, LUMET_GLITCHES*, LUMET_GLITCH*,
                                     uint32_t);

// Non-null while the library is bound.
extern void* g_hinstAnalyzer;
extern LPFNSNDANALYZE g_fxnAnalyze;
extern LPFNSNDANALYZEDFT g_fxnAnalyzeDFT;
extern LPFNSNDGETCHANNELVALUE g_fxnGetBaseFreq;
extern LPFNSNDGETCHANNELVALUE g_fxnGetBasePower;
extern LPFNSNDGETERRORSTRING g_fxnGetErrorString;
extern LPFNSNDGETCHANNELVALUE g_fxnGetPower;
extern LPFNSNDSHOWDATA g_fxnShowData;
extern LPFNSNDGETSNR g_fxnGetSNR;
extern LPFNSNDGETCHANNELVALUE g_fxnGetTotalRMSPower;
extern LPFNSNDGETCHANNELVALUE g_fxnGetDBPower;
// The measurements of the loopback quality cases.
extern LPFNLUMETFINDLAG g_fxnFindLag;
extern LPFNLUMETMEASUREDISTORTION g_fxnMeasureDistortion;
extern LPFNLUMETFINDGLITCHES g_fxnFindGlitches;

// 1 when the library and all thirteen entry points were found, else 0.
int InitAnalyzer();
int InitAnalyzer(const char* libraryName);
// Forgets the library; returns 1.
int CloseAnalyzer();
// Shows the last analysis with `window` as owner when the entry point is known; returns 1.
int ShowData(HWND window);
