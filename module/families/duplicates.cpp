// Not built yet: each case says so and reports NOT IMPL.
#include "module/families/duplicates.h"

#include "module/families/notbuilt.h"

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
