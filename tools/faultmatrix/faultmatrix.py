#!/usr/bin/env python3
"""Runs the automatic catalogue on the healthy reference device and every fault of the
fault table over the cases it targets, each run as the program runs (build/bin/sorrel,
unattended, headless, a selection file per run), and reports what was detected: the
cases each fault made fail, and the FAIL messages of the families (failmessages.py)
the fault runs logged.

  tools/faultmatrix/faultmatrix.py [--bin build/bin] [--report docs/fidelity.md] [--jobs N]

Exit status 0 when every targeted case ended with its expected verdict, every automatic
case passed on the healthy device with the whole-catalogue statistics right, and every
FAIL message was logged by a fault run or is declared unreachable; 1 on a missed
detection, a false failure, a wrong statistic or a FAIL message neither reached nor
declared; 2 when the table, the catalogue, FAULTS.md or the declarations disagree (a
fault without a row, an unknown case, a case that is neither targeted nor explained, a
message declared unreachable that a fault reached or that no family logs any more).
"""

import argparse
import concurrent.futures
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field

sys.dont_write_bytecode = True  # no cache of the helper beside the sources
import failmessages  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MODULE_SECTION = "Kavra Driver Test - Version 5.1"
VERDICTS = ("PASS", "FAIL", "ABORTED", "NOT IMPL", "PENDING")
END_CASE = re.compile(r"^End Case: ID \d+\.\d+:(\S+) : (PASS|FAIL|ABORTED|NOT IMPL|PENDING) : ")


class TableError(Exception):
    pass


@dataclass
class Case:
    id: str
    name: str        # the full name the harness uses in a selection
    render: bool
    capture: bool


@dataclass
class Run:
    faults: str      # "" for none
    devices: str
    expect: dict = field(default_factory=dict)   # case id -> verdict
    notes: list = field(default_factory=list)
    blanket: str = ""   # "all", "render" or "capture" when the row names every such case
    # filled in by the run
    verdicts: dict = field(default_factory=dict)
    summary: dict = field(default_factory=dict)
    home: str = ""
    status: int = 0
    seconds: float = 0.0
    problem: str = ""

    @property
    def label(self):
        parts = [p for p in (self.faults, self.devices) if p]
        return " + ".join(parts) if parts else "healthy"


def read_catalogue(path):
    """Automatic cases in catalogue order, from the rows of the catalogue source."""
    row = re.compile(r'^\s*\{"([^"]*)", "( *)((?:[^"\\]|\\.)*)", ([^,]+), [^}]*\},\s*$')
    stack = []   # names by depth
    cases = []
    for line in open(path, encoding="utf-8"):
        m = row.match(line)
        if not m:
            continue
        case_id, indent, name, flags = m.group(1), len(m.group(2)), m.group(3), m.group(4)
        del stack[indent:]
        stack.append(name.rstrip(" "))
        if case_id and "TCF_MANUAL" not in flags:
            cases.append(Case(case_id, "\\".join(stack), "TCF_NEEDSRENDER" in flags, "TCF_NEEDSCAPTURE" in flags))
    if not cases:
        raise TableError(f"{path}: no catalogue rows found")
    return cases


def documented_names(path):
    """The device settings and named faults FAULTS.md's tables list (first column, in backticks)."""
    settings, faults = set(), set()
    section = None
    for line in open(path, encoding="utf-8"):
        if line.startswith("## "):
            section = line[3:].strip()
        m = re.match(r"^\| `([a-z_0-9]+)", line)
        if not m:
            continue
        if section == "Device settings":
            settings.add(m.group(1))
        elif section == "Named faults":
            faults.add(m.group(1))
    return settings, faults


def item_names(text):
    return {re.sub(r"^card\d+\.", "", item).split("=")[0] for item in re.split(r"[;, \t]+", text) if item}


