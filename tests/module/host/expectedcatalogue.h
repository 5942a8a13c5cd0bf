/*
 * Holds the catalogue as constant data, derives its row count from the array's size, and finds a
 * row's parent by scanning upwards. Each row has a level from 0 to 3. Levels 0 to 2 are group
 * rows, each with an empty ID, a zero flag word and no function. Every level-3 row is a test case
 * with an ID and a function. Rows come in tree order, so a row's parent is the nearest earlier row
 * one level up, which ExpectedParent relies on. The rows name the test functions of the family
 * headers included here, so those headers must declare each of them.
 */
#pragma once
// The catalogue as it must be, written out row by row independently of the
// module's own table: depth, ID, name (without its leading spaces), flag word and
// test function. The catalogue and start-up tests compare against it.
#include "harness/contract.h"
#include "module/families/buffer3d.h"
#include "module/families/capabilities.h"
#include "module/families/capture.h"
#include "module/families/cursors.h"
#include "module/families/duplicates.h"
#include "module/families/listener.h"
#include "module/families/loopbackquality.h"
#include "module/families/mixing.h"
#include "module/families/notify.h"
#include "module/families/playcontrol.h"
#include "module/families/power.h"
#include "module/families/primary.h"
#include "module/families/streaming.h"
#include "module/families/voices.h"

// One expected row, laid out the way the catalogue test reads it. depth matches the count of
// leading spaces in the module's name, and name is compared without them. test is compared as a
// pointer, so it must be the very function the module's row holds.
struct ExpectedRow {
    // Level in the tree: 0 for a root, 1 for Automatic Tests or Manual Tests, 2 for a group and 3
    // for a test case.
    int depth;
    // Empty on every group row. On a case it is a string such as "15.1" or "201.1", not always a
    // whole number. The catalogue test requires each one to be unique across all three roots.
    const char* id;
    // Names repeat in different groups, for example "3D Buffer Position" at IDs 42 and 103 and
    // "Duplicate buffer and play" at 22 and 30. Only the full path or the ID tells such rows
    // apart.
    const char* name;
    // Zero on every group row. On the case rows shown, 0x00200000 is set under the first root,
    // 0x00400000 under the second, and both under the third. The low bit is set only on the cases
    // under Manual Tests.
    DWORD flags;
    // Null on group rows. On a case it is the function run for it, which takes no arguments and
    // returns a DWORD.
    DWORD (*test)();
};

