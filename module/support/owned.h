#pragma once
// An interface a case holds: released when the holder goes out of scope (holders
// declared later go first), or earlier by Reset.

template <class T>
struct Owned {
    T* p = nullptr;

    Owned() = default;
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() { Reset(); }
    T* operator->() const { return p; }
    void Reset() {
        if (p != nullptr) p->Release();
        p = nullptr;
    }
};
