#include "lumet/src/fft_plans.h"

#include <new>

namespace lumet {
namespace {

void MakePlannerThreadSafe() {
    // FFTW's planner is global to the process; other users of FFTW in the same process
    // must not race with our planning either.
    static std::once_flag once;
    std::call_once(once, [] { fftw_make_planner_thread_safe(); });
}

}  // namespace

template <class T>
void FftwArray<T>::Reserve(std::size_t count) {
    if (count <= capacity_) return;
    T* fresh = static_cast<T*>(fftw_malloc(count * sizeof(T)));
    if (fresh == nullptr) throw std::bad_alloc();
    fftw_free(data_);
    data_ = fresh;
    capacity_ = count;
}

template class FftwArray<double>;
template class FftwArray<fftw_complex>;

RealFftPlan::RealFftPlan(uint32_t length) : length_(length) {
    MakePlannerThreadSafe();
    FftwArray<double> in;
    FftwArray<fftw_complex> out;
    in.Reserve(length);
    out.Reserve(length / 2 + 1);
    // Estimating keeps the first call of a length short; a measured plan would cost far
    // more to make than it saves at these lengths.
    plan_ = fftw_plan_dft_r2c_1d(static_cast<int>(length), in.data(), out.data(), FFTW_ESTIMATE);
    if (plan_ == nullptr) throw std::bad_alloc();
}

RealFftPlan::~RealFftPlan() { fftw_destroy_plan(plan_); }

void RealFftPlan::Execute(double* in, fftw_complex* out) const {
    fftw_execute_dft_r2c(plan_, in, out);
}

PlanCache& PlanCache::Instance() {
    static PlanCache cache;
    return cache;
}

std::shared_ptr<const RealFftPlan> PlanCache::Get(uint32_t length) {
    std::lock_guard lock(mutex_);
    for (auto it = plans_.begin(); it != plans_.end(); ++it) {
        if ((*it)->Length() == length) {
            plans_.splice(plans_.begin(), plans_, it);
            return plans_.front();
        }
    }
    auto plan = std::make_shared<const RealFftPlan>(length);
    ++made_;
    plans_.push_front(plan);
    if (plans_.size() > kCapacity) plans_.pop_back();
    return plan;
}

std::size_t PlanCache::PlansMade() const {
    std::lock_guard lock(mutex_);
    return made_;
}

void PlanCache::Clear() {
    std::lock_guard lock(mutex_);
    plans_.clear();
}

}  // namespace lumet
