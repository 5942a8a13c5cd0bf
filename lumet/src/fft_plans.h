#pragma once
// FFTW plans for real transforms, made once per length and shared by all threads.
#include <fftw3.h>

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>

namespace lumet {

// An array from fftw_malloc, so that its alignment always matches the planned arrays.
template <class T>
class FftwArray {
public:
    FftwArray() = default;
    ~FftwArray() { fftw_free(data_); }
    FftwArray(const FftwArray&) = delete;
    FftwArray& operator=(const FftwArray&) = delete;

    // Keeps the memory when it is large enough already; throws std::bad_alloc.
    void Reserve(std::size_t count);
    T* data() const { return data_; }
    std::size_t capacity() const { return capacity_; }

private:
    T* data_ = nullptr;
    std::size_t capacity_ = 0;
};

// A real-to-complex transform of length n (n/2 + 1 complex outputs), out of place.
class RealFftPlan {
public:
    explicit RealFftPlan(uint32_t length);  // throws std::bad_alloc when FFTW cannot plan
    ~RealFftPlan();
    RealFftPlan(const RealFftPlan&) = delete;
    RealFftPlan& operator=(const RealFftPlan&) = delete;

    uint32_t Length() const { return length_; }
    // Any thread; in and out must come from FftwArray.
    void Execute(double* in, fftw_complex* out) const;

private:
    uint32_t length_;
    fftw_plan plan_ = nullptr;
};

class PlanCache {
public:
    static PlanCache& Instance();

    // The plan for a length, made on first use. Holders keep an evicted plan alive.
    std::shared_ptr<const RealFftPlan> Get(uint32_t length);

    std::size_t PlansMade() const;
    void Clear();  // for measuring the first call; holders keep their plans

    // Lengths kept at most; callers use a handful.
    static constexpr std::size_t kCapacity = 16;

private:
    PlanCache() = default;
    mutable std::mutex mutex_;
    std::list<std::shared_ptr<const RealFftPlan>> plans_;  // most recently used first
    std::size_t made_ = 0;
};

}  // namespace lumet
