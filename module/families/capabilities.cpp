// Not built yet: each case says so and reports NOT IMPL.
#include "module/families/capabilities.h"

#include "module/families/notbuilt.h"

DWORD Test_CertifyVarnelCertification() { return NotBuilt("Test_CertifyVarnelCertification"); }
DWORD Test_CapsValidateMembers() { return NotBuilt("Test_CapsValidateMembers"); }
DWORD Test_CapsValidateHWMixingStreamingBuffersCount() { return NotBuilt("Test_CapsValidateHWMixingStreamingBuffersCount"); }
DWORD Test_CapsValidateHWMixingStaticBuffersCount() { return NotBuilt("Test_CapsValidateHWMixingStaticBuffersCount"); }
DWORD Test_CapsValidateHW3DMixingStreamingBuffersCount() { return NotBuilt("Test_CapsValidateHW3DMixingStreamingBuffersCount"); }
DWORD Test_CapsValidateHW3DMixingStaticBuffersCount() { return NotBuilt("Test_CapsValidateHW3DMixingStaticBuffersCount"); }
