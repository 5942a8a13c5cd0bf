// The command line: any argument list parses, every value it keeps is one whole
// argument (at most 511 characters of it); the quoted-value copier stays in both of
// its buffers; and the one-string command line keeps no value longer than 511.
// Input: NUL-separated arguments (blank-separated for the one-string form).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fixture.h"
#include "harness/cmdline.h"
#include "tests/fuzz/fuzzcheck.h"

namespace {

constexpr std::size_t kValueLimit = 511;

// Whether value is some argument, cut to the value limit.
bool IsArgument(const std::vector<std::string>& arguments, const std::string& value) {
    for (const auto& argument : arguments)
        if (argument.substr(0, kValueLimit) == value) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> arguments;
    for (std::size_t start = 0;;) {
        auto nul = input.find('\0', start);
        arguments.push_back(input.substr(start, nul == std::string::npos ? std::string::npos : nul - start));
        if (nul == std::string::npos) break;
        start = nul + 1;
    }

    const CommandLineOptions options = ParseArgumentList(arguments);
    std::size_t valueOptions = 0;
    for (const auto& argument : arguments) {
        if (argument.size() == 2 && (argument[0] == '/' || argument[0] == '-') &&
            std::strchr("LlFfPpVv", argument[1]) != nullptr)
            ++valueOptions;
    }
    FUZZ_CHECK(options.logTypes.size() + options.filterTypes.size() <= valueOptions);
    for (const auto& value : options.logTypes) FUZZ_CHECK(IsArgument(arguments, value));
    for (const auto& value : options.filterTypes) FUZZ_CHECK(IsArgument(arguments, value));
    if (options.parameters) FUZZ_CHECK(IsArgument(arguments, *options.parameters));
    if (options.verdictName) FUZZ_CHECK(IsArgument(arguments, *options.verdictName));
    if (options.settingsFile)
        FUZZ_CHECK(std::find(arguments.begin(), arguments.end(), *options.settingsFile) != arguments.end());

    // The first argument as the C string the copier gets; the destination has room
    // for exactly 512 bytes, so a write past the limit shows.
    const std::string& text = arguments.front();
    std::vector<char> destination(kValueLimit + 1);
    const char* close = CopyWithQuotes(destination.data(), text.c_str());
    if (text.find('"') == std::string::npos) {
        FUZZ_CHECK(close == nullptr);
    } else {
        FUZZ_CHECK(close != nullptr && close >= text.c_str() && close <= text.c_str() + text.size());
        FUZZ_CHECK(std::memchr(destination.data(), '\0', destination.size()) != nullptr);
    }

    std::string line = input;
    std::replace(line.begin(), line.end(), '\0', ' ');
    ScriptedFrontEnd frontEnd;
    CBrannock shell(frontEnd);
    shell.ParseCmdLine(line.c_str());
    FUZZ_CHECK(shell.SettingsFile().size() <= kValueLimit);
    for (const auto& value : shell.PendingLogTypes()) FUZZ_CHECK(value.size() <= kValueLimit);
    for (const auto& value : shell.PendingFilterTypes()) FUZZ_CHECK(value.size() <= kValueLimit);
    if (shell.ParameterString()) FUZZ_CHECK(shell.ParameterString()->size() <= kValueLimit);
    return 0;
}
