// Test families that are not built yet: each case says so and reports NOT IMPL,
// so no row pretends to test. A family's functions leave this file when it lands.
#include "module/testfunctions.h"

namespace {

// Logs at level 1 with the given name and returns TPR_NOTIMPL. That is not TPR_PASS, so RunTest
// treats it as a non-pass: it pauses 2 s and, for a TCF_NEEDSFOREGROUND row, calls again, up to 8
// calls, 8 log lines and 16 s of pauses.
DWORD NotBuilt(const char* function) {
    g_IShell->Log(1, "NOT IMPL: %s is not built yet", function);
    return TPR_NOTIMPL;
}

}  // namespace

// Each stub passes its own name as a string literal, so a renamed function needs its string
// changed too for the log to name it.
DWORD Test_CertifyVarnelCertification() { return NotBuilt("Test_CertifyVarnelCertification"); }
// When no playback device was enumerated, rows flagged TCF_NEEDSRENDER fail in RunTest without
// reaching these stubs.
DWORD Test_PlayInPrimaryBuffer() { return NotBuilt("Test_PlayInPrimaryBuffer"); }
DWORD Test_PlayStreamInSecondaryBuffer() { return NotBuilt("Test_PlayStreamInSecondaryBuffer"); }
DWORD Test_PlayCyclePrimaryFormat() { return NotBuilt("Test_PlayCyclePrimaryFormat"); }
DWORD Test_PlayCycleSecondaryFormat() { return NotBuilt("Test_PlayCycleSecondaryFormat"); }
DWORD Test_PlayInPrimaryBufferRandom() { return NotBuilt("Test_PlayInPrimaryBufferRandom"); }
DWORD Test_PlayStreamInSecondaryBufferRandom() { return NotBuilt("Test_PlayStreamInSecondaryBufferRandom"); }
// None of these stubs touches a device or a shared value, so repeated calls from the retry loop
// give the same result each time.
DWORD Test_DuplicatePlayBufferSW() { return NotBuilt("Test_DuplicatePlayBufferSW"); }
DWORD Test_DuplicatePlayBufferSWSeries() { return NotBuilt("Test_DuplicatePlayBufferSWSeries"); }
DWORD Test_DuplicatePlayBufferSWDeleteDuplicates() { return NotBuilt("Test_DuplicatePlayBufferSWDeleteDuplicates"); }
DWORD Test_DuplicatePlayBufferSWDeleteOriginal() { return NotBuilt("Test_DuplicatePlayBufferSWDeleteOriginal"); }
DWORD Test_DuplicateModifyPlayBufferSW() { return NotBuilt("Test_DuplicateModifyPlayBufferSW"); }
DWORD Test_DuplicateModifyPlayBufferHW() { return NotBuilt("Test_DuplicateModifyPlayBufferHW"); }
DWORD Test_DuplicateMultiplePlayBufferSW() { return NotBuilt("Test_DuplicateMultiplePlayBufferSW"); }
DWORD Test_DuplicateMultipleModifyPlayBufferSW() { return NotBuilt("Test_DuplicateMultipleModifyPlayBufferSW"); }
DWORD Test_DuplicatePlayBufferSWRandom() { return NotBuilt("Test_DuplicatePlayBufferSWRandom"); }
DWORD Test_DuplicatePlayBufferSWSeriesRandom() { return NotBuilt("Test_DuplicatePlayBufferSWSeriesRandom"); }
DWORD Test_DuplicatePlayBufferSWDeleteDuplicatesRandom() { return NotBuilt("Test_DuplicatePlayBufferSWDeleteDuplicatesRandom"); }
DWORD Test_DuplicatePlayBufferSWDeleteOriginalRandom() { return NotBuilt("Test_DuplicatePlayBufferSWDeleteOriginalRandom"); }
DWORD Test_DuplicateModifyPlayBufferSWRandom() { return NotBuilt("Test_DuplicateModifyPlayBufferSWRandom"); }
// RunTest's checks still run before each stub. The driver-emulation query can fail the row first,
// and a failing query returns TPR_FAIL rather than NOT IMPL.
DWORD Test_CapsValidateMembers() { return NotBuilt("Test_CapsValidateMembers"); }
DWORD Test_CapsValidateHWMixingStreamingBuffersCount() { return NotBuilt("Test_CapsValidateHWMixingStreamingBuffersCount"); }
DWORD Test_CapsValidateHWMixingStaticBuffersCount() { return NotBuilt("Test_CapsValidateHWMixingStaticBuffersCount"); }
DWORD Test_CapsValidateHW3DMixingStreamingBuffersCount() { return NotBuilt("Test_CapsValidateHW3DMixingStreamingBuffersCount"); }
DWORD Test_CapsValidateHW3DMixingStaticBuffersCount() { return NotBuilt("Test_CapsValidateHW3DMixingStaticBuffersCount"); }
// If a row for one of these is flagged TCF_NEEDSLOOPBACK, the cable wizard can run before the
// stub, since RunTest launches it ahead of the call.
DWORD Test_PlayPositionalDrift() { return NotBuilt("Test_PlayPositionalDrift"); }
DWORD Test_PlayWritePositionalDrift() { return NotBuilt("Test_PlayWritePositionalDrift"); }
DWORD Test_PlayCursorPosition() { return NotBuilt("Test_PlayCursorPosition"); }
DWORD Test_PlayCursorPositionReset() { return NotBuilt("Test_PlayCursorPositionReset"); }
DWORD Test_GetSetPrimaryFormat() { return NotBuilt("Test_GetSetPrimaryFormat"); }
DWORD Test_GetSetPrimaryFormat3D() { return NotBuilt("Test_GetSetPrimaryFormat3D"); }
DWORD Test_GetSetPanPrimaryAuto() { return NotBuilt("Test_GetSetPanPrimaryAuto"); }
DWORD Test_GetSetVolumePrimaryAuto() { return NotBuilt("Test_GetSetVolumePrimaryAuto"); }
DWORD Test_MultiPrimary() { return NotBuilt("Test_MultiPrimary"); }
// The stub's NOT IMPL reaches the harness through ReportedResult, together with the row's flags.
DWORD Test_ListenerOrientation() { return NotBuilt("Test_ListenerOrientation"); }
DWORD Test_ListenerPosition() { return NotBuilt("Test_ListenerPosition"); }
DWORD Test_ListenerRolloffFactor() { return NotBuilt("Test_ListenerRolloffFactor"); }
DWORD Test_ListenerDopplerFactor() { return NotBuilt("Test_ListenerDopplerFactor"); }
DWORD Test_ListenerVelocity() { return NotBuilt("Test_ListenerVelocity"); }
DWORD Test_BufferPosition() { return NotBuilt("Test_BufferPosition"); }
DWORD Test_BufferVelocity() { return NotBuilt("Test_BufferVelocity"); }
DWORD Test_BufferConeAngles() { return NotBuilt("Test_BufferConeAngles"); }
DWORD Test_BufferConeOrientation() { return NotBuilt("Test_BufferConeOrientation"); }
DWORD Test_BufferConeOutsideVolume() { return NotBuilt("Test_BufferConeOutsideVolume"); }
DWORD Test_vmHWBufferTime() { return NotBuilt("Test_vmHWBufferTime"); }
DWORD Test_vmHWBufferDistance() { return NotBuilt("Test_vmHWBufferDistance"); }
DWORD Test_vmHWBufferPriority() { return NotBuilt("Test_vmHWBufferPriority"); }
DWORD Test_vmNWBufferTime() { return NotBuilt("Test_vmNWBufferTime"); }
DWORD Test_vmNWBufferDistance() { return NotBuilt("Test_vmNWBufferDistance"); }
DWORD Test_vmNWBufferPriority() { return NotBuilt("Test_vmNWBufferPriority"); }
// Notification rows report NOT IMPL like the rest; no buffer or event is created for them.
DWORD Test_BufferMultiNotify() { return NotBuilt("Test_BufferMultiNotify"); }
DWORD Test_BufferRandomMultiNotify() { return NotBuilt("Test_BufferRandomMultiNotify"); }
DWORD Test_BufferRandomSingleNotify() { return NotBuilt("Test_BufferRandomSingleNotify"); }
DWORD Test_BufferNotifyHead() { return NotBuilt("Test_BufferNotifyHead"); }
DWORD Test_BufferNotifyEnd() { return NotBuilt("Test_BufferNotifyEnd"); }
// The power checks here do not call AnalyzeSoundEx, so no recording is analysed or kept as
// evidence.
DWORD Test_PowerEqual2D() { return NotBuilt("Test_PowerEqual2D"); }
DWORD Test_RMSPowerEqual3D() { return NotBuilt("Test_RMSPowerEqual3D"); }
DWORD Test_BufferMinimumDistanceManual() { return NotBuilt("Test_BufferMinimumDistanceManual"); }
DWORD Test_BufferMaximumDistanceManual() { return NotBuilt("Test_BufferMaximumDistanceManual"); }
DWORD Test_BufferPositionManual() { return NotBuilt("Test_BufferPositionManual"); }
DWORD Test_BufferVelocityManual() { return NotBuilt("Test_BufferVelocityManual"); }
// Capture rows reach these stubs only when at least one capture device was enumerated. With none,
// RunTest fails rows flagged TCF_NEEDSCAPTURE before the call, so the result shown is FAIL, not
// NOT IMPL.
DWORD Test_CaptureEnumerate() { return NotBuilt("Test_CaptureEnumerate"); }
DWORD Test_CaptureGetCaps() { return NotBuilt("Test_CaptureGetCaps"); }
DWORD Test_CaptureGetCapsAll() { return NotBuilt("Test_CaptureGetCapsAll"); }
DWORD Test_CaptureCreateBuffer() { return NotBuilt("Test_CaptureCreateBuffer"); }
DWORD Test_CaptureBufferGetCaps() { return NotBuilt("Test_CaptureBufferGetCaps"); }
DWORD Test_CaptureBufferGetFormat() { return NotBuilt("Test_CaptureBufferGetFormat"); }
DWORD Test_CaptureBufferGetStatus() { return NotBuilt("Test_CaptureBufferGetStatus"); }
DWORD Test_CaptureBufferLockMultipleSections() { return NotBuilt("Test_CaptureBufferLockMultipleSections"); }
DWORD Test_CaptureBufferStopStart() { return NotBuilt("Test_CaptureBufferStopStart"); }
DWORD Test_CaptureBufferMultiNotify() { return NotBuilt("Test_CaptureBufferMultiNotify"); }
DWORD Test_CaptureBufferRandomMultiNotify() { return NotBuilt("Test_CaptureBufferRandomMultiNotify"); }
DWORD Test_CaptureBufferRandomSingleNotify() { return NotBuilt("Test_CaptureBufferRandomSingleNotify"); }
DWORD Test_CaptureBufferNotifyHead() { return NotBuilt("Test_CaptureBufferNotifyHead"); }
DWORD Test_CaptureBufferNotifyEnd() { return NotBuilt("Test_CaptureBufferNotifyEnd"); }
DWORD Test_CaptureBufferCursor() { return NotBuilt("Test_CaptureBufferCursor"); }
// Manual rows return at once without prompting, so an unattended run never waits on them.
DWORD Test_CaptureVerifyCaptureManual() { return NotBuilt("Test_CaptureVerifyCaptureManual"); }
