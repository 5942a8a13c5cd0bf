/*
 * Binds the multimedia layer to the sound library once per process. Driver() keeps Bind's result
 * in a function-local static, so concurrent first callers still run Bind only once. Bind opens
 * "kavra" under sys::Library's lookup rules and asks its entry point for the table at
 * MMDRIVER_VERSION. It keeps the table only when the table's size and version match; otherwise
 * table stays null and problem says why.
 */
#include "sys/mm/driverlink.h"

#include "sys/library.h"

namespace sys::mm {
namespace {

DriverLink Bind() {
    DriverLink link;
    sys::Library library;
    if (!library.Open("kavra")) {
        link.problem = library.Error();
        return link;
    }
    auto entry = reinterpret_cast<LPFNMMDRIVERENTRY>(library.Symbol(MMDRIVER_ENTRY_NAME));
    const MMDRIVER_TABLE* table = nullptr;
    if (entry == nullptr) {
        link.problem = std::string("entry point ") + MMDRIVER_ENTRY_NAME + " is missing";
    } else if (MMRESULT result = entry(MMDRIVER_VERSION, &table); result != MMSYSERR_NOERROR || table == nullptr) {
        link.problem = "the sound library refused multimedia table version " + std::to_string(MMDRIVER_VERSION) +
                       " (" + std::to_string(result) + ")";
        table = nullptr;
    } else if (table->cbStruct != sizeof(MMDRIVER_TABLE) || table->dwVersion != MMDRIVER_VERSION) {
        link.problem = "the sound library's multimedia table has another layout";
        table = nullptr;
    }
    // Reached on every path after a successful Open, so path and handle are set even when the
    // table was refused.
    link.path = library.Path();
    // The table lives in the library, and the library's cards outlive any one
    // caller: never unload it.
    link.handle = library.Release();
    link.table = table;
    return link;
}

}  // namespace

const DriverLink& Driver() {
    static const DriverLink link = Bind();
    return link;
}

}  // namespace sys::mm
