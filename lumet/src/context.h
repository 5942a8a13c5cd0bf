#pragma once
// One caller's last analysis, guarded so that several threads may share it.
#include "lumet/lumet.h"
#include "lumet/src/analysis.h"
#include "lumet/src/analysis_snapshot.h"

#include <mutex>
#include <string>

namespace lumet {

struct ChannelReport {
    double baseFreq = LUMET_NO_VALUE;
    double totalPower = LUMET_NO_VALUE;
    double rmsPower = LUMET_NO_VALUE;
    double basePower = LUMET_NO_VALUE;
    double dbPower = LUMET_DB_NO_VALUE;
    double snr = LUMET_DB_NO_VALUE;
    double snrSignal = LUMET_NO_VALUE;  // the powers the SNR compares
    double snrNoise = LUMET_NO_VALUE;
};

// Decibels re a full-scale sine, never below LUMET_DB_SILENCE.
double PowerToDb(double power);
// SNR in dB of a tone against the rest of the power, clamped to +-200.
double SnrDb(double basePower, double rest);

class Context {
public:
    // On failure the previous analysis stays in place.
    template <class Param>
    int Analyze(const Param* param);

    int Report(int channel, ChannelReport* out) const;
    int Spectrum(int channel, float* levels, uint32_t capacity, uint32_t* bins, double* binWidth) const;
    int Snapshot(SpectrumSnapshot* out) const;

    // The path of the last picture ShowData wrote from this context ("" after a window).
    void SetPicturePath(std::string path);
    std::string PicturePath() const;

private:
    mutable std::mutex mutex_;
    Analyzer analyzer_;
    Analysis analysis_;
    bool valid_ = false;
    std::string picturePath_;
};

// The calling thread's own context, made on first use.
Context& ThreadContext();
// Drops the calling thread's context (a fresh one is made on next use).
void ResetThreadContext();

}  // namespace lumet
