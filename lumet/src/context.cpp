/*
 * Context holds one analysis behind a mutex and turns its stored figures and power spectra into
 * the reported values: dB levels, SNR, per-bin spectrum levels and display snapshots. Analyze
 * checks the request before locking and then runs the analyzer straight into analysis_. The valid_
 * flag gates Report, Spectrum and Snapshot, which answer LUMET_E_NO_ANALYSIS until an analysis
 * succeeds and again after one fails for lack of memory. ThreadContext creates one Context per
 * calling thread on first use, and ResetThreadContext drops it.
 */
#include "lumet/src/context.h"

#include "lumet/src/errors.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

namespace lumet {
namespace {

// Spectrum level of a bin's power: 20 log10(2 |X| / (windowSum * 32767)).
float BinLevel(double power, double windowSum) {
    // A tone of amplitude A on a bin shows |X| = 0.5 * A * windowSum, so this gives A / 32767; a
    // full-scale sine reads 0 dB.
    const double amplitude = 2.0 * std::sqrt(power) / (windowSum * 32767.0);
    // The negated test sends zero power and NaN to the floor instead of taking log10 of them.
    if (!(amplitude > 0.0)) return static_cast<float>(LUMET_DB_SILENCE);
    return static_cast<float>(std::max(LUMET_DB_SILENCE, 20.0 * std::log10(amplitude)));
}

}  // namespace

double PowerToDb(double power) {
    // Zero, negative and NaN powers read -200 dB; a sine of half full-scale amplitude, power
    // 134209286, reads -6.02 dB.
    if (!(power > 0.0)) return LUMET_DB_SILENCE;
    return std::max(LUMET_DB_SILENCE, 10.0 * std::log10(power / kFullScalePower));
}

double SnrDb(double basePower, double rest) {
    constexpr double kLimit = 200.0;
    if (!(basePower > 0.0)) return -kLimit;
    // A rest below 1e-20 of the base power would exceed 200 dB anyway, and this test also avoids
    // dividing by zero.
    if (!(rest > basePower * 1e-20)) return kLimit;
    return std::clamp(10.0 * std::log10(basePower / rest), -kLimit, kLimit);
}

template <class Param>
int Context::Analyze(const Param* param) {
    Request request;
    // A refused request returns before the lock and leaves analysis_ and valid_ as they were.
    if (int rc = ParseRequest(param, &request); rc != LUMET_OK) return rc;
    std::lock_guard lock(mutex_);
    try {
        analyzer_.Run(request, &analysis_);
    } catch (const std::bad_alloc&) {
        valid_ = false;  // half overwritten
        SetFailureDetail(LUMET_E_NO_MEMORY, std::to_string(request.frames) + " frames");
        return LUMET_E_NO_MEMORY;
    }
    valid_ = true;
    return LUMET_OK;
}

// The template body is only in this file, so both request records are instantiated here.
template int Context::Analyze(const LUMET_ANALYZE_PARAM*);
template int Context::Analyze(const LUMET_ANALYZE_PARAM_W*);

int Context::Report(int channel, ChannelReport* out) const {
    *out = ChannelReport{};
    std::lock_guard lock(mutex_);
    if (!valid_) return LUMET_E_NO_ANALYSIS;
    const int slot = analysis_.Slot(channel);
    if (slot < 0) return LUMET_E_CHANNEL;
    const ChannelFigures& f = analysis_.figures[slot];
    out->baseFreq = f.baseFreq;
    out->totalPower = f.totalPower;
    out->rmsPower = std::sqrt(f.totalPower);
    out->basePower = f.basePower;
    out->dbPower = PowerToDb(f.totalPower);
    out->snr = SnrDb(f.basePower, f.restPower);
    out->snrSignal = f.basePower;
    out->snrNoise = f.restPower;
    return LUMET_OK;
}

int Context::Spectrum(int channel, float* levels, uint32_t capacity, uint32_t* bins, double* binWidth) const {
    std::lock_guard lock(mutex_);
    if (!valid_) return LUMET_E_NO_ANALYSIS;
    const int slot = analysis_.Slot(channel);
    if (slot < 0) return LUMET_E_CHANNEL;
    const std::vector<double>& power = analysis_.power[slot];
    const auto count = static_cast<uint32_t>(power.size());
    if (bins != nullptr) *bins = count;
    if (binWidth != nullptr) *binWidth = analysis_.BinWidth();
    // A null levels pointer is only a size query, and it succeeds only when bins can take the
    // count.
    if (levels == nullptr) return bins != nullptr ? LUMET_OK : LUMET_E_BUFFER;
    if (capacity < count) return LUMET_E_BUFFER;
    for (uint32_t k = 0; k < count; ++k) levels[k] = BinLevel(power[k], analysis_.windowSum);
    return LUMET_OK;
}

int Context::Snapshot(SpectrumSnapshot* out) const {
    std::lock_guard lock(mutex_);
    if (!valid_) return LUMET_E_NO_ANALYSIS;
    out->rate = analysis_.rate;
    out->frames = analysis_.frames;
    out->bitsPerSample = analysis_.bitsPerSample;
    out->rectangularWindow = analysis_.window == Window::Rectangular;
    out->binWidth = analysis_.BinWidth();
    out->traces.clear();
    // Only slots 0 and 1 become traces; the combined stereo slot 2 is never drawn.
    static const char* const kStereoNames[] = {"Left", "Right"};
    for (unsigned slot = 0; slot < analysis_.channels; ++slot) {
        SpectrumTrace trace;
        trace.name = analysis_.channels == 1 ? "Mono" : kStereoNames[slot];
        const std::vector<double>& power = analysis_.power[slot];
        trace.levels.resize(power.size());
        for (std::size_t k = 0; k < power.size(); ++k) trace.levels[k] = BinLevel(power[k], analysis_.windowSum);
        trace.baseFreq = analysis_.figures[slot].baseFreq;
        trace.dbPower = PowerToDb(analysis_.figures[slot].totalPower);
        out->traces.push_back(std::move(trace));
    }
    return LUMET_OK;
}

void Context::SetPicturePath(std::string path) {
    std::lock_guard lock(mutex_);
    picturePath_ = std::move(path);
}

std::string Context::PicturePath() const {
    std::lock_guard lock(mutex_);
    return picturePath_;
}

namespace {
std::unique_ptr<Context>& ThreadSlot() {
    // This lives per thread and is destroyed at thread exit or by ResetThreadContext.
    thread_local std::unique_ptr<Context> context;
    return context;
}
}  // namespace

Context& ThreadContext() {
    auto& slot = ThreadSlot();
    if (!slot) slot = std::make_unique<Context>();
    return *slot;
}

void ResetThreadContext() { ThreadSlot().reset(); }

}  // namespace lumet
