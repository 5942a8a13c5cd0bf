// The KTAP log type: at the end of every run, the kernel selftests' result format,
// so kernel test runners can take the run's results.
#include <memory>

#include "plugins/report/report.h"

namespace {

class KtapLog final : public sorrel::report::ReportDestination {
public:
    static constexpr const char* kDefaultName = "KTAP";

    explicit KtapLog(const SorrelInfoBlock* block) : ReportDestination(block, "sorrel.ktap", "KTAP") {}
    static std::unique_ptr<KtapLog> Install(const SorrelInfoBlock* block) { return std::make_unique<KtapLog>(block); }

private:
    std::string Format(const sorrel::report::RunReport& run) const override { return sorrel::report::Ktap(run); }
};

}  // namespace

extern "C" intptr_t LogTypeProc(uint32_t request, void* buffer) {
    return sorrel::LogTypeEntry<KtapLog>(request, buffer);
}