def read_table(path, cases):
    by_id = {c.id: c for c in cases}
    runs = {}
    reasons = {}
    undetected = {}
    for number, raw in enumerate(open(path, encoding="utf-8"), 1):
        line = raw.rstrip("\n")
        if not line.strip() or line.startswith("#"):
            continue
        columns = line.split("\t")
        if len(columns) != 5:
            raise TableError(f"{path}:{number}: {len(columns)} columns, 5 wanted")
        faults, devices, expect, ids, note = (c.strip() for c in columns)
        faults = "" if faults == "-" else faults
        devices = "" if devices == "-" else devices
        if expect == "-":
            if faults or devices:
                # A fault no automatic case can see, and why.
                if ids != "-":
                    raise TableError(f"{path}:{number}: a fault without a verdict targets no case")
                undetected[faults or devices] = note
                continue
            for case_id in ids.split():
                if case_id not in by_id:
                    raise TableError(f"{path}:{number}: {case_id} is not an automatic case")
                reasons[case_id] = note
            continue
        if expect not in ("FAIL", "PENDING"):
            raise TableError(f"{path}:{number}: expected verdict '{expect}' is neither FAIL nor PENDING")
        if not faults and not devices:
            raise TableError(f"{path}:{number}: a row with a verdict needs a fault or a device setting")
        run = runs.setdefault((faults, devices), Run(faults, devices))
        run.notes.append(note)
        for token in ids.split():
            if token in ("all", "render", "capture"):
                run.blanket = token
                chosen = [c for c in cases if token == "all" or getattr(c, token)]
            elif token in by_id:
                chosen = [by_id[token]]
            else:
                raise TableError(f"{path}:{number}: {token} is not an automatic case")
            for c in chosen:
                if run.expect.get(c.id, expect) != expect:
                    raise TableError(f"{path}:{number}: {c.id} expected both {run.expect[c.id]} and {expect}")
                run.expect[c.id] = expect
    return list(runs.values()), reasons, undetected


def check_coverage(runs, reasons, undetected, cases, faults_md):
    """Every documented fault and setting has a row; every automatic case is targeted or explained."""
    problems = []
    settings, faults = documented_names(faults_md)
    used_faults = set().union(*(item_names(r.faults) for r in runs), *(item_names(u) for u in undetected))
    used_settings = set().union(*(item_names(r.devices) for r in runs))
    for name in sorted(faults - used_faults):
        problems.append(f"fault '{name}' of FAULTS.md has no row in the fault table")
    for name in sorted(used_faults - faults):
        problems.append(f"fault '{name}' of the fault table is not in FAULTS.md")
    for name in sorted(used_settings - settings):
        problems.append(f"device setting '{name}' of the fault table is not in FAULTS.md")
    targeted = {case_id for r in runs if not r.blanket for case_id in r.expect}
    for c in cases:
        if c.id not in targeted and c.id not in reasons:
            problems.append(f"case {c.id} is targeted by no fault and the table gives no reason")
        if c.id in targeted and c.id in reasons:
            problems.append(f"case {c.id} is targeted, yet the table says why no fault targets it")
    return problems, settings - used_settings


def write_selection(path, cases):
    with open(path, "w", encoding="utf-8") as f:
        f.write(f"[{MODULE_SECTION}]\nOptions=1155\nRunCount=1\nNumTests={len(cases)}\n")
        for i, c in enumerate(cases):
            f.write(f"testcasename{i:04d}={c.name}\n")


def parse_log(path):
    verdicts, summary = {}, {}
    duplicates = []
    if not os.path.exists(path):
        return verdicts, summary, duplicates
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.rstrip("\r\n")
            m = END_CASE.match(line)
            if m:
                if m.group(1) in verdicts:
                    duplicates.append(m.group(1))
                verdicts[m.group(1)] = m.group(2)
                continue
            m = re.match(r"^\s*(Pass|Fail|Aborted|Not Implemented|Pending|Total|Status) = (\S+)$", line)
            if m:
                summary[m.group(1)] = m.group(2)
    return verdicts, summary, duplicates


def clock_setting(text):
    """A SORREL_TIME_FACTOR the program takes: 'virtual' or a factor from 1 to 100000."""
    if text == "virtual":
        return text
    try:
        factor = float(text)
    except ValueError:
        factor = 0.0
    if not 1.0 <= factor <= 100000.0:
        raise argparse.ArgumentTypeError(f"'{text}' is neither 'virtual' nor a factor from 1 to 100000")
    return text


