#!/usr/bin/env python3
"""The rate of a stream's position as the kernel reports it, from the lines that
scripts/vm-lab/pointer-probe.sh prints in the guest (console.log of the lab run):

  scripts/vm-lab.sh --driver es1370 --guest-command "$(cat scripts/vm-lab/pointer-probe.sh)"
  scripts/vm-lab/pointer-rate.py build/vm-lab/es1370/console.log

Prints the hardware parameters, the rate of hw_ptr over the whole run and over each
0.8 s span against the kernel's monotonic clock, and the steps hw_ptr made between
samples."""
import statistics
import sys


def main(path):
    rows, rate = [], 48000
    for line in open(path, errors="replace"):
        line = line.strip()
        if line.startswith("params "):
            print(line[len("params "):])
            if line.split()[1:2] == ["rate:"]:
                rate = int(line.split()[2])
            continue
        parts = line.split()
        if len(parts) == 4 and parts[0] == "probe":
            try:
                rows.append((int(parts[1]) / 1e9, int(parts[2]), int(parts[3])))
            except ValueError:
                pass
    if len(rows) < 10:
        sys.exit(f"{path}: fewer than 10 samples")
    ppm = lambda frames, seconds: (frames / seconds / rate - 1) * 1e6
    (t0, p0, _), (t1, p1, _) = rows[0], rows[-1]
    print(f"{len(rows)} samples over {t1 - t0:.2f} s: hw_ptr {(p1 - p0) / (t1 - t0):.1f} frames/s "
          f"({ppm(p1 - p0, t1 - t0):+.0f} ppm from {rate})")
    spans = []
    for i, (ta, pa, _) in enumerate(rows):
        later = next(((tb, pb) for tb, pb, _ in rows[i + 1:] if tb - ta >= 0.8), None)
        if later:
            spans.append(ppm(later[1] - pa, later[0] - ta))
    print(f"0.8 s spans: {len(spans)}, ppm min {min(spans):+.0f} median {statistics.median(spans):+.0f} "
          f"max {max(spans):+.0f}")
    steps = sorted({rows[i + 1][1] - rows[i][1] for i in range(len(rows) - 1)})
    print("hw_ptr steps between samples:", " ".join(map(str, steps[:12])), "..." if len(steps) > 12 else "")


if __name__ == "__main__":
    main(sys.argv[1])
