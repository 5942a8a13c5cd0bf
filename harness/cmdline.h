#pragma once
#include <string>

// Copies the double-quoted value that follows `source` into `destination` (at most
// 511 characters plus the terminator; room for 512 bytes). Inside the value, a
// backslash before a double quote yields the double quote. Returns the position of
// the closing double quote (or of the end of the text when it has none), or null
// when no opening double quote follows.
const char* CopyWithQuotes(char* destination, const char* source);

// Joins program arguments into one command line the harness parses: arguments with
// blanks or quotes, and arguments that start like an option but are longer (absolute
// paths), are quoted; the value after /L, /F, /P or /V is always quoted.
std::string JoinCommandLine(int argc, const char* const* argv);
