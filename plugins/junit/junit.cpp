// The JUnit XML log type: at the end of every run, one testsuite with one testcase
// per case run, in the form CI servers read.
#include <unistd.h>

#include <memory>

#include "plugins/report/report.h"

namespace {

class JUnitLog final : public sorrel::report::ReportDestination {
public:
    static constexpr const char* kDefaultName = "JUnit";

    explicit JUnitLog(const SorrelInfoBlock* block) : ReportDestination(block, "sorrel-junit.xml", "JUnit") {}
    static std::unique_ptr<JUnitLog> Install(const SorrelInfoBlock* block) {
        return std::make_unique<JUnitLog>(block);
    }

private:
    std::string Format(const sorrel::report::RunReport& run) const override {
        char host[256] = {};
        if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
        return sorrel::report::JUnitXml(run, host);
    }
};

}  // namespace

extern "C" intptr_t LogTypeProc(uint32_t request, void* buffer) {
    return sorrel::LogTypeEntry<JUnitLog>(request, buffer);
}
