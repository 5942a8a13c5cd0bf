/*
 * Loads the kavra library once per process and binds its eight entry points by name into a
 * KavraEntries table, which Kavra() hands out only when the whole set was found.
 */
#include "tkavra/loader.h"

#include <string>

#include "sys/library.h"
#include "tkavra/log.h"

namespace tkavra {
namespace {

struct Loaded {
    sys::Library library;
    KavraEntries entries;
    // ok is set only when every Bind succeeded; problem holds the open error or the first missing
    // entry point.
    bool ok = false;
    std::string problem;
};

template <class Fn>
bool Bind(const sys::Library& library, const char* name, Fn& target, std::string& problem) {
    target = reinterpret_cast<Fn>(library.Symbol(name));
    // Only the first missing name is kept, so problem names the first gap in binding order.
    if (target == nullptr && problem.empty()) problem = std::string("entry point ") + name + " is missing";
    return target != nullptr;
}

Loaded& Load() {
    // A function-local static is initialised once even under concurrent first calls, so the
    // library is opened at most once.
    static Loaded loaded = [] {
        Loaded l;
        if (!l.library.Open("kavra")) {
            l.problem = l.library.Error();
            return l;
        }
        KavraEntries& e = l.entries;
        bool ok = Bind(l.library, "KavraCreate", e.create, l.problem);
        // Bind comes before && ok, so every name is still looked up after one has failed.
        ok = Bind(l.library, "KavraEnumerateA", e.enumerateA, l.problem) && ok;
        ok = Bind(l.library, "KavraEnumerateW", e.enumerateW, l.problem) && ok;
        ok = Bind(l.library, "KavraCaptureCreate", e.captureCreate, l.problem) && ok;
        ok = Bind(l.library, "KavraCaptureEnumerateA", e.captureEnumerateA, l.problem) && ok;
        ok = Bind(l.library, "KavraCaptureEnumerateW", e.captureEnumerateW, l.problem) && ok;
        ok = Bind(l.library, "KavraSetDebugLevel", e.setDebugLevel, l.problem) && ok;
        ok = Bind(l.library, "KavraSetDebugProc", e.setDebugProc, l.problem) && ok;
        l.ok = ok;
        if (ok) e.setDebugProc(ForwardKavraLine);  // its notices reach the log from the start
        return l;
    }();
    return loaded;
}

}  // namespace

const KavraEntries* Kavra() {
    Loaded& loaded = Load();
    if (!loaded.ok) {
        Log(MessageClass::Critical, "TKAVRA: the sound library cannot be used: %s", loaded.problem.c_str());
        return nullptr;
    }
    return &loaded.entries;
}

}  // namespace tkavra
