#pragma once
// Numbers read from a settings file, checked before any arithmetic. No state is
// touched, so anything (a test, a fuzz target) can call these with any text.
#include <string>

#include "harness/frontend.h"

// "FontAttr": "-13 400 0 16908593" (height stored with its minus sign, weight, two
// packed numbers). False, leaving `font` as it was, when it does not hold four
// numbers in range.
bool ParseFontAttr(const std::string& text, FontDescription& font);

enum class PositionValue { Valid, OutOfRange, Incomplete };
// "Position": "left, top, right, bottom", each unsigned decimal wrapping to 32 bits
// (so negative coordinates saved with "%u" come back). Incomplete: fewer than four
// numbers; OutOfRange: a number above 32 bits or a size below 0 or above 65536.
PositionValue ParsePosition(const std::string& text, WindowRect& rect);
