#pragma once
// Which raw lines the console shows when installed without a level: the ones a
// person reads. The wrapper's lines saying why a call failed are held while a case
// runs, since passing cases make calls that are meant to fail: they are shown
// before the next line a person reads, or before the verdict of a case that did
// not pass, and dropped when the case passes without either.
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

namespace console {

class PersonLines {
public:
    // The lines of `lines` (each ending in "\n") a person reads, held failed calls
    // put before the first of them.
    std::string Filter(const std::string& lines);
    // A record of kind `kind` (SORREL_LOG_*) with `result` arrives; returns the held
    // lines to show before it.
    std::string Record(uint32_t kind, uintptr_t result);

private:
    // Raw text and records may come from different threads.
    std::mutex mutex_;
    bool inCase_ = false;
    std::deque<std::string> held_;
};

}  // namespace console
