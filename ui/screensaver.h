#pragma once
// Keeps the screen saver away while a run is in progress, through the desktop's
// screen-saver inhibit service; without one (no session bus, no service) nothing
// happens. GUI thread only.
#include <cstdint>

namespace ui {

class ScreenSaverInhibitor {
public:
    ScreenSaverInhibitor() = default;
    ~ScreenSaverInhibitor() { Release(); }
    ScreenSaverInhibitor(const ScreenSaverInhibitor&) = delete;
    ScreenSaverInhibitor& operator=(const ScreenSaverInhibitor&) = delete;

    void Hold();
    void Release();
    bool Held() const { return m_held; }

private:
    bool m_held = false;
    std::uint32_t m_cookie = 0;
};

}  // namespace ui
