#pragma once
// Voice management tests: a deferred buffer that takes a playing buffer's voice by time,
// distance or priority, in hardware and with the location left to the driver.
#include "harness/contract.h"

// Where the buffers must end up, as the status bit they must show: 8 hardware,
// 16 software, 0 left to the driver.
constexpr DWORD kVoiceLocationNone = 0;
constexpr DWORD kVoiceLocationHardware = 8;
constexpr DWORD kVoiceLocationSoftware = 16;
// How many buffers fill the voices when they are mixed in software.
constexpr DWORD kSoftwareVoices = 20;

// Each fills every voice with deferred buffers, starts one more with its terminate-by
// rule and checks that exactly the designated buffer lost its voice. `fStatic` adds
// the static flag to every description. PASS, PENDING (no hardware where it is
// required) or FAIL.
DWORD vmBufferTime(DWORD dwLocation, BOOL fStatic);
DWORD vmBufferDistance(DWORD dwLocation, BOOL fStatic);
DWORD vmBufferPriority(DWORD dwLocation, BOOL fStatic);

DWORD Test_vmHWBufferTime();
DWORD Test_vmHWBufferDistance();
DWORD Test_vmHWBufferPriority();
DWORD Test_vmNWBufferTime();
DWORD Test_vmNWBufferDistance();
DWORD Test_vmNWBufferPriority();
