#!/usr/bin/env python3
"""Writes a settings file that selects the automatic cases named by their IDs, in
catalogue order, for a run with /R:

  tools/faultmatrix/select_cases.py OUTPUT ID [ID...]      (IDs as 35.2 or 205)

Exit status 2 when an ID names no automatic case.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import faultmatrix  # noqa: E402


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    output, wanted = argv[1], argv[2:]
    cases = faultmatrix.read_catalogue(os.path.join(faultmatrix.ROOT, "module", "host", "catalogue.cpp"))
    known = {c.id for c in cases}
    unknown = [i for i in wanted if i not in known]
    if unknown:
        print(f"select_cases: no automatic case {', '.join(unknown)}", file=sys.stderr)
        return 2
    faultmatrix.write_selection(output, [c for c in cases if c.id in wanted])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
