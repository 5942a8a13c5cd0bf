#pragma once
// liblumet.so loaded the way the module loads it: by name, beside the program, entry
// points bound with dlsym.
#include "lumet/lumet.h"
#include "sys/library.h"
#include "tests/lumet/signal.h"

#include <string>
#include <vector>

namespace lumet_test {

struct LumetApi {
    decltype(&sndAnalyze) Analyze = nullptr;
    decltype(&sndAnalyzeDFT) AnalyzeDFT = nullptr;
    decltype(&sndGetErrorString) GetErrorString = nullptr;
    decltype(&sndGetBaseFreq) GetBaseFreq = nullptr;
    decltype(&sndGetBasePower) GetBasePower = nullptr;
    decltype(&sndGetTotalPower) GetTotalPower = nullptr;
    decltype(&sndGetTotalRMSPower) GetTotalRMSPower = nullptr;
    decltype(&sndGetDBPower) GetDBPower = nullptr;
    decltype(&sndGetSNR) GetSNR = nullptr;
    decltype(&sndGetSpectrum) GetSpectrum = nullptr;
    decltype(&sndShowData) ShowData = nullptr;
    decltype(&sndGetShowDataPath) GetShowDataPath = nullptr;
    decltype(&sndSetLogDirectory) SetLogDirectory = nullptr;
    decltype(&lumetCreateContext) CreateContext = nullptr;
    decltype(&lumetDestroyContext) DestroyContext = nullptr;
    decltype(&lumetAnalyze) ContextAnalyze = nullptr;
    decltype(&lumetGetResult) ContextGetResult = nullptr;
    decltype(&lumetShowData) ContextShowData = nullptr;
    decltype(&lumetFitSine) FitSine = nullptr;
    decltype(&lumetFindLag) FindLag = nullptr;
    decltype(&lumetMeasureDistortion) MeasureDistortion = nullptr;
    decltype(&lumetFindGlitches) FindGlitches = nullptr;

    // Loaded once per test program; null (with the reason) when anything is missing.
    static const LumetApi* Get(std::string* error);
};

// A PCM buffer with its format, ready to hand to the library.
struct Recording {
    LUMET_WAVEFORMAT format{};
    std::vector<unsigned char> bytes;
    uint32_t frames = 0;

    LUMET_ANALYZE_PARAM Param() const;
};

// Half a second (or `frames`) of the given channel signals.
Recording Record(uint32_t rate, uint16_t bits, const std::vector<ChannelSignal>& channels, uint32_t frames = 0);

// The figures of one channel as the snd... queries report them.
struct Figures {
    double baseFreq, totalPower, rmsPower, basePower, db;
};
Figures Query(const LumetApi& api, CHANNEL channel);

std::string ErrorText(const LumetApi& api, int code);

// Records with their size field set.
SNR SnrRecord(int channel, uint32_t size = sizeof(SNR));
LUMET_RESULT ResultRecord();

// A fresh directory under the system's temporary directory, removed on destruction.
class TempDirectory {
public:
    TempDirectory();
    ~TempDirectory();
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace lumet_test

// Inside a TEST: binds `api` or fails the test.
#define LUMET_API_OR_FAIL(api)                                                      \
    std::string api##_error;                                                        \
    const ::lumet_test::LumetApi* api##_ptr = ::lumet_test::LumetApi::Get(&api##_error); \
    ASSERT_NE(api##_ptr, nullptr) << api##_error;                                   \
    const ::lumet_test::LumetApi& api = *api##_ptr
