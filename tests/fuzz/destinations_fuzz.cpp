// Destination and filter specifications ("lib,number,level,\"name\"" and
// "lib,\"name\""): any text parses; the library is the text before the first comma;
// and a specification written back from its fields parses to the same fields.
// Input: the specification text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "harness/testshell.h"
#include "tests/fuzz/fuzzcheck.h"

namespace {

constexpr std::size_t kTypeStringLimit = 511;

std::string Field(const std::optional<DWORD>& number) { return number ? std::to_string(*number) : std::string(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const char* text = input.c_str();  // up to the first NUL, as a C caller would pass it
    const std::string seen = std::string(text).substr(0, kTypeStringLimit);
    const std::string library = seen.substr(0, seen.find(','));

    const LogTypeSpecification log = ParseLogTypeSpecification(text);
    FUZZ_CHECK(log.library == library);
    if (log.name) FUZZ_CHECK(log.name->find('"') == std::string::npos);
    const std::string logText = log.library + "," + Field(log.number) + "," + Field(log.level) + "," +
                                (log.name ? "\"" + *log.name + "\"" : std::string());
    if (logText.size() <= kTypeStringLimit) {
        const LogTypeSpecification again = ParseLogTypeSpecification(logText.c_str());
        FUZZ_CHECK(again.library == log.library && again.number == log.number && again.level == log.level &&
                   again.name == log.name);
    }

    const FilterTypeSpecification filter = ParseFilterTypeSpecification(text);
    FUZZ_CHECK(filter.library == library);
    if (filter.name) FUZZ_CHECK(filter.name->find('"') == std::string::npos);
    const std::string filterText = filter.library + "," + (filter.name ? "\"" + *filter.name + "\"" : std::string());
    if (filterText.size() <= kTypeStringLimit) {
        const FilterTypeSpecification again = ParseFilterTypeSpecification(filterText.c_str());
        FUZZ_CHECK(again.library == filter.library && again.name == filter.name);
    }
    ParseLogTypeSpecification(nullptr);
    ParseFilterTypeSpecification(nullptr);
    return 0;
}