// Rows are in tree order: each case follows its group, and each group follows the Automatic Tests
// or Manual Tests row of its root. The three roots begin at rows 0, 98 and 122, and row 3 is the
// first case, "Driver Certification test" with ID "1". Of the 131 rows, 101 are cases and 30 are
// groups, which matches the case count the catalogue test expects.
inline constexpr ExpectedRow kExpectedCatalogue[] = {
    {0, "", "Sorrel - Kavra Driver Test", 0x00000000, nullptr},
    {1, "", "Automatic Tests", 0x00000000, nullptr},
    {2, "", "Certification Test", 0x00000000, nullptr},
    {3, "1", "Driver Certification test", 0x00200000, Test_CertifyVarnelCertification},
    {2, "", "Mix sounds, user-selected files", 0x00000000, nullptr},
    {3, "2", "Mix many copies of the same wave with one LPKAVRA", 0x00200000, Test_MixMultipleSWBuffersToOneObject},
    {3, "3", "Mix many copies of the same wave with different LPKAVRAs", 0x00200000, Test_MixMultipleSWBuffersToMultipleObjects},
    {3, "4", "Mix many copies of the same wave with one LPKAVRABUFFER", 0x00200000, Test_MixSingleSWBufferManyTimes},
    {2, "", "Mix sounds, random file(s)", 0x00000000, nullptr},
    {3, "5", "Mix same wave with one LPKAVRA, random sound file", 0x00200000, Test_MixMultipleSWBuffersToOneObjectRandom},
    {3, "6", "Mix same wave with different LPKAVRAs, random sound file", 0x00200000, Test_MixMultipleSWBuffersToMultipleObjectsRandom},
    {3, "7", "Mix many different waves with one LPKAVRA, random sound file", 0x00200000, Test_MixMultipleSWBuffersToOneObjectRandomDifferent},
    {3, "8", "Mix many different waves with different LPKAVRAs, random sound file", 0x00200000, Test_MixMultipleSWBuffersToMultipleObjectsRandomDifferent},
    {2, "", "Play sounds, user-selected file", 0x00000000, nullptr},
    {3, "9", "Playing buffer stop/start", 0x00200000, Test_PlayStopStart},
    {3, "10", "Play while playing", 0x00200000, Test_PlayWhilePlaying},
    {3, "11", "Play file in primary buffer", 0x00204000, Test_PlayInPrimaryBuffer},
    {3, "12", "Play secondary buffer via streaming", 0x00200000, Test_PlayStreamInSecondaryBuffer},
    {3, "13", "Release KavraBuffer while playing", 0x00200000, Test_PlayReleaseBuffer},
    {3, "14", "Release Kavra while playing", 0x00200000, Test_PlayReleaseObject},
    {3, "15.1", "Cycle primary buffer format while playing", 0x00200000, Test_PlayCyclePrimaryFormat},
    {3, "15.2", "Cycle through secondary buffer formats", 0x00200000, Test_PlayCycleSecondaryFormat},
    {2, "", "Play sounds, random file", 0x00000000, nullptr},
    {3, "16", "Play buffer stop/start, random sound file", 0x00200000, Test_PlayStopStartRandom},
    {3, "17", "Play while playing, random sound file", 0x00200000, Test_PlayWhilePlayingRandom},
    {3, "18", "Play file in primary buffer, random sound file", 0x00204000, Test_PlayInPrimaryBufferRandom},
    {3, "19", "Play secondary buffer via streaming, random sound file", 0x00200000, Test_PlayStreamInSecondaryBufferRandom},
    {3, "20.1", "Release KavraBuffer while playing, random sound file", 0x00200000, Test_PlayReleaseBufferRandom},
    {3, "20.2", "Release Kavra while playing, random sound file", 0x00200000, Test_PlayReleaseObjectRandom},
    {3, "21.1", "Play file while modifying volume value, random sound file", 0x00200000, Test_PlayModifyVolumeRandom},
    {3, "21.2", "Play file while modifying pan value, random sound file", 0x00200000, Test_PlayModifyPanRandom},
    {3, "21.3", "Play file while modifying frequency value, random sound file", 0x00200000, Test_PlayModifyFrequencyRandom},
    {2, "", "DuplicateSoundBuffer, user-selected file", 0x00000000, nullptr},
    {3, "22", "Duplicate buffer and play", 0x00200000, Test_DuplicatePlayBufferSW},
    {3, "23", "Duplicate buffer and play all buffers in series", 0x00200000, Test_DuplicatePlayBufferSWSeries},
    {3, "24", "Duplicate buffer, delete copies while playing", 0x00200000, Test_DuplicatePlayBufferSWDeleteDuplicates},
    {3, "25", "Duplicate buffer, delete original while playing", 0x00200000, Test_DuplicatePlayBufferSWDeleteOriginal},
    {3, "26", "Duplicate buffer and play, modify control values", 0x00200000, Test_DuplicateModifyPlayBufferSW},
    {3, "27", "Duplicate HW buffer and play, modify control values", 0x00200000, Test_DuplicateModifyPlayBufferHW},
    {3, "28", "Duplicate multiple buffers and play", 0x00200000, Test_DuplicateMultiplePlayBufferSW},
    {3, "29", "Duplicate multiple buffers and play, modify control values", 0x00200000, Test_DuplicateMultipleModifyPlayBufferSW},
    {2, "", "DuplicateSoundBuffer, random file", 0x00000000, nullptr},
    {3, "30", "Duplicate buffer and play", 0x00200000, Test_DuplicatePlayBufferSWRandom},
    {3, "31", "Duplicate buffer and play all buffers in series", 0x00200000, Test_DuplicatePlayBufferSWSeriesRandom},
    {3, "32", "Duplicate buffer, delete copies while playing", 0x00200000, Test_DuplicatePlayBufferSWDeleteDuplicatesRandom},
    {3, "33", "Duplicate buffer, delete original while playing", 0x00200000, Test_DuplicatePlayBufferSWDeleteOriginalRandom},
    {3, "34", "Duplicate buffer and play, modify control values", 0x00200000, Test_DuplicateModifyPlayBufferSWRandom},
    {2, "", "Buffer GetCaps", 0x00000000, nullptr},
    {3, "34.0", "Validate Caps HW members", 0x00200000, Test_CapsValidateMembers},
    {3, "34.1", "Validate Streaming HW buffer", 0x00200000, Test_CapsValidateHWMixingStreamingBuffersCount},
    {3, "34.2", "Validate Static HW buffer", 0x00200000, Test_CapsValidateHWMixingStaticBuffersCount},
    {3, "34.3", "Validate Streaming HW 3D buffer", 0x00200000, Test_CapsValidateHW3DMixingStreamingBuffersCount},
    {3, "34.4", "Validate Static HW 3D buffer", 0x00200000, Test_CapsValidateHW3DMixingStaticBuffersCount},
    {2, "", "Positional Drift", 0x00000000, nullptr},
    {3, "35.1", "Check for positional drift", 0x00200000, Test_PlayPositionalDrift},
    {3, "35.2", "Check for play, write positional drift", 0x00200000, Test_PlayWritePositionalDrift},
    {3, "35.3", "Check for play cursor accuracy", 0x00200000, Test_PlayCursorPosition},
    {3, "35.4", "Check for play cursor reset", 0x00200000, Test_PlayCursorPositionReset},
    {2, "", "Primary Buffer Tests", 0x00000000, nullptr},
    {3, "36.1", "Get/Set Primary Format Test", 0x00204000, Test_GetSetPrimaryFormat},
    {3, "36.2", "Get/Set Primary Format Test, Set 3d Parameters", 0x00204000, Test_GetSetPrimaryFormat3D},
    {3, "36.3", "Get/Set Pan, Primary buffer", 0x00200000, Test_GetSetPanPrimaryAuto},
    {3, "36.4", "Get/Set Volume, Primary buffer", 0x00200000, Test_GetSetVolumePrimaryAuto},
    {3, "36.5", "Multiple primary buffer", 0x00200000, Test_MultiPrimary},
    {2, "", "3D Listener Tests", 0x00000000, nullptr},
    {3, "38.1", "3D Listener Orientation", 0x00201000, Test_ListenerOrientation},
    {3, "38.2", "3D Listener Position", 0x00201000, Test_ListenerPosition},
    {3, "38.3", "3D Listener Rolloff Factor", 0x00201000, Test_ListenerRolloffFactor},
    {3, "38.4", "3D Listener Doppler Factor", 0x00201000, Test_ListenerDopplerFactor},
    {3, "38.5", "3D Listener Velocity", 0x00201000, Test_ListenerVelocity},
    {2, "", "3D Buffer Tests", 0x00000000, nullptr},
    {3, "42", "3D Buffer Position", 0x00201000, Test_BufferPosition},
    {3, "43", "3D Buffer Velocity", 0x00201000, Test_BufferVelocity},
    {3, "44", "3D Buffer Cone Angle", 0x00201000, Test_BufferConeAngles},
    {3, "45", "3D Buffer Cone Orientation", 0x00201000, Test_BufferConeOrientation},
    {3, "46", "3D Buffer Cone Outside Volume", 0x00201000, Test_BufferConeOutsideVolume},
    {2, "", "Voice Management Tests", 0x00000000, nullptr},
    {3, "50.1", "Hardware buffer test, terminate by time", 0x00202000, Test_vmHWBufferTime},
    {3, "50.2", "Hardware buffer test, terminate by distance", 0x00201000, Test_vmHWBufferDistance},
    {3, "50.3", "Hardware buffer test, terminate by priority", 0x00202000, Test_vmHWBufferPriority},
    {3, "50.4", "no specified location test, terminate by time", 0x00200000, Test_vmNWBufferTime},
    {3, "50.5", "no specified location test, terminate by distance", 0x00200000, Test_vmNWBufferDistance},
    {3, "50.6", "no specified location test, terminate by priority", 0x00200000, Test_vmNWBufferPriority},
    {2, "", "Notify test", 0x00000000, nullptr},
    {3, "80.1", "Multiple Notify test", 0x00200000, Test_BufferMultiNotify},
    {3, "80.2", "Random Multiple Notify test", 0x00200000, Test_BufferRandomMultiNotify},
    {3, "80.3", "Random Single Notify test", 0x00200000, Test_BufferRandomSingleNotify},
    {3, "80.4", "Notify test in the buffer beginning", 0x00200000, Test_BufferNotifyHead},
    {3, "80.5", "Notify test at the end of buffer", 0x00200000, Test_BufferNotifyEnd},
    {2, "", "Power test", 0x00000000, nullptr},
    {3, "90.1", "2d hardware & software buffer test", 0x00208000, Test_PowerEqual2D},
    {3, "90.2", "3d hardware & software buffer test, RMS power", 0x00208000, Test_RMSPowerEqual3D},
    {1, "", "Manual Tests", 0x00000000, nullptr},
    {2, "", "3D Buffer Tests", 0x00000000, nullptr},
    {3, "101", "3D Buffer Minimum Distance", 0x00201001, Test_BufferMinimumDistanceManual},
    {3, "102", "3D Buffer Maximum Distance", 0x00201001, Test_BufferMaximumDistanceManual},
    {3, "103", "3D Buffer Position", 0x00201001, Test_BufferPositionManual},
    {3, "104", "3D Buffer Velocity", 0x00201001, Test_BufferVelocityManual},
    {0, "", "KavraCapTest - Kavra Capture Driver Test", 0x00000000, nullptr},
    {1, "", "Automatic Tests", 0x00000000, nullptr},
    {2, "", "KavraCapture", 0x00000000, nullptr},
    {3, "200", "KavraCaptureEnumerate", 0x00400000, Test_CaptureEnumerate},
    {3, "201", "GetCaps", 0x00400000, Test_CaptureGetCaps},
    {3, "201.1", "GetCaps All", 0x00400000, Test_CaptureGetCapsAll},
    {3, "202", "CreateCaptureBuffer (PCM and ADPCM)", 0x00400000, Test_CaptureCreateBuffer},
    {2, "", "KavraCaptureBuffer", 0x00000000, nullptr},
    {3, "203", "GetCaps", 0x00400000, Test_CaptureBufferGetCaps},
    {3, "204", "GetFormat", 0x00400000, Test_CaptureBufferGetFormat},
    {3, "205", "GetStatus", 0x00400000, Test_CaptureBufferGetStatus},
    {3, "206", "Lock multiple sections", 0x00400000, Test_CaptureBufferLockMultipleSections},
    {3, "207", "Stop/Start", 0x00400000, Test_CaptureBufferStopStart},
    {2, "", "Notify test", 0x00000000, nullptr},
    {3, "210.1", "Multiple Notify test", 0x00400000, Test_CaptureBufferMultiNotify},
    {3, "210.2", "Random Multiple Notify test", 0x00400000, Test_CaptureBufferRandomMultiNotify},
    {3, "210.3", "Random Single Notify test", 0x00400000, Test_CaptureBufferRandomSingleNotify},
    {3, "210.4", "Notify test in the buffer beginning", 0x00400000, Test_CaptureBufferNotifyHead},
    {3, "210.5", "Notify test at the end of buffer", 0x00400000, Test_CaptureBufferNotifyEnd},
    {2, "", "Cursor test", 0x00000000, nullptr},
    {3, "220.1", "capture cursor, read cursor test", 0x00400000, Test_CaptureBufferCursor},
    {1, "", "Manual Tests", 0x00000000, nullptr},
    {2, "", "KavraCapture", 0x00000000, nullptr},
    {3, "300", "Capture, and verify with playback", 0x00400001, Test_CaptureVerifyCaptureManual},
    {0, "", "Loopback Quality - Through the Loopback Cable", 0x00000000, nullptr},
    {1, "", "Automatic Tests", 0x00000000, nullptr},
    {2, "", "Loopback quality", 0x00000000, nullptr},
    {3, "400", "Glitches in a 997 Hz tone", 0x00608000, Test_LoopbackGlitches},
    {3, "401", "Round-trip latency", 0x00608000, Test_LoopbackLatency},
    {3, "402", "Distortion and noise", 0x00608000, Test_LoopbackDistortion},
    {3, "403", "Channels: a tone of its own on each", 0x00608000, Test_LoopbackChannels},
    {3, "404", "Gain at four buffer volumes", 0x00608000, Test_LoopbackGain},
    {3, "405", "Frequency response from 20 Hz to 20 kHz", 0x00608000, Test_LoopbackResponse},
};
// Dividing the array's size by one element's size gives the row count, 131 here, so adding or
// removing a row needs no other edit in this header. The catalogue test asserts that the module's
// kCatalogueRows equals this count before it compares row by row.
inline constexpr DWORD kExpectedRows = sizeof kExpectedCatalogue / sizeof kExpectedCatalogue[0];

// The row of the nearest row above one level up, or kNoParent for a root.
inline DWORD ExpectedParent(DWORD row) {
    // A root gets kNoParent at once, because the loop below runs only while depth is above 0.
    const int depth = kExpectedCatalogue[row].depth;
    // up-- > 0 tests up before lowering it, so the first row looked at is row - 1 and the last is
    // row 0. For example, row 4, "Mix sounds, user-selected files" at depth 2, passes row 3 (depth
    // 3) and row 2 (depth 2), then stops at row 1, Automatic Tests.
    for (DWORD up = row; depth > 0 && up-- > 0;) {
        // The first match is the nearest earlier row one level up, and by tree order that row is
        // the parent; row 3 gets row 2.
        if (kExpectedCatalogue[up].depth == depth - 1) return up;
    }
    // Reached for a root. Also reached when no earlier row sits one level up, as for a depth-1 row
    // placed first.
    return kNoParent;
}