def execute(run, args, cases, work, whole):
    """Runs the program once; fills in run.verdicts, run.status, run.problem."""
    home = tempfile.mkdtemp(prefix="run-" + re.sub(r"[^A-Za-z0-9_.=-]+", "_", run.label) + "-", dir=work)
    env = dict(os.environ)
    env.update(SORREL_HOME=home, SORREL_TIME_FACTOR=str(args.factor), QT_QPA_PLATFORM="offscreen")
    env.pop("SORREL_REFERENCE_FAULTS", None)
    env.pop("SORREL_REFERENCE_DEVICES", None)
    if run.faults:
        env["SORREL_REFERENCE_FAULTS"] = run.faults
    if run.devices:
        env["SORREL_REFERENCE_DEVICES"] = run.devices
    # A sanitizer's report goes to a file of its own, so any report is seen whatever the exit status.
    for variable in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"):
        options = env.get(variable, "")
        env[variable] = ((options + ":" if options else "") + "exitcode=66:log_path=" +
                         os.path.join(home, "sanitizer"))
    program = os.path.join(args.bin, "sorrel")
    if whole:
        # The main job's program and settings, as ./run.sh runs them.
        command = [program, os.path.join(ROOT, "resources", "settings", "automatic.pro"),
                   "/L", "console", "/L", "junit", "/L", "ktap", "/A", "/C"]
    else:
        selection = os.path.join(home, "selection.pro")
        write_selection(selection, [c for c in cases if c.id in run.expect])
        command = [program, selection, "/R", "/C"]
    with open(os.path.join(home, "profile.txt"), "w", encoding="utf-8") as f:
        f.write(f"SORREL_REFERENCE_FAULTS={run.faults}\nSORREL_REFERENCE_DEVICES={run.devices}\n"
                f"SORREL_TIME_FACTOR={args.factor}\n{' '.join(command)}\n")
    started = time.monotonic()
    with open(os.path.join(home, "output.txt"), "wb") as output:
        process = subprocess.Popen(command, env=env, stdout=output, stderr=subprocess.STDOUT,
                                   stdin=subprocess.DEVNULL, start_new_session=True)
        try:
            run.status = process.wait(timeout=args.timeout)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
            run.status = -1
            run.problem = f"did not end within {args.timeout} s"
    run.seconds = time.monotonic() - started
    run.verdicts, run.summary, duplicates = parse_log(os.path.join(home, "sorrel.log"))
    run.home = home
    reports = sorted(n for n in os.listdir(home) if n.startswith("sanitizer"))
    if reports:
        with open(os.path.join(home, reports[0]), encoding="utf-8", errors="replace") as f:
            head = "".join(f.readlines()[:40])
        run.problem = f"sanitizer report in {os.path.join(home, reports[0])}:\n{head}"
    elif run.status < 0 or run.status > 28:  # 4 PENDING + 8 output missing + 16 nothing ran
        run.problem = run.problem or f"ended with status {run.status} (a crash?); see {home}"
    if duplicates and not run.problem:
        run.problem = "ran more than once: " + " ".join(duplicates)
    if not run.verdicts and not run.problem:
        run.problem = f"no verdict in the log (exit status {run.status}); see {home}"
    return run


def judge(healthy, runs, cases):
    """(detected, missed, false failures, statistics problems) as lists of text."""
    detected, missed, false_failures, statistics = [], [], [], []
    for c in cases:
        verdict = healthy.verdicts.get(c.id)
        if verdict != "PASS":
            false_failures.append((c.id, "healthy", verdict or "did not run"))
    if healthy.problem:
        statistics.append(healthy.problem)
    expected = {
        "Pass": str(len(cases)), "Fail": "0", "Aborted": "0", "Not Implemented": "0", "Pending": "0",
        "Total": str(len(cases)), "Status": "PASS",
    }
    for key, value in expected.items():
        if healthy.summary.get(key) != value:
            statistics.append(f"whole catalogue: '{key} = {healthy.summary.get(key, '(missing)')}', "
                              f"'{key} = {value}' expected")
    if healthy.status != 0:
        statistics.append(f"whole catalogue: exit status {healthy.status}, 0 expected")
    extra = sorted(set(healthy.verdicts) - {c.id for c in cases})
    if extra:
        statistics.append("whole catalogue ran cases the table does not know as automatic: " + " ".join(extra))
    for run in runs:
        for case_id, verdict in run.expect.items():
            got = run.verdicts.get(case_id)
            (detected if got == verdict else missed).append((case_id, run.label, got or "did not run"))
    return detected, missed, false_failures, statistics


def tally_messages(args, healthy, runs):
    """The FAIL messages, marked with what the healthy run and each fault run logged."""
    messages = failmessages.all_messages()
    families = failmessages.case_families(args.catalogue)
    matcher = failmessages.Matcher(messages)
    failmessages.mark(messages, families, os.path.join(healthy.home, "sorrel.log"), "healthy", True, matcher)
    for run in runs:
        failmessages.mark(messages, families, os.path.join(run.home, "sorrel.log"), run.label, False, matcher)
    declared, section = failmessages.read_declared(args.unreachable)
    return messages, failmessages.tally(messages, declared), section


