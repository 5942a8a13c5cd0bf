#pragma once
// Test helpers shared by the device suites: reference-counted objects released at
// scope end, and environment settings (the reference device's among them) that
// hold for a scope.
#include <cstdlib>
#include <memory>
#include <string>

namespace testenv {

struct Releaser {
    template <class T>
    void operator()(T* object) const {
        if (object != nullptr) object->Release();
    }
};
template <class T>
using Ref = std::unique_ptr<T, Releaser>;

// Sets (or with null unsets) an environment variable for the scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (had_) {
            ::setenv(name_.c_str(), old_.c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    bool had_ = false;
    std::string old_;
};

// The reference device's settings and faults for a scope (read when a device
// object opens a card session, or when devices are listed).
struct Reference {
    Reference(const char* devices, const char* faults)
        : devices_("SORREL_REFERENCE_DEVICES", devices), faults_("SORREL_REFERENCE_FAULTS", faults) {}
    ScopedEnv devices_;
    ScopedEnv faults_;
};

}  // namespace testenv
