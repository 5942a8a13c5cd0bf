"""The same measurements done with numpy/scipy, for lumet's sine fit, distortion and lag tests.

  numpy_reference.py sine RATE APPROX_FREQ SAMPLES.f32
      prints: frequency amplitude phase offset residual_rms
  numpy_reference.py lag REFERENCE.f32 RECORDING.f32
      prints: lag fine_lag confidence polarity
  numpy_reference.py distortion RATE FREQ SAMPLES.f32
      prints: harmonics thd_plus_noise_db thd_db snr_db (FREQ: the tone's exact frequency)
Samples are raw native float32.
"""
import sys

import numpy as np
from scipy.optimize import curve_fit
from scipy.signal import correlate


def sine(rate, approx, path):
    y = np.fromfile(path, dtype=np.float32).astype(np.float64)
    t = np.arange(len(y)) / rate
    w = 2 * np.pi * approx
    # Start from the linear fit at the given frequency, so scipy finds the same minimum.
    (a, b, c), *_ = np.linalg.lstsq(np.column_stack([np.sin(w * t), np.cos(w * t), np.ones_like(t)]), y,
                                    rcond=None)
    model = lambda t, amp, f, ph, off: amp * np.sin(2 * np.pi * f * t + ph) + off
    p, _ = curve_fit(model, t, y, p0=[np.hypot(a, b), approx, np.arctan2(b, a), c],
                     ftol=1e-13, xtol=1e-13, gtol=1e-13, maxfev=10000)
    amp, f, ph, off = p
    if amp < 0:
        amp, ph = -amp, ph + np.pi
    ph = np.angle(np.exp(1j * ph))
    rms = np.sqrt(np.mean((y - model(t, *p)) ** 2))
    print(f"{f:.17g} {amp:.17g} {ph:.17g} {off:.17g} {rms:.17g}")


def lag(reference_path, recording_path):
    ref = np.fromfile(reference_path, dtype=np.float32).astype(np.float64)
    rec = np.fromfile(recording_path, dtype=np.float32).astype(np.float64)
    raw = correlate(rec, ref, mode="valid", method="direct")
    energy = np.convolve(rec * rec, np.ones(len(ref)), mode="valid")
    denominator = np.sqrt(np.sum(ref * ref) * energy)
    quiet = (energy <= 1e-20 * np.sum(rec * rec)) | (denominator == 0)
    score = np.where(quiet, 0.0, raw / np.where(quiet, 1.0, denominator)).clip(-1, 1)
    k = int(np.argmax(np.abs(score)))
    fine = float(k)
    if 0 < k < len(score) - 1 and score[k] != 0:
        before, at, after = np.abs(score[k - 1:k + 2])
        curvature = before - 2 * at + after
        if curvature < 0:
            fine += np.clip(0.5 * (before - after) / curvature, -0.5, 0.5)
    print(f"{k} {fine:.17g} {abs(score[k]):.17g} {-1 if score[k] < 0 else 1}")


def distortion(rate, freq, path):
    y = np.fromfile(path, dtype=np.float32).astype(np.float64)
    n = np.arange(len(y)) - 0.5 * (len(y) - 1)
    harmonics = [h for h in range(2, 11) if h * freq < rate / 2]
    tone = [np.cos(2 * np.pi * freq * n / rate), np.sin(2 * np.pi * freq * n / rate)]
    columns = [np.ones_like(n)] + tone
    for h in harmonics:
        columns += [np.cos(2 * np.pi * h * freq * n / rate), np.sin(2 * np.pi * h * freq * n / rate)]
    p, *_ = np.linalg.lstsq(np.column_stack(columns), y, rcond=None)
    (c, a, b), *_ = np.linalg.lstsq(np.column_stack([np.ones_like(n)] + tone), y, rcond=None)
    tone_rms = np.hypot(a, b) / np.sqrt(2)
    thd_n = np.sqrt(np.mean((y - c - a * tone[0] - b * tone[1]) ** 2))
    noise = np.sqrt(np.mean((y - np.column_stack(columns) @ p) ** 2))
    harmonic_power = 0.5 * np.sum(p[3:] ** 2)
    print(f"{len(harmonics)} {20 * np.log10(thd_n / tone_rms):.17g} "
          f"{10 * np.log10(harmonic_power / tone_rms ** 2):.17g} {20 * np.log10(tone_rms / noise):.17g}")


if __name__ == "__main__":
    if sys.argv[1] == "sine":
        sine(float(sys.argv[2]), float(sys.argv[3]), sys.argv[4])
    elif sys.argv[1] == "distortion":
        distortion(float(sys.argv[2]), float(sys.argv[3]), sys.argv[4])
    else:
        lag(sys.argv[2], sys.argv[3])
