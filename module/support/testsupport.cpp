/*
 * Status codes are turned into names and logged with their numbers through g_IShell, verdict masks
 * are reduced to one harness result, and random orientation pairs are drawn from the shared seed
 * g_dwSeed. Succeeded is the common gate: it stores each call's result in the caller's *hr and
 * logs only failures, so a chain of calls can stop at the first one that fails and still report
 * it. Each random draw advances g_dwSeed, so every vector depends on all draws made before it.
 */
#include "module/support/testsupport.h"

#include <cmath>
#include <cstddef>

#include "kavra/statusnames.h"
#include "module/support/random.h"

namespace {

constexpr const char* kMMResultNames[] = {
    "MMSYSERR_NOERROR",     "MMSYSERR_ERROR",        "MMSYSERR_BADDEVICEID", "MMSYSERR_NOTENABLED",
    "MMSYSERR_ALLOCATED",   "MMSYSERR_INVALHANDLE",  "MMSYSERR_NODRIVER",    "MMSYSERR_NOMEM",
    "MMSYSERR_NOTSUPPORTED", "MMSYS_BADERRNUM",      "MMSYSERR_INVALFLAG",   "MMSYSERR_INVALPARAM",
    "MMSYSERR_HANDLEBUSY",  "MMSYSERR_INVALIDALIAS", "MMSYSERR_BADDB",       "MMSYSERR_KEYNOTFOUND",
    "MMSYSERR_READERROR",   "MMSYSERR_WRITEERROR",   "MMSYSERR_DELETEERROR", "MMSYSERR_VALNOTFOUND",
    "MMSYSERR_NODRIVERCB",
};


// Zero only for the zero vector, so it serves as a cheap test before a division by the length.
float SumOfMagnitudes(const TARNVECTOR& v) { return std::fabs(v.x) + std::fabs(v.y) + std::fabs(v.z); }

void Normalise(TARNVECTOR& v) {
    float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    v.x /= length;
    v.y /= length;
    v.z /= length;
}

TARNVECTOR RandomVector() {
    TARNVECTOR v;
    // Each call reads the current seed and writes the next one back, so x, y and z come from three
    // successive seed states.
    v.x = GetRandomFloat(g_dwSeed, 1.0f, &g_dwSeed);
    v.y = GetRandomFloat(g_dwSeed, 1.0f, &g_dwSeed);
    v.z = GetRandomFloat(g_dwSeed, 1.0f, &g_dwSeed);
    return v;
}

}  // namespace

const char* HResultName(HRESULT hr) { return KavraStatusName(hr); }

const char* MMResultName(DWORD code) {
    // The table is indexed by the code itself, so 0 names MMSYSERR_NOERROR and 20 the last entry;
    // any code from 21 up gets kUnknownStatusName instead of reading past the table.
    return code < sizeof kMMResultNames / sizeof kMMResultNames[0] ? kMMResultNames[code] : kUnknownStatusName;
}

void Log_HR(DWORD level, const char* call, HRESULT hr) {
    g_IShell->Log(level, "%s returned %s (0x%08x)", call, HResultName(hr), static_cast<unsigned>(hr));
}

bool Succeeded(HRESULT* hr, HRESULT result, const char* call) {
    *hr = result;
    if (KAVRA_SUCCEEDED(result)) return true;
    Log_HR(1, call, result);
    return false;
}

void Log_MMRESULT(DWORD level, const char* call, DWORD code) {
    g_IShell->Log(level, "%s returned %s (%ldL)", call, MMResultName(code), static_cast<long>(code));
}

void Log_TarnVector(DWORD level, const TARNVECTOR& vector) {
    g_IShell->Log(level, "    %19.9f", static_cast<double>(vector.x));
    g_IShell->Log(level, "    %19.9f", static_cast<double>(vector.y));
    g_IShell->Log(level, "    %19.9f", static_cast<double>(vector.z));
}

void Log_KAVRA3DLAllParameters(DWORD level, const KAVRA3DLISTENER& listener) {
    g_IShell->Log(level, "  dwSize               = %lu", static_cast<unsigned long>(listener.dwSize));
    g_IShell->Log(level, "  vPosition:");
    Log_TarnVector(level, listener.vPosition);
    g_IShell->Log(level, "  vVelocity:");
    Log_TarnVector(level, listener.vVelocity);
    g_IShell->Log(level, "  vOrientFront:");
    Log_TarnVector(level, listener.vOrientFront);
    g_IShell->Log(level, "  vOrientTop:");
    Log_TarnVector(level, listener.vOrientTop);
    g_IShell->Log(level, "  flDistanceFactor     = %19.9f", static_cast<double>(listener.flDistanceFactor));
    g_IShell->Log(level, "  flRolloffFactor     = %19.9f", static_cast<double>(listener.flRolloffFactor));
    g_IShell->Log(level, "  flDopplerFactor      = %19.9f", static_cast<double>(listener.flDopplerFactor));
}

void SKIP(int n) {
    for (int i = 0; i < n; ++i) g_IShell->Log(4, "");
}

void FillInString(char* destination, const char* source, std::size_t size) {
    if (destination == nullptr || source == nullptr || size < 2) return;
    // Stops after size - 2 characters or at the source's terminator, whichever comes first; with
    // size 10 and "abcdefghij" it copies "abcdefgh". No terminator is written here: the
    // zero-filled destination supplies it.
    for (std::size_t i = 0; i < size - 2 && source[i] != '\0'; ++i) destination[i] = source[i];
}

DWORD GetReturnStatus(DWORD mask) {
    // Failure outranks pending: a mask of 0x5 gives TPR_FAIL, 0x4 gives TPR_PENDING, and a mask
    // with neither bit set gives TPR_PASS whatever other bits it holds.
    if (mask & kVerdictFailed) return TPR_FAIL;
    if (mask & kVerdictPending) return TPR_PENDING;
    return TPR_PASS;
}

void ConvertToAnsi(char* destination, const wchar_t* source) {
    std::size_t i = 0;
    // Each wide character keeps only its low byte, so 0x0141 becomes 0x41; the destination has to
    // hold the source's length plus the terminator.
    for (; source[i] != L'\0'; ++i) destination[i] = static_cast<char>(source[i] & 0xFF);
    destination[i] = '\0';
}

void GetRandomOrientFrontTop(TARNVECTOR* front, TARNVECTOR* top) {
    TARNVECTOR f, v, t;
    do {
        f = RandomVector();
        v = RandomVector();
        // t is the cross product f × v, perpendicular to both, so once normalised it is a top
        // vector for the front f.
        t.x = f.y * v.z - f.z * v.y;
        t.y = f.z * v.x - f.x * v.z;
        t.z = f.x * v.y - f.y * v.x;
    } while (SumOfMagnitudes(t) == 0.0f || SumOfMagnitudes(f) == 0.0f);
    Normalise(f);
    Normalise(t);
    *front = f;
    *top = t;
}
