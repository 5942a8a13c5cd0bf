#pragma once
// Which mixer belongs to the selected playback and capture devices, and choosing
// devices by GUID.
#include "harness/contract.h"
#include "kavra/kavradefs.h"

constexpr UINT kNoMixer = 0xFFFFFFFF;

extern UINT g_uintPlaybackMixer;
extern UINT g_uintRecordMixer;
// Set when a mapping found no mixer; never cleared; keeps the cable wizard from running.
extern BOOL g_fNoMixer;
// "Show Spectrum for power tests"; not saved.
extern BOOL g_fShowSpectrum;

// which: 0 playback, 1 capture. 0, or E_FAIL when no mixer was found.
HRESULT MapKavraDeviceToMixerDevice(int which);

// The tests move to the selected entry of a side (its GUID, null for an empty
// table: the default device) and its mixer is mapped.
void SelectOutputDevice();
void SelectInputDevice();

// The first entry of each table with the given GUID becomes the selected one and
// its mixer is mapped; the GUID pointers the tests use are left alone.
void SelectDevicesByGuid(const GUID& playback, const GUID& capture);
