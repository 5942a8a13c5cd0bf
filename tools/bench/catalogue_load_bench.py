#!/usr/bin/env python3
"""The automatic catalogue on the healthy reference device, run after run, beside busy
loops that keep every core loaded: how many runs passed every case, and the wall time of each.
On the virtual clock the verdicts cannot depend on the load; at a factor they may.

  tools/bench/catalogue_load_bench.py [--bin build/bin] [--runs 10] [--loops 4] [--clock virtual]
"""

import argparse
import os
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # nothing left beside the scripts
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "faultmatrix"))
import faultmatrix  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bin", default=os.path.join(faultmatrix.ROOT, "build", "bin"))
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--loops", type=int, default=4, help="busy loops beside the runs")
    parser.add_argument("--clock", type=faultmatrix.clock_setting, default="virtual")
    parser.add_argument("--work", help="keep the runs' logs here")
    parser.add_argument("--timeout", type=int, default=1800, help="seconds one run may take")
    args = parser.parse_args()
    cases = faultmatrix.read_catalogue(os.path.join(faultmatrix.ROOT, "module", "host", "catalogue.cpp"))
    work = args.work or tempfile.mkdtemp(prefix="catalogueload-")
    os.makedirs(work, exist_ok=True)

    loops = [subprocess.Popen(["sh", "-c", "while :; do :; done"]) for _ in range(args.loops)]
    clean = 0
    try:
        for number in range(1, args.runs + 1):
            options = argparse.Namespace(bin=args.bin, factor=args.clock, timeout=args.timeout)
            run = faultmatrix.execute(faultmatrix.Run("", ""), options, cases, work, True)
            passed = sum(1 for verdict in run.verdicts.values() if verdict == "PASS")
            others = sorted(f"{case} {verdict}" for case, verdict in run.verdicts.items() if verdict != "PASS")
            ok = not run.problem and run.summary.get("Status") == "PASS" and not others
            clean += ok
            print(f"run {number}: {passed} PASS of {len(run.verdicts)} in {run.seconds:.1f} s"
                  + (f"; {', '.join(others)}" if others else "") + (f" ({run.problem})" if run.problem else ""),
                  flush=True)
    finally:
        for loop in loops:
            loop.kill()
            loop.wait()
    print(f"{clean} of {args.runs} runs all PASS beside {args.loops} busy loops (clock {args.clock}); logs {work}")
    return 0 if clean == args.runs else 1


if __name__ == "__main__":
    sys.exit(main())
