#!/usr/bin/env python3
"""The automatic catalogue on the healthy reference device at clock factor 1 and at the
fast factor, one after the other: both wall times, their ratio, and whether every case
ended with the same verdict at both (not run in CI: factor 1 takes about a quarter hour).

  tools/bench/catalogue_bench.py [--bin build/bin] [--fast 10] [--work DIR]
"""

import argparse
import os
import sys
import tempfile

sys.dont_write_bytecode = True  # nothing left beside the scripts
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "faultmatrix"))
import faultmatrix  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bin", default=os.path.join(faultmatrix.ROOT, "build", "bin"))
    parser.add_argument("--fast", type=int, default=10, help="the fast clock factor (run.sh's)")
    parser.add_argument("--work", help="keep both runs' logs here")
    parser.add_argument("--timeout", type=int, default=3600, help="seconds one run may take")
    args = parser.parse_args()
    cases = faultmatrix.read_catalogue(os.path.join(faultmatrix.ROOT, "module", "host", "catalogue.cpp"))
    work = args.work or tempfile.mkdtemp(prefix="cataloguebench-")
    os.makedirs(work, exist_ok=True)

    runs = {}
    for factor in (args.fast, 1):
        options = argparse.Namespace(bin=args.bin, factor=factor, timeout=args.timeout)
        run = faultmatrix.execute(faultmatrix.Run("", ""), options, cases, work, True)
        runs[factor] = run
        print(f"factor {factor}: {run.seconds:.1f} s, exit status {run.status}, "
              f"status {run.summary.get('Status', '?')}, {len(run.verdicts)} verdicts"
              + (f" ({run.problem})" if run.problem else ""), flush=True)

    fast, slow = runs[args.fast], runs[1]
    differ = [(c.id, slow.verdicts.get(c.id, "-"), fast.verdicts.get(c.id, "-")) for c in cases
              if slow.verdicts.get(c.id) != fast.verdicts.get(c.id)]
    ratio = slow.seconds / fast.seconds if fast.seconds else float("inf")
    print(f"wall time: factor 1 {slow.seconds:.1f} s, factor {args.fast} {fast.seconds:.1f} s, ratio {ratio:.2f}")
    if differ:
        for case_id, at_one, at_fast in differ:
            print(f"verdicts differ: case {case_id}: {at_one} at factor 1, {at_fast} at factor {args.fast}")
    else:
        print(f"verdicts: all {len(cases)} identical")
    print(f"logs: {work}")
    return 1 if differ or fast.problem or slow.problem else 0


if __name__ == "__main__":
    sys.exit(main())
