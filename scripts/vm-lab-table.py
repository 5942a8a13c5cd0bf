#!/usr/bin/env python3
"""Prints the verdicts of the lab's runs (scripts/vm-lab.sh) as a Markdown table, one
row per case, one column per driver, from each run's log file:

  scripts/vm-lab-table.py [--build DIR] DRIVER...     (results of BUILD/vm-lab/DRIVER)

With --details, instead: what each driver reported (its caps line from 34.0, the play
cursor's rate line from 35.3, what the cable wizard said of the mixer and the cable)
and the run's time, one row per driver.
"""

import argparse
import datetime
import os
import re
import sys

END_CASE = re.compile(r"^End Case: ID [\d.]+:(\S+) : (PASS|FAIL|ABORTED|NOT IMPL|PENDING) : (.*) : \[")


def verdicts(log):
    found = {}
    names = {}
    with open(log, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = END_CASE.match(line.rstrip("\r\n"))
            if m:
                found[m.group(1)] = m.group(2)
                names[m.group(1)] = m.group(3).split("\\")[-1]
    return found, names


START_RUN = re.compile(r"^Start Tests:.*:\[(.*)\]")
END_RUN = re.compile(r"^End Tests:.*:\[(.*)\]")
CAPS = re.compile(r"^\s*dwFlags=0x[0-9a-f]+ (rates .*)")
RATE = re.compile(r"^Play cursor rate over (\d+) ms: ([\d.]+) frames per second, ([+-]\d+) ppm from the format's (\d+)")
WIZARD = ("Loopback cable detected", "cannot detect loopback cable", "Wizard cannot adjust mixer",
          "The playback mixer has no volume control")


def details(log):
    found = {"caps": "-", "rate": "-", "wizard": [], "time": "-"}
    start = end = None
    with open(log, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.rstrip("\r\n")
            m = START_RUN.match(line)
            if m and start is None:
                start = m.group(1)
            m = END_RUN.match(line)
            if m:
                end = m.group(1)
            m = CAPS.match(line)
            if m and found["caps"] == "-":
                found["caps"] = m.group(1)
            m = RATE.match(line)
            if m and found["rate"] == "-":
                found["rate"] = f"{m.group(3)} ppm ({m.group(2)} frames per second for {m.group(4)}, over {m.group(1)} ms)"
            for said in WIZARD:
                if said in line and said not in found["wizard"]:
                    found["wizard"].append(said)
    if start and end:
        fmt = "%a %b %d %H:%M:%S %Y"
        seconds = (datetime.datetime.strptime(end, fmt) - datetime.datetime.strptime(start, fmt)).total_seconds()
        found["time"] = f"{int(seconds)} s"
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build")
    parser.add_argument("--details", action="store_true")
    parser.add_argument("drivers", nargs="+")
    args = parser.parse_args()
    if args.details:
        print("| Driver | Caps (34.0) | Cursor rate (35.3) | Cable wizard | Run time |")
        print("|---|---|---|---|---|")
        for driver in args.drivers:
            log = os.path.join(args.build, "vm-lab", driver, "home", "sorrel.log")
            if not os.path.exists(log):
                print(f"vm-lab-table: no log {log}", file=sys.stderr)
                return 1
            d = details(log)
            print(f"| {driver} | {d['caps']} | {d['rate']} | {'; '.join(d['wizard']) or '-'} | {d['time']} |")
        return 0
    columns, names, order = [], {}, []
    for driver in args.drivers:
        log = os.path.join(args.build, "vm-lab", driver, "home", "sorrel.log")
        if not os.path.exists(log):
            print(f"vm-lab-table: no log {log}", file=sys.stderr)
            return 1
        found, named = verdicts(log)
        columns.append(found)
        for case in found:
            if case not in names:
                order.append(case)
            names.setdefault(case, named[case])
    print("| Case | " + " | ".join(args.drivers) + " |")
    print("|---|" + "---|" * len(args.drivers))
    for case in order:
        cells = [column.get(case, "-") for column in columns]
        print(f"| {case} {names[case]} | " + " | ".join(cells) + " |")
    totals = [f"{sum(v == 'PASS' for v in c.values())} PASS, {sum(v != 'PASS' for v in c.values())} other"
              for c in columns]
    print("| **Total** | " + " | ".join(totals) + " |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
