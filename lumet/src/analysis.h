#pragma once
// The result of one analysis and the work that produces it.
#include "lumet/lumet.h"
#include "lumet/src/fft_plans.h"
#include "lumet/src/request.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace lumet {

// Power of a full-scale sine in 16-bit units: the 0 dB reference.
inline constexpr double kFullScalePower = 32767.0 * 32767.0 / 2.0;

struct ChannelFigures {
    double baseFreq = 0.0;
    double totalPower = 0.0;     // mean square
    double basePower = 0.0;
    double restPower = 0.0;  // everything but the base component (noise and distortion)
};

// Slots: 0 mono or left, 1 right, 2 both channels of stereo data.
struct Analysis {
    uint32_t rate = 0;
    uint32_t frames = 0;
    uint16_t channels = 0;
    uint16_t bitsPerSample = 0;
    Window window = Window::Hann;
    double windowSum = 0.0;
    double windowEnergy = 0.0;  // sum of the squared window coefficients
    std::array<std::vector<double>, 3> power;  // |X[k]|^2 for k = 0 .. frames/2
    std::array<ChannelFigures, 3> figures;

    double BinWidth() const { return double(rate) / frames; }
    std::size_t Bins() const { return frames / 2 + 1; }
    // The slot a channel selector reads, or -1 when the selector is not 0..3.
    int Slot(int channel) const;
};

// Reuses its buffers and plan while the length stays the same, so that repeated analyses
// of one length neither allocate nor plan.
class Analyzer {
public:
    // Fills *out from a checked request. Throws std::bad_alloc.
    void Run(const Request& request, Analysis* out);

private:
    void Prepare(const Request& request);
    void TransformChannel(const Request& request, unsigned channel, Analysis* out);

    FftwArray<double> samples_;
    FftwArray<fftw_complex> bins_;
    std::vector<double> window_;
    double windowEnergy_ = 0.0;
    Window windowKind_ = Window::Hann;
    std::shared_ptr<const RealFftPlan> plan_;
};

// The strongest peak within [minFreq, maxFreq] above the DC lobe, refined between bins,
// and the power of the rest of the spectrum.
ChannelFigures FindBase(const std::vector<double>& power, const Analysis& analysis,
                        double minFreq, double maxFreq, double totalPower);

}  // namespace lumet
