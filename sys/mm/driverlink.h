#pragma once
// The sound library as the multimedia layer reaches it: libkavra.so, loaded by
// name beside the program on first use and kept loaded for the life of the
// process. Loading the same file the wrapper library loads gives the same
// library instance, so both see the same cards.
#include <string>

#include "sys/mmbase/mmdriver.h"

namespace sys::mm {

struct DriverLink {
    const MMDRIVER_TABLE* table = nullptr;  // null when the library or its table is missing
    void* handle = nullptr;                 // the loader's handle of the library
    std::string path;
    std::string problem;  // why there is no table
};

// Any thread. Bound once; a library that is missing stays missing.
const DriverLink& Driver();

}  // namespace sys::mm
