#pragma once
// Capability probes several test families share.
#include "harness/contract.h"
#include "tkavra/tkavra.h"

constexpr DWORD kMaxSecondaryBuffers = 15;

// How many secondary buffers of `flags` a mixing test creates (at most 15) and,
// for hardware buffers, how many are free.
HRESULT GetNumberOfSecondaryBuffers(ItKavra* device, DWORD* count, DWORD flags, DWORD* hardwareCount);
HRESULT GetNumberOfSecondaryBuffersCreateKavra(DWORD* count, DWORD flags, DWORD* hardwareCount);
// S_OK when a hardware buffer of the kind can be had, E_PENDING when not.
HRESULT IsHWBufferSupported(ItKavra* device, BOOL isStatic);
HRESULT IsHWBufferSupportedCreateKavra(BOOL isStatic);
// A count of hardware buffers gives up after this many while the device still takes
// more: no card has that many hardware voices, so a driver that never refuses one (or
// whose free count never drops) is caught before it exhausts memory or keeps an
// unattended run going without end.
constexpr DWORD kMaxCountedHardwareBuffers = 4096;

// How many buffers of `description` the device creates and plays at once; E_FAIL, with
// a FAIL line, when it still takes more after kMaxCountedHardwareBuffers.
HRESULT NumHWBuffers(ItKavra* device, const KAVRABUFFERDESC* description, DWORD* count);
// 0 when a 3D hardware buffer of the kind is free, else E_PENDING.
HRESULT Is3DHWBufferSupported(ItKavra* device, BOOL isStatic);
