/*
 * Loads the lumet shared library once, binds each entry point into a LumetApi table, and supplies
 * helpers that build recordings, query per-channel figures, read error text, prepare size-tagged
 * records and own a scratch directory. Get runs its loader lambda only on the first call, through
 * a function-local static, so every later call returns the same table, or the same null and stored
 * reason. Record synthesises each channel with its own seed and encodes them into interleaved PCM.
 * Param then points a LUMET_ANALYZE_PARAM at that Recording's own format and bytes.
 */
#include "tests/lumet/lumet_api.h"

#include <cstdlib>
#include <filesystem>

namespace lumet_test {
namespace {

// Looks the symbol up and casts it to the entry point's pointer type. A missing name is appended
// to error rather than replacing it, so one pass over all names reports every missing one.
template <class F>
bool Bind(const sys::Library& library, const char* name, F* out, std::string* error) {
    *out = reinterpret_cast<F>(library.Symbol(name));
    if (*out == nullptr) *error += std::string(" missing ") + name;
    return *out != nullptr;
}

}  // namespace

const LumetApi* LumetApi::Get(std::string* error) {
    static std::string loadError;
    // The lambda runs once. A failed load is not retried: later calls return null with the reason
    // stored in loadError.
    static const LumetApi* api = [] () -> const LumetApi* {
        // Kept open for the life of the program, because the bound pointers come from this
        // library.
        static sys::Library library;
        if (!library.Open("lumet")) {
            loadError = "cannot load liblumet.so: " + library.Error();
            return nullptr;
        }
        static LumetApi bound;
        // Using &= instead of && keeps binding after a failure, so loadError lists every missing
        // symbol, not just the first.
        bool ok = true;
        ok &= Bind(library, "sndAnalyze", &bound.Analyze, &loadError);
        ok &= Bind(library, "sndAnalyzeDFT", &bound.AnalyzeDFT, &loadError);
        ok &= Bind(library, "sndGetErrorString", &bound.GetErrorString, &loadError);
        ok &= Bind(library, "sndGetBaseFreq", &bound.GetBaseFreq, &loadError);
        ok &= Bind(library, "sndGetBasePower", &bound.GetBasePower, &loadError);
        ok &= Bind(library, "sndGetTotalPower", &bound.GetTotalPower, &loadError);
        ok &= Bind(library, "sndGetTotalRMSPower", &bound.GetTotalRMSPower, &loadError);
        ok &= Bind(library, "sndGetDBPower", &bound.GetDBPower, &loadError);
        ok &= Bind(library, "sndGetSNR", &bound.GetSNR, &loadError);
        ok &= Bind(library, "sndGetSpectrum", &bound.GetSpectrum, &loadError);
        ok &= Bind(library, "sndShowData", &bound.ShowData, &loadError);
        ok &= Bind(library, "sndGetShowDataPath", &bound.GetShowDataPath, &loadError);
        ok &= Bind(library, "sndSetLogDirectory", &bound.SetLogDirectory, &loadError);
        ok &= Bind(library, "lumetCreateContext", &bound.CreateContext, &loadError);
        ok &= Bind(library, "lumetDestroyContext", &bound.DestroyContext, &loadError);
        ok &= Bind(library, "lumetAnalyze", &bound.ContextAnalyze, &loadError);
        ok &= Bind(library, "lumetGetResult", &bound.ContextGetResult, &loadError);
        ok &= Bind(library, "lumetShowData", &bound.ContextShowData, &loadError);
        ok &= Bind(library, "lumetFitSine", &bound.FitSine, &loadError);
        ok &= Bind(library, "lumetFindLag", &bound.FindLag, &loadError);
        ok &= Bind(library, "lumetMeasureDistortion", &bound.MeasureDistortion, &loadError);
        ok &= Bind(library, "lumetFindGlitches", &bound.FindGlitches, &loadError);
        // A partly bound table counts as a failure, so the table is never handed out with some
        // entries still null.
        return ok ? &bound : nullptr;
    }();
    // Callers may pass a null error when they do not want the reason.
    if (api == nullptr && error != nullptr) *error = loadError;
    return api;
}

// The pointers in the returned block refer to this Recording's members, so the block is usable
// only while the Recording is alive and unchanged.
LUMET_ANALYZE_PARAM Recording::Param() const {
    LUMET_ANALYZE_PARAM param{};
    param.dwSize = sizeof param;
    param.pwfx = &format;
    param.pData = bytes.data();
    param.dwFrames = frames;
    return param;
}

Recording Record(uint32_t rate, uint16_t bits, const std::vector<ChannelSignal>& channels, uint32_t frames) {
    Recording recording;
    // Zero frames means half a second: at 44100 Hz that is 22050 frames.
    recording.frames = frames != 0 ? frames : rate / 2;
    recording.format = PcmFormat(rate, static_cast<uint16_t>(channels.size()), bits);
    std::vector<std::vector<double>> samples;
    // Each channel gets its own noise seed (1, 2, ...). Noisy channels therefore differ from each
    // other, and every run repeats exactly.
    uint32_t seed = 1;
    for (const ChannelSignal& channel : channels) samples.push_back(Synthesize(channel, rate, recording.frames, seed++));
    recording.bytes = Encode(samples, bits);
    return recording;
}

Figures Query(const LumetApi& api, CHANNEL channel) {
    return {api.GetBaseFreq(channel), api.GetTotalPower(channel), api.GetTotalRMSPower(channel),
            api.GetBasePower(channel), api.GetDBPower(channel)};
}

std::string ErrorText(const LumetApi& api, int code) {
    char text[256];
    // The whole 256-byte buffer size is passed, and the result is read up to its first NUL.
    api.GetErrorString(code, text, sizeof text);
    return text;
}

// The size is a parameter so that tests can hand the library a wrong dwSize.
SNR SnrRecord(int channel, uint32_t size) {
    SNR record{};
    record.dwSize = size;
    record.channel = channel;
    return record;
}

LUMET_RESULT ResultRecord() {
    LUMET_RESULT record{};
    record.dwSize = sizeof record;
    return record;
}

TempDirectory::TempDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumet-test-XXXXXX").string();
    // mkdtemp rewrites the X's in place, which is why the writable data() is passed. If it fails,
    // path_ stays empty; callers check for that and the destructor skips removal.
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempDirectory::~TempDirectory() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

}  // namespace lumet_test