def message_problems(tally):
    """(problems of the declarations, messages neither reached nor declared) as text."""
    table = [f"FAIL message {m.family}: {failmessages.shown(m.text)} is declared unreachable, yet "
             f"{', '.join(sorted(m.reached_by))} reached it" for m in tally.declared_reached]
    table += [f"FAIL message {family}: {failmessages.shown(text)} is declared unreachable, but no family "
              f"logs it" for family, text in tally.stale]
    unreached = [f"{m.family}:{m.line}: {failmessages.shown(m.text)}" for m in tally.unreached]
    return table, unreached


def report(path, args, cases, healthy, runs, reasons, undetected, result, unused_settings, messages):
    detected, missed, false_failures, statistics = result
    every, tally, declared_section = messages
    pairs = len(detected) + len(missed)
    percent = 100.0 * len(detected) / pairs if pairs else 0.0
    targeted = {}
    for run in runs:
        if run.blanket:
            continue
        for case_id in run.expect:
            targeted.setdefault(case_id, []).append(run)
    missed_keys = {(m[0], m[1]) for m in missed}
    lines = [
        "# Verdict fidelity on the reference device",
        "",
        "Generated by `tools/faultmatrix/faultmatrix.py` from `kavra/reference/faults.tsv`; do not edit, "
        f"except the section \"{failmessages.DECLARED_HEADING[3:]}\", which the tool reads back from "
        "`docs/fidelity.md` and copies here.",
        f"Every run is `build/bin/sorrel` unattended and headless at `SORREL_TIME_FACTOR={args.factor}`: "
        "the whole automatic catalogue once on the healthy device (the main job's settings), then each "
        "fault or device setting of the table over exactly the cases it targets (a selection file per run).",
        "",
        "## Summary",
        "",
        f"- Automatic cases: {len(cases)}; on the healthy device: "
        f"{sum(1 for c in cases if healthy.verdicts.get(c.id) == 'PASS')} PASS, "
        f"{len(false_failures)} false failures.",
        f"- Whole-catalogue statistics: " + ("as expected (Status PASS, no NOT IMPL)." if not statistics
                                            else "WRONG: " + "; ".join(statistics)),
        f"- Faults and device settings: {len(runs)} runs, {pairs} targeted (case, fault) pairs: "
        f"{len(detected)} detected, {len(missed)} missed.",
        f"- Detection: {percent:.1f} %; false failures: {len(false_failures)}.",
        f"- Automatic cases no fault targets: {len(reasons)} (listed below with the reason).",
        f"- FAIL messages reached: {len(tally.reached)} of {len(tally.counted)} reachable "
        f"({tally.share:.1f} %); {len(tally.declared)} declared unreachable (listed below with the reason); "
        f"not counted, as the healthy device logs them too: {sum(1 for m in every if m.healthy)}.",
        "",
    ]
    if missed or false_failures:
        lines += ["## Misses and false failures", "", "| Case | Run | Verdict |", "|---|---|---|"]
        for case_id, label, got in missed + false_failures:
            lines.append(f"| {case_id} | `{label}` | {got} |")
        lines.append("")
    lines += ["## Faults and device settings", "",
              "| Fault | Devices | Cases (FAIL unless marked) | Detected | Missed |", "|---|---|---|---|---|"]
    for run in runs:
        ids = [c.id for c in cases if c.id in run.expect]
        if run.blanket:
            shown = {"all": "every automatic case", "render": "every automatic case that needs a playback device",
                     "capture": "every automatic case that needs a capture device"}[run.blanket] + f" ({len(ids)})"
        else:
            shown = " ".join(i if run.expect[i] == "FAIL" else f"{i} ({run.expect[i]})" for i in ids)
        hits = sum(1 for i in ids if run.verdicts.get(i) == run.expect[i])
        lines.append(f"| `{run.faults or '-'}` | `{run.devices or '-'}` | {shown} | {hits} | {len(ids) - hits} |")
    lines += ["", "## Cases by fault", "",
              "Each automatic case, its healthy verdict, and the faults aimed at it "
              "(missed ones marked **missed**); blanket rows (`emulated`, no playback or capture device) "
              "are left out here.", "", "| Case | Healthy | Faults |", "|---|---|---|"]
    for c in cases:
        faults = []
        for run in targeted.get(c.id, []):
            mark = " **missed**" if (c.id, run.label) in missed_keys else ""
            verdict = "" if run.expect[c.id] == "FAIL" else f" ({run.expect[c.id]})"
            faults.append(f"`{run.label}`{verdict}{mark}")
        lines.append(f"| {c.id} | {healthy.verdicts.get(c.id, 'did not run')} | "
                     f"{', '.join(faults) if faults else '—'} |")
    lines += ["", "## Automatic cases no fault targets", "", "| Case | Why |", "|---|---|"]
    for c in cases:
        if c.id in reasons:
            lines.append(f"| {c.id} {c.name.split(chr(92))[-1]} | {reasons[c.id]} |")
    if undetected:
        lines += ["", "## Faults no automatic case detects", "", "| Fault | Why |", "|---|---|"]
        for fault, why in undetected.items():
            lines.append(f"| `{fault}` | {why} |")
    if unused_settings:
        lines += ["", "Device settings that make no automatic case fail (they shape machines the family "
                  "tests use): " + ", ".join(f"`{s}`" for s in sorted(unused_settings)) + "."]
    lines += ["", "## FAIL messages by fault", "",
              "Each FAIL message a family can log (`tools/faultmatrix/failmessages.py` says which lines "
              "count) and the runs that logged it inside a case of its family, with those cases; "
              "**not reached** marks one that is neither reached nor declared unreachable.", "",
              "| Family | Message | Reached by |", "|---|---|---|"]
    declared = {m.key for m in tally.declared}
    for m in every:
        if m.healthy:
            by = "the healthy device too: not counted"
        elif m.key in declared:
            by = "declared unreachable"
        elif m.reached_by:
            by = failmessages.reached_text(m)
        else:
            by = "**not reached**"
        lines.append(f"| {m.family} | {failmessages.shown(m.text)} | {by} |")
    lines += ["", declared_section or failmessages.DECLARED_HEADING, ""]
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


