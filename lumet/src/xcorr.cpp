// The raw correlation comes from FFTs of length >= the recording (no wrap for lags >= 0);
// each lag is then divided by the energy of the recording under the reference.
#include "lumet/src/xcorr.h"

#include "lumet/src/fft_plans.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace lumet {
namespace {

// The shared cache holds forward plans only; the inverse ones live here, likewise kept.
class InversePlan {
public:
    explicit InversePlan(uint32_t length) : length_(length) {
        FftwArray<fftw_complex> in;
        FftwArray<double> out;
        in.Reserve(length / 2 + 1);
        out.Reserve(length);
        plan_ = fftw_plan_dft_c2r_1d(static_cast<int>(length), in.data(), out.data(), FFTW_ESTIMATE);
        if (plan_ == nullptr) throw std::bad_alloc();
    }
    ~InversePlan() { fftw_destroy_plan(plan_); }
    InversePlan(const InversePlan&) = delete;
    InversePlan& operator=(const InversePlan&) = delete;

    uint32_t Length() const { return length_; }
    void Execute(fftw_complex* in, double* out) const { fftw_execute_dft_c2r(plan_, in, out); }

private:
    uint32_t length_;
    fftw_plan plan_ = nullptr;
};

std::shared_ptr<const InversePlan> GetInversePlan(uint32_t length) {
    static std::mutex mutex;
    static std::list<std::shared_ptr<const InversePlan>> plans;
    std::lock_guard lock(mutex);
    for (auto it = plans.begin(); it != plans.end(); ++it) {
        if ((*it)->Length() == length) {
            plans.splice(plans.begin(), plans, it);
            return plans.front();
        }
    }
    plans.push_front(std::make_shared<const InversePlan>(length));
    if (plans.size() > PlanCache::kCapacity) plans.pop_back();
    return plans.front();
}

// Smallest 2^a 3^b 5^c >= n: FFTW is fast on these.
uint32_t FastLength(std::size_t n) {
    uint64_t best = 1;
    while (best < n) best *= 2;
    for (uint64_t p5 = 1; p5 < best; p5 *= 5)
        for (uint64_t p35 = p5; p35 < best; p35 *= 3) {
            uint64_t v = p35;
            while (v < n) v *= 2;
            best = std::min(best, v);
        }
    return static_cast<uint32_t>(best);
}

}  // namespace

LagEstimate FindLag(const float* reference, std::size_t referenceLength, const float* recording,
                    std::size_t recordingLength) {
    const uint32_t length = FastLength(recordingLength);
    // The forward plan first: making it makes FFTW's planner safe for the inverse one too.
    const auto forward = PlanCache::Instance().Get(length);
    const auto inverse = GetInversePlan(length);

    const std::size_t bins = length / 2 + 1;
    FftwArray<double> time;
    FftwArray<fftw_complex> ref, rec;
    time.Reserve(length);
    ref.Reserve(bins);
    rec.Reserve(bins);
    std::fill(time.data(), time.data() + length, 0.0);
    std::copy(reference, reference + referenceLength, time.data());
    forward->Execute(time.data(), ref.data());
    std::fill(time.data(), time.data() + length, 0.0);
    std::copy(recording, recording + recordingLength, time.data());
    forward->Execute(time.data(), rec.data());
    // conj(REF) REC transforms back to sum_n reference[n] recording[n + k].
    for (std::size_t k = 0; k < bins; ++k) {
        const double re = ref.data()[k][0] * rec.data()[k][0] + ref.data()[k][1] * rec.data()[k][1];
        const double im = ref.data()[k][0] * rec.data()[k][1] - ref.data()[k][1] * rec.data()[k][0];
        rec.data()[k][0] = re;
        rec.data()[k][1] = im;
    }
    inverse->Execute(rec.data(), time.data());

    double referenceEnergy = 0, recordingEnergy = 0;
    for (std::size_t i = 0; i < referenceLength; ++i) referenceEnergy += double(reference[i]) * reference[i];
    const std::size_t lags = recordingLength - referenceLength + 1;
    std::vector<double> score(lags);
    // The window's energy slides along; long double keeps the running sum from drifting.
    long double window = 0;
    for (std::size_t i = 0; i < referenceLength; ++i) window += double(recording[i]) * recording[i];
    for (std::size_t i = 0; i < recordingLength; ++i) recordingEnergy += double(recording[i]) * recording[i];
    // Windows this quiet hold only rounding left in the FFT's output.
    const double floor = 1e-20 * recordingEnergy;
    for (std::size_t k = 0; k < lags; ++k) {
        if (k > 0) {
            const double out = recording[k - 1], in = recording[k + referenceLength - 1];
            window += (long double)(in) * in - (long double)(out) * out;
        }
        const double energy = static_cast<double>(window);
        const double denominator = std::sqrt(referenceEnergy * energy);
        score[k] = energy > floor && denominator > 0 ? time.data()[k] / length / denominator : 0.0;
        score[k] = std::clamp(score[k], -1.0, 1.0);
    }

    LagEstimate estimate;
    std::size_t peak = 0;
    for (std::size_t k = 1; k < lags; ++k)
        if (std::abs(score[k]) > std::abs(score[peak])) peak = k;
    estimate.lag = static_cast<int64_t>(peak);
    estimate.fineLag = double(peak);
    estimate.confidence = std::abs(score[peak]);
    estimate.polarity = score[peak] < 0 ? -1 : 1;
    if (peak > 0 && peak + 1 < lags && estimate.confidence > 0) {
        const double before = std::abs(score[peak - 1]), at = estimate.confidence, after = std::abs(score[peak + 1]);
        const double curvature = before - 2 * at + after;
        if (curvature < 0) estimate.fineLag += std::clamp(0.5 * (before - after) / curvature, -0.5, 0.5);
    }
    return estimate;
}

}  // namespace lumet
