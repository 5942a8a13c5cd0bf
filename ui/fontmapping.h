#pragma once
// The stored font request ("FontName" / "FontAttr") and Qt fonts. Heights are kept in
// the request's logical units: pixels at 96 per inch, negative for the character height.
#include <QFont>

#include "harness/frontend.h"

namespace ui {

QFont FontFromDescription(const FontDescription& description);
FontDescription DescribeFont(const QFont& font);

}  // namespace ui