def whole_catalogue(args, cases, work):
    """The main job once per fault list, side by side; 0 when every run ended well."""
    runs = [Run("" if f == "healthy" else f, "") for f in args.whole]
    started = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        for run in pool.map(lambda r: execute(r, args, cases, work, True), runs):
            counts = {v: list(run.verdicts.values()).count(v) for v in VERDICTS}
            print(f"faultmatrix: whole catalogue, {run.label}: exit status {run.status}, "
                  + ", ".join(f"{n} {v}" for v, n in counts.items() if n) + f" in {run.seconds:.1f} s", flush=True)
    failed = False
    for run in runs:
        problems = [run.problem] if run.problem else []
        if not run.faults and not args.reports_only:
            _, _, false_failures, statistics = judge(run, [], cases)
            problems = statistics   # the run's own problem comes first among them
            ended = [f"case {c} ended {v}" for c, _, v in false_failures if v != "did not run"]
            problems += ended
            if len(false_failures) > len(ended):
                problems.append(f"{len(false_failures) - len(ended)} cases did not run")
        elif len(run.verdicts) != len(cases):
            problems.append(f"{len(run.verdicts)} of {len(cases)} cases ended")
        for text in problems:
            print(f"faultmatrix: {run.label}: {text}", file=sys.stderr)
        failed = failed or bool(problems)
    print(f"faultmatrix: {len(runs)} whole-catalogue runs in {time.monotonic() - started:.0f} s "
          f"(clock {args.factor}, {args.jobs} at a time); logs {work}")
    return 1 if failed else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bin", default=os.path.join(ROOT, "build", "bin"), help="where sorrel is")
    parser.add_argument("--table", default=os.path.join(ROOT, "kavra", "reference", "faults.tsv"))
    parser.add_argument("--catalogue", default=os.path.join(ROOT, "module", "host", "catalogue.cpp"))
    parser.add_argument("--faults-doc", default=os.path.join(ROOT, "kavra", "reference", "FAULTS.md"))
    parser.add_argument("--report", default=os.path.join(ROOT, "docs", "fidelity.md"))
    parser.add_argument("--unreachable", default=os.path.join(ROOT, "docs", "fidelity.md"),
                        help="the file whose section \"" + failmessages.DECLARED_HEADING[3:] +
                             "\" declares the FAIL messages no fault reaches, with the reason")
    parser.add_argument("--work", help="keep each run's log here (default: a temporary directory)")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--factor", type=clock_setting, default="virtual",
                        help="SORREL_TIME_FACTOR of every run: 'virtual' (the default) or a factor")
    parser.add_argument("--timeout", type=int, default=600, help="seconds one run may take")
    parser.add_argument("--only", help="run only the table rows whose faults or devices contain this text")
    parser.add_argument("--whole", nargs="+", metavar="FAULTS",
                        help="instead of the matrix: the whole automatic catalogue once per fault list "
                             "('healthy' for none), judged by how each run ends and by sanitizer reports; "
                             "the healthy run's statistics are checked as well")
    parser.add_argument("--reports-only", action="store_true",
                        help="with --whole: judge no verdict, only that every case ended and no sanitizer "
                             "report, crash or hang")
    args = parser.parse_args()

    try:
        cases = read_catalogue(args.catalogue)
        runs, reasons, undetected = read_table(args.table, cases)
        problems, unused_settings = check_coverage(runs, reasons, undetected, cases, args.faults_doc)
    except (OSError, TableError) as e:
        print(f"faultmatrix: {e}", file=sys.stderr)
        return 2
    if not os.access(os.path.join(args.bin, "sorrel"), os.X_OK):
        print(f"faultmatrix: no program {os.path.join(args.bin, 'sorrel')}", file=sys.stderr)
        return 2
    if args.only:
        runs = [r for r in runs if args.only in r.faults or args.only in r.devices]

    work = args.work or tempfile.mkdtemp(prefix="faultmatrix-")
    os.makedirs(work, exist_ok=True)
    for name in os.listdir(work):
        if name.startswith("run-"):
            shutil.rmtree(os.path.join(work, name), ignore_errors=True)
    if args.whole:
        return whole_catalogue(args, cases, work)
    started = time.monotonic()
    healthy = Run("", "")
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        # The longest run first, so the short ones fill the other workers around it.
        futures = [] if args.only else [pool.submit(execute, healthy, args, cases, work, True)]
        futures += [pool.submit(execute, r, args, cases, work, False)
                    for r in sorted(runs, key=lambda r: -len(r.expect))]
        for future in concurrent.futures.as_completed(futures):
            run = future.result()
            print(f"faultmatrix: {run.label}: {len(run.verdicts)} verdicts in {run.seconds:.1f} s"
                  + (f" ({run.problem})" if run.problem else ""), flush=True)
    seconds = time.monotonic() - started

    result = judge(healthy, runs, cases)
    unreached = []
    if args.only:
        # A partial matrix says nothing of the healthy device or of the messages, and writes no report.
        result = (result[0], result[1], [], [])
    else:
        messages = tally_messages(args, healthy, runs)
        tally = messages[1]
        table, unreached = message_problems(tally)
        problems += table
        result[3].extend(f"FAIL message logged on the healthy device: {m.family}: {failmessages.shown(m.text)}"
                         for m in tally.healthy_fail)
        report(args.report, args, cases, healthy, runs, reasons, undetected, result, unused_settings, messages)
    detected, missed, false_failures, statistics = result
    for case_id, label, got in missed:
        print(f"faultmatrix: MISSED: case {case_id} under {label} ended {got}", file=sys.stderr)
    for case_id, label, got in false_failures:
        print(f"faultmatrix: FALSE FAILURE: case {case_id} on the healthy device ended {got}", file=sys.stderr)
    for text in statistics + [r.problem for r in runs if r.problem]:
        print(f"faultmatrix: {text}", file=sys.stderr)
    for text in problems:
        print(f"faultmatrix: TABLE: {text}", file=sys.stderr)
    for text in unreached:
        print(f"faultmatrix: NOT REACHED: FAIL message {text}", file=sys.stderr)
    if not args.only:
        print(f"faultmatrix: FAIL messages reached: {len(tally.reached)} of {len(tally.counted)} reachable "
              f"({tally.share:.1f} %)")
    print(f"faultmatrix: {len(detected)} of {len(detected) + len(missed)} detected, "
          f"{len(false_failures)} false failures, {len(runs) + (0 if args.only else 1)} runs in {seconds:.0f} s "
          f"(clock {args.factor}, {args.jobs} at a time); "
          f"{'no report (a part of the matrix)' if args.only else 'report ' + args.report}; logs {work}")
    if not args.work and not (missed or false_failures or statistics or unreached):
        shutil.rmtree(work, ignore_errors=True)
    if problems:
        return 2
    return 1 if missed or false_failures or statistics or unreached or any(r.problem for r in runs) else 0


if __name__ == "__main__":
    sys.exit(main())
