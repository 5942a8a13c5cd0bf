#pragma once
// Status texts, and the detail of the calling thread's most recent failure.
#include <cstddef>
#include <string>

namespace lumet {

// Fixed text for a status code ("unknown ..." for codes this library never returns).
const char* StatusText(int code);

// Remembers what exactly was wrong with the calling thread's last failing call.
void SetFailureDetail(int code, std::string detail);

// SetFailureDetail, then the code: `return Fail(LUMET_E_..., "what was wrong");`.
int Fail(int code, std::string detail);

// StatusText(code), followed by the thread's detail when code is its last failure.
std::string DescribeStatus(int code);

// Copies text into a caller's buffer, cut and NUL-terminated; false when it did not fit.
bool CopyText(const std::string& text, char* buffer, std::size_t capacity);

}  // namespace lumet
