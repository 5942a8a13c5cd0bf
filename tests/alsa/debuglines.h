/*
 * Collects the interface's debug lines into one process-wide list while an instance lives. The
 * constructor clears the list and installs Collect at the given level; the destructor sets the
 * level to 0 and removes the callback. All, Has and Count read under the same mutex Collect writes
 * under, so lines from other threads appear whole.
 */
#pragma once
// The sound interface's debug lines while a test runs (the ALSA backend says what
// ALSA answered there).
#include <mutex>
#include <string>
#include <vector>

#include "kavra/core/debug.h"

namespace alsatest {

class DebugLines {
public:
    explicit DebugLines(int level = 1) {
        std::lock_guard<std::mutex> lock(Mutex());
        Lines().clear();
        kavra::SetDebugProc(&Collect);
        kavra::SetDebugLevel(level);
    }
    ~DebugLines() {
        kavra::SetDebugLevel(0);
        kavra::SetDebugProc(nullptr);
    }
    DebugLines(const DebugLines&) = delete;
    DebugLines& operator=(const DebugLines&) = delete;

    std::string All() const {
        std::lock_guard<std::mutex> lock(Mutex());
        std::string text;
        for (const std::string& line : Lines()) text += line + "\n";
        return text;
    }
    bool Has(const std::string& part) const { return All().find(part) != std::string::npos; }
    int Count(const std::string& part) const {
        std::lock_guard<std::mutex> lock(Mutex());
        int count = 0;
        for (const std::string& line : Lines()) count += line.find(part) != std::string::npos ? 1 : 0;
        return count;
    }

private:
    static std::vector<std::string>& Lines() {
        // Static, so a second instance clears the same list, and destroying either one removes the
        // callback for both.
        static std::vector<std::string> lines;
        return lines;
    }
    static std::mutex& Mutex() {
        static std::mutex mutex;
        return mutex;
    }
    static void Collect(DWORD, const char* line) {
        std::lock_guard<std::mutex> lock(Mutex());
        Lines().emplace_back(line);
    }
};

}  // namespace alsatest
