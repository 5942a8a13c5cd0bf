#pragma once
// Shared vocabulary of the test code: status names in the log, verdict masks, small
// string helpers and random orientations.
#include "harness/contract.h"
#include "kavra/kavradefs.h"

constexpr HRESULT S_OK = 0;
constexpr HRESULT E_PENDING = static_cast<HRESULT>(0x8000000A);
constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004);

// Verdict mask bits a test collects.
constexpr DWORD kVerdictFailed = 0x1;
constexpr DWORD kVerdictPending = 0x4;

// The name of a status code, "An Unknown Error Code" when it has none.
const char* HResultName(HRESULT hr);
const char* MMResultName(DWORD code);

void Log_HR(DWORD level, const char* call, HRESULT hr);
// True when the call worked; a failing call is logged by name (Log_HR, level 1) and kept in *hr.
bool Succeeded(HRESULT* hr, HRESULT result, const char* call);
void Log_MMRESULT(DWORD level, const char* call, DWORD code);
void Log_TarnVector(DWORD level, const TARNVECTOR& vector);
void Log_KAVRA3DLAllParameters(DWORD level, const KAVRA3DLISTENER& listener);
// n empty lines at level 4.
void SKIP(int n);
// Copies at most size - 2 characters into a zero-filled destination.
void FillInString(char* destination, const char* source, std::size_t size);
DWORD GetReturnStatus(DWORD mask);
void ConvertToAnsi(char* destination, const wchar_t* source);
// A random unit front vector and a unit top vector perpendicular to it, from g_dwSeed.
void GetRandomOrientFrontTop(TARNVECTOR* front, TARNVECTOR* top);
