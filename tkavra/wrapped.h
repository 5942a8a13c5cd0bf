#pragma once
// What every wrapper object shares: one reference count, the wrapped object
// released with the last reference, and the logging of a call around its status.
#include <atomic>
#include <new>
#include <string>

#include "tkavra/log.h"

namespace tkavra {

template <class Outer, class Inner>
class Wrapped : public Outer {
public:
    Wrapped(Inner* inner, const char* name) : inner_(inner), name_(name) {
        Log(MessageClass::Verbose, "%s %p wraps %p", name_, static_cast<void*>(this), static_cast<void*>(inner_));
    }
    virtual ~Wrapped() = default;

    ULONG AddRef() override {
        ULONG count = refs_.fetch_add(1) + 1;
        Log(MessageClass::Verbose, "%s::AddRef returned %u", name_, count);
        return count;
    }

    ULONG Release() override {
        ULONG count = refs_.fetch_sub(1) - 1;
        Log(MessageClass::Verbose, "%s::Release returned %u", name_, count);
        if (count == 0) {
            inner_->Release();
            delete this;
        }
        return count;
    }

    Inner* Unwrapped() const { return inner_; }

protected:
    // Logs the call with its arguments, makes it and logs its outcome; no exception leaves.
    template <class Body>
    HRESULT Call(const char* method, const std::string& arguments, Body&& body) {
        std::string call;
        try {
            call = std::string(name_) + "::" + method;
            Log(MessageClass::TerseVerbose, "%s(%s)", call.c_str(), arguments.c_str());
            return Outcome(call.c_str(), body());
        } catch (const std::bad_alloc&) {
            return Outcome(call.c_str(), KAVRAERR_OUTOFMEMORY);
        } catch (...) {
            return Outcome(call.c_str(), KAVRAERR_GENERIC);
        }
    }

    Inner* const inner_;
    const char* const name_;

private:
    std::atomic<ULONG> refs_{1};
};

// "(x, y, z)" of a vector, for the details lines.
std::string Vector(const TARNVECTOR& v);

}  // namespace tkavra
