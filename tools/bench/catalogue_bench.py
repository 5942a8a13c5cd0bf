#!/usr/bin/env python3
"""The automatic catalogue on the healthy reference device on the virtual clock (or at a
fast factor) and at clock factor 1, one after the other: the wall time and CPU time of
each, the clock time the cases asked for (what the virtual run reports: the least a run
on a real device takes), and whether every case ended with the same verdict in both.
Not run in CI: factor 1 takes about a quarter hour.

  tools/bench/catalogue_bench.py [--bin build/bin] [--fast virtual] [--work DIR]
"""

import argparse
import os
import re
import resource
import sys
import tempfile

sys.dont_write_bytecode = True  # nothing left beside the scripts
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "faultmatrix"))
import faultmatrix  # noqa: E402


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def virtual_seconds(run):
    """The clock time the program reported for the run (virtual clock only), or None."""
    try:
        with open(os.path.join(run.home, "output.txt"), encoding="utf-8", errors="replace") as f:
            found = re.findall(r"the run took ([0-9.]+) s of virtual time", f.read())
    except OSError:
        return None
    return float(found[-1]) if found else None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bin", default=os.path.join(faultmatrix.ROOT, "build", "bin"))
    parser.add_argument("--fast", type=faultmatrix.clock_setting, default="virtual",
                        help="the clock to compare with factor 1 (run.sh's: virtual)")
    parser.add_argument("--work", help="keep both runs' logs here")
    parser.add_argument("--timeout", type=int, default=3600, help="seconds one run may take")
    args = parser.parse_args()
    cases = faultmatrix.read_catalogue(os.path.join(faultmatrix.ROOT, "module", "host", "catalogue.cpp"))
    work = args.work or tempfile.mkdtemp(prefix="cataloguebench-")
    os.makedirs(work, exist_ok=True)

    runs, cpu = {}, {}
    for clock in (args.fast, "1"):
        options = argparse.Namespace(bin=args.bin, factor=clock, timeout=args.timeout)
        before = children_cpu()
        run = faultmatrix.execute(faultmatrix.Run("", ""), options, cases, work, True)
        cpu[clock] = children_cpu() - before
        runs[clock] = run
        print(f"clock {clock}: {run.seconds:.1f} s wall, {cpu[clock]:.1f} s CPU, exit status {run.status}, "
              f"status {run.summary.get('Status', '?')}, {len(run.verdicts)} verdicts"
              + (f" ({run.problem})" if run.problem else ""), flush=True)

    fast, slow = runs[args.fast], runs["1"]
    differ = [(c.id, slow.verdicts.get(c.id, "-"), fast.verdicts.get(c.id, "-")) for c in cases
              if slow.verdicts.get(c.id) != fast.verdicts.get(c.id)]
    ratio = slow.seconds / fast.seconds if fast.seconds else float("inf")
    print(f"wall time: factor 1 {slow.seconds:.1f} s, {args.fast} {fast.seconds:.1f} s, ratio {ratio:.1f}")
    print(f"CPU time: factor 1 {cpu['1']:.1f} s, {args.fast} {cpu[args.fast]:.1f} s")
    asked = virtual_seconds(fast)
    if asked is not None:
        print(f"clock time the cases asked for: {asked:.1f} s; factor 1 took {slow.seconds:.1f} s of wall time, "
              f"{slow.seconds / asked * 100:.1f} % of it")
    if differ:
        for case_id, at_one, at_fast in differ:
            print(f"verdicts differ: case {case_id}: {at_one} at factor 1, {at_fast} on {args.fast}")
    else:
        print(f"verdicts: all {len(cases)} identical")
    print(f"logs: {work}")
    return 1 if differ or fast.problem or slow.problem else 0


if __name__ == "__main__":
    sys.exit(main())
