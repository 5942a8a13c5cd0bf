#pragma once
// The reference card's behaviour where a driver can go wrong: the named faults it
// was told to show (faults.h), as the policy the card engine asks. With no fault
// set it answers as the healthy device does.
#include <atomic>
#include <memory>

#include "kavra/core/config.h"
#include "kavra/core/policy.h"
#include "kavra/reference/faults.h"

namespace kavra::reference {

struct CardSettings;

class FaultPolicy final : public CardPolicy {
public:
    explicit FaultPolicy(const Faults& faults) : f_(faults) {}

    const Faults& GetFaults() const { return f_; }

    const char* Admit(Call call, std::uint32_t count) const override;
    const char* AdmitControl(Control control, std::int64_t value) const override;
    const char* AdmitPrimaryFormat(const tWAVEFORMATEX& format) const override;

    std::int64_t ReadBack(Control control, std::int64_t value) const override;
    std::int64_t PrimaryReadBack(Control control, std::int64_t value, std::uint32_t& reads) const override;
    void SourceAsRead(SourceParams& params) const override;
    void ListenerAsRead(ListenerParams& params) const override;
    tWAVEFORMATEX PrimaryFormatReported(const tWAVEFORMATEX& format) const override;
    bool CaptureFormatMisreported() const override { return f_.captureFormatWrong; }
    DWORD CaptureBufferBytesReported(DWORD bytes) const override { return f_.captureCapsWrong ? bytes / 2 : bytes; }

    bool ChecksOrientation() const override { return !f_.orientationUnchecked; }

    double RateFactor() const override { return 1.0 + f_.cursorDrift / 100.0; }
    DWORD PlayCursorFor(const BufferCore& buffer, DWORD cursor) const override;
    DWORD WriteCursorFor(DWORD play, DWORD gap, DWORD ringBytes) const override;
    void CursorsReported(const BufferCore& buffer, DWORD* play, DWORD* write) const override;
    std::uint64_t PositionFrameFor(std::uint64_t frame) const override;
    DWORD StatusFor(const BufferCore& buffer, bool heardPlaying, DWORD status) const override;

    bool HardwareVoicesRefused() const override { return f_.hardwareCreateFails; }
    bool FakesHardwareVoices() const override { return f_.capsFreeNeverDrops; }
    bool PlacesInSoftware(DWORD playFlags) const override;
    int VictimFor(const std::vector<VoiceHolder>& holders, int chosen) const override;
    std::uint32_t TerminationDelayMs() const override { return f_.terminateLateMs; }
    bool ReleaseBreaksSharers() const override { return f_.releaseBreaksCopies; }
    const char* BrokenSamplesReason() const override {
        return "its samples were released (fault release_breaks_copies)";
    }
    float HardwareGain() const override { return hardwareGain_; }

    std::uint32_t PrimaryStartReadsAtZero() const override { return f_.primaryCursorLateReads; }
    bool PrimaryStopKeepsCursor() const override { return f_.primaryCursorKept; }
    bool PrimaryLostOnPlay() const override { return f_.primaryLostOnPlay; }

    void ArrangeNotifications(NotifyPositions& positions, NotifyEvents& stop) const override;

    std::uint64_t CaptureReadUnit(const CaptureRun& run, std::uint64_t unit) const override;
    bool CaptureCursorLeads() const override { return !f_.captureCursorStall; }
    DWORD CaptureStatusFor(DWORD status) const override;

private:
    static float GainOf(std::int32_t db);

    const Faults f_;
    const float hardwareGain_ = GainOf(f_.hardwareLevelDb);
    // Plays of a playing buffer in the session (the policy lives as long as the session).
    mutable std::atomic<std::uint32_t> playWhilePlayingCalls_{0};
};

// The card's configuration for a session with its faults installed as its policy.
CardConfig ConfigWithFaults(const CardSettings& card);

}  // namespace kavra::reference
