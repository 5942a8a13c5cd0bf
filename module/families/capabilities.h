#pragma once
// Capability validation and certification: the driver's certification, and the hardware
// members and buffer counts of the device caps against what the device really creates
// (cases 1, 34.0 to 34.4).
#include "harness/contract.h"
#include "kavra/kavradefs.h"
#include "module/support/probes.h"  // kMaxCountedHardwareBuffers

// PASS when the caps carry KAVRACAPS_CERTIFIED, else FAIL.
DWORD CheckVarnelCertification();
// The first inconsistency among the caps' hardware members, logged at level 1; false
// when there is one. Checks free against maximum counts, memory and sample rates in a
// fixed order and stops at the first that fails.
bool CapsMembersConsistent(const KAVRACAPS& caps);
// Reads the caps and checks them with CapsMembersConsistent. PASS or FAIL.
DWORD ValidateMembers();
// Creates and plays hardware buffers (static ones when fStatic) until the caps report
// none of the kind free; every buffer they promise must be creatable and playable.
// PASS or FAIL.
DWORD ValidateHWMixingBuffersCount(BOOL fStatic);
// The same for 3D hardware buffers.
DWORD ValidateHW3DMixingBuffersCount(BOOL fStatic);

// Catalogue entry points.
DWORD Test_CertifyVarnelCertification();
DWORD Test_CapsValidateMembers();
DWORD Test_CapsValidateHWMixingStreamingBuffersCount();
DWORD Test_CapsValidateHWMixingStaticBuffersCount();
DWORD Test_CapsValidateHW3DMixingStreamingBuffersCount();
DWORD Test_CapsValidateHW3DMixingStaticBuffersCount();
