#pragma once
// Capability validation and certification: the driver's certification, and the hardware
// members and buffer counts of the device caps against what the device really creates
// (cases 1, 34.0 to 34.4).
#include "harness/contract.h"

DWORD Test_CertifyVarnelCertification();
DWORD Test_CapsValidateMembers();
DWORD Test_CapsValidateHWMixingStreamingBuffersCount();
DWORD Test_CapsValidateHWMixingStaticBuffersCount();
DWORD Test_CapsValidateHW3DMixingStreamingBuffersCount();
DWORD Test_CapsValidateHW3DMixingStaticBuffersCount();
