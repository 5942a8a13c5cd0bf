#!/usr/bin/env python3
"""Runs the program unattended on the reference device over a small selection with
the JUnit and KTAP log types loaded, and checks both reports against the run's own
statistics in the log file, and the JUnit file against the schema CI servers read
(junit.xsd beside this script, by xmllint), which must also refuse damaged copies of it.

usage: run_reports.py PROGRAM XMLLINT
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

SCHEMA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "junit.xsd")

MODULE_SECTION = "Kavra Driver Test - Version 5.1"
ROOT = "Sorrel - Kavra Driver Test\\Automatic Tests\\"
SELECTION = [
    ROOT + "Certification Test\\Driver Certification test",
    # fails with the fault below
    ROOT + "Mix sounds, user-selected files\\Mix many copies of the same wave with one LPKAVRABUFFER",
    ROOT + "Power test\\2d hardware & software buffer test",
    # ends PENDING with the fault below: a skipped testcase
    ROOT + "Play sounds, user-selected file\\Play file in primary buffer",
    ROOT + "Certification Test\\Driver Certification test",
]


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def statistics(log):
    """The counts of the last configuration block of the log file."""
    counts = {}
    for name in ("Pass", "Fail", "Aborted", "Not Implemented", "Pending", "Total"):
        found = re.findall(r"^ *" + name + r" = (\d+)\r?$", log, re.M)
        if not found:
            fail("no '%s' in the log's statistics" % name)
        counts[name] = int(found[-1])
    return counts


def schema_errors(xmllint, path):
    """xmllint's complaints about the file against the schema; "" when it is valid."""
    check = subprocess.run([xmllint, "--noout", "--nonet", "--schema", SCHEMA, path],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
    text = check.stdout.decode(errors="replace")
    if check.returncode == 0:
        return ""
    return text or "xmllint exit status %d" % check.returncode


def first(root, path):
    element = root.find(path)
    if element is None:
        fail("the JUnit file has no %s to damage" % path)
    return element


# Damaged copies of a valid report, each of which a CI server would misread: the schema
# must refuse every one, or accepting the real report proves nothing.
def drop_classname(root):
    del first(root, "testsuite/testcase").attrib["classname"]


def negative_time(root):
    first(root, "testsuite/testcase").set("time", "-1.000")


def failure_without_type(root):
    del first(root, "testsuite/testcase/failure").attrib["type"]


def two_outcomes(root):
    ET.SubElement(first(root, "testsuite/testcase/failure/.."), "skipped", message="twice")


def case_after_output(root):
    suite = first(root, "testsuite")
    case = first(root, "testsuite/testcase")
    suite.remove(case)
    suite.append(case)


def count_not_a_number(root):
    first(root, "testsuite").set("failures", "one")


def zoned_timestamp(root):
    suite = first(root, "testsuite")
    suite.set("timestamp", suite.get("timestamp") + "+01:00")


DAMAGE = [drop_classname, negative_time, failure_without_type, two_outcomes, case_after_output,
          count_not_a_number, zoned_timestamp]


def check_schema(xmllint, junit_path, scratch):
    if not xmllint or not shutil.which(xmllint):
        fail("xmllint not found (package libxml2-utils, installed by scripts/deps.sh)")
    errors = schema_errors(xmllint, junit_path)
    if errors:
        fail("the JUnit file breaks the schema:\n" + errors)
    for damage in DAMAGE:
        root = ET.parse(junit_path).getroot()
        damage(root)
        damaged = os.path.join(scratch, damage.__name__ + ".xml")
        ET.ElementTree(root).write(damaged, encoding="UTF-8", xml_declaration=True)
        if not schema_errors(xmllint, damaged):
            fail("the schema accepts a report with damage '%s'" % damage.__name__)


def main():
    program = sys.argv[1]
    xmllint = sys.argv[2] if len(sys.argv) > 2 else ""
    home = tempfile.mkdtemp(prefix="sorrel-reports-")
    ktap_path = os.path.join(home, "out", "run.ktap")
    os.mkdir(os.path.dirname(ktap_path))
    settings = os.path.join(home, "selection.pro")
    lines = ["[%s]" % MODULE_SECTION, "Options=1155", "RunCount=1", "NumTests=%d" % len(SELECTION)]
    lines += ["TestCaseName%04d=%s" % (i, name) for i, name in enumerate(SELECTION)]
    lines += ["LogType.report=ktap", "ReportFile.KTAP=" + ktap_path]
    with open(settings, "w") as f:
        f.write("\n".join(lines) + "\n")

    env = dict(os.environ)
    env.pop("XDG_RUNTIME_DIR", None)  # a bare CI shell: the platform would warn at start-up
    env.update(SORREL_HOME=home, SORREL_TIME_FACTOR="20", QT_QPA_PLATFORM="offscreen",
               SORREL_REFERENCE_FAULTS="play_while_playing_fails,primary_lost_on_play")
    # The console's reader has gone away (`sorrel | head` after head quit): the run goes
    # on to its end and its status, with the log and the reports complete.
    reader, writer = os.pipe()
    os.close(reader)
    run = subprocess.run([program, settings, "/L", "junit", "/L", "console", "/R", "/C"], env=env,
                         stdout=writer, stderr=subprocess.PIPE, timeout=600)
    os.close(writer)
    err = run.stderr.decode(errors="replace")
    returncode = run.returncode
    if returncode != 1:
        fail("exit status %d, not the FAIL of the run (a closed pipe must not end it): %s" % (returncode, err))
    if "XDG_RUNTIME_DIR" in err or "propagateSizeHints" in err:
        fail("the headless platform's start-up warnings reached standard error:\n" + err)

    with open(os.path.join(home, "sorrel.log"), encoding="utf-8", errors="replace") as f:
        log = f.read()
    stats = statistics(log)
    if stats["Total"] != len(SELECTION):
        fail("the run ran %d cases, not the %d selected" % (stats["Total"], len(SELECTION)))

    # JUnit: the standard parser reads it; one testcase per case run; counts as the statistics.
    junit_path = os.path.join(home, "sorrel-junit.xml")
    suites = ET.parse(junit_path).getroot()
    if suites.tag != "testsuites" or len(suites.findall("testsuite")) != 1:
        fail("not one testsuite in testsuites")
    suite = suites.find("testsuite")
    cases = suite.findall("testcase")
    expected = {
        "tests": stats["Total"],
        "failures": stats["Fail"],
        "errors": stats["Aborted"],
        "skipped": stats["Not Implemented"] + stats["Pending"],
    }
    for name, value in expected.items():
        for element in (suites, suite):
            if int(element.get(name)) != value:
                fail("%s %s=%s, the run's statistics say %d" % (element.tag, name, element.get(name), value))
    if len(cases) != stats["Total"]:
        fail("%d testcases for %d cases run" % (len(cases), stats["Total"]))
    outcomes = {"failure": 0, "error": 0, "skipped": 0}
    for case in cases:
        for tag in outcomes:
            outcomes[tag] += len(case.findall(tag))
        if not case.get("name") or case.get("classname") is None or float(case.get("time")) < 0:
            fail("testcase without name, class or time: %s" % ET.tostring(case))
    if outcomes != {"failure": stats["Fail"], "error": stats["Aborted"], "skipped": expected["skipped"]}:
        fail("testcase outcomes %s disagree with the statistics %s" % (outcomes, stats))
    if stats["Fail"] == 0:
        fail("the fault made no case fail: the selection no longer shows a failure")
    if expected["skipped"] == 0:
        fail("no case was skipped: the selection no longer shows a skipped testcase")
    if "End Tests:" not in log:
        fail("the log file ends before the end of the run")
    for failure in suite.iter("failure"):
        message = failure.get("message", "")
        if message in ("", "FAIL") or message not in log:
            fail("a failure without a line of its case: %r" % message)
    check_schema(xmllint, junit_path, home)

    # KTAP: the plan equals the cases run; one result line per case.
    with open(ktap_path, encoding="utf-8") as f:
        ktap = f.read().splitlines()
    if ktap[0] != "KTAP version 1":
        fail("no KTAP version line")
    plans = [line for line in ktap if re.fullmatch(r"1\.\.\d+", line)]
    if plans != ["1..%d" % stats["Total"]]:
        fail("plan %s for %d cases" % (plans, stats["Total"]))
    results = [line for line in ktap if re.match(r"(not )?ok \d+ ", line)]
    numbers = [int(re.match(r"(?:not )?ok (\d+) ", line).group(1)) for line in results]
    if numbers != list(range(1, stats["Total"] + 1)):
        fail("result lines numbered %s" % numbers)
    if sum(line.startswith("not ok") for line in results) != stats["Fail"] + stats["Aborted"]:
        fail("'not ok' lines disagree with the statistics")
    if sum(" # SKIP " in line for line in results) != expected["skipped"]:
        fail("'# SKIP' lines disagree with the statistics")
    print("reports agree with the run: %s" % stats)
    shutil.rmtree(home)


if __name__ == "__main__":
    main()
