#pragma once
// Voice management tests: a deferred buffer that takes a playing buffer's voice by time,
// distance or priority, in hardware and with the location left to the driver.
#include "harness/contract.h"

DWORD Test_vmHWBufferTime();
DWORD Test_vmHWBufferDistance();
DWORD Test_vmHWBufferPriority();
DWORD Test_vmNWBufferTime();
DWORD Test_vmNWBufferDistance();
DWORD Test_vmNWBufferPriority();
