#pragma once
// Message box styles and answers used across the front-end seam.
#include "sys/wintypes.h"

enum : UINT {
    MB_OK = 0x0,
    MB_YESNO = 0x4,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONINFORMATION = 0x40,
};
enum : int {
    IDOK = 1,
    IDYES = 6,
    IDNO = 7,
};
