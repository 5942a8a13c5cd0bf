#!/usr/bin/env python3
"""Prints the verdicts of the lab's runs (scripts/vm-lab.sh) as a Markdown table, one
row per case, one column per driver, from each run's log file:

  scripts/vm-lab-table.py [--build DIR] DRIVER...     (results of BUILD/vm-lab/DRIVER)
"""

import argparse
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


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build")
    parser.add_argument("drivers", nargs="+")
    args = parser.parse_args()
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
