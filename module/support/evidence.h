#pragma once
// What a failed loopback judgement leaves behind for the driver engineer: the
// recording that was judged, as a WAV file, and the spectrum of the stretch the
// analysis looked at, as a PNG, both beside the log file.
#include <string>

#include "harness/contract.h"
#include "kavra/kavradefs.h"

// A recording and the stretch of it that was analysed.
struct JudgedRecording {
    const tWAVEFORMATEX* format = nullptr;
    const BYTE* data = nullptr;
    DWORD bytes = 0;           // the whole recording
    DWORD analysedOffset = 0;  // bytes from the start of data
    DWORD analysedFrames = 0;
};

// Where evidence goes: the directory of the log file the harness writes (the
// "Log File" destination's, default or configured), "" when it writes none.
std::string EvidenceDirectory();

// Writes `bytes` of `data` as a PCM WAV file at `path`, never over an existing
// file. False with *error set when it cannot.
bool WriteWaveFile(const std::string& path, const tWAVEFORMATEX& format, const BYTE* data, DWORD bytes,
                   std::string* error);

// Writes the recording and its spectrum and logs, at level 1, one line naming both
// files: "Evidence (<what>): recording <wav>, spectrum <png>", or why they could not
// be kept. True when both files were written.
bool KeepEvidence(const char* what, const JudgedRecording& recording);
