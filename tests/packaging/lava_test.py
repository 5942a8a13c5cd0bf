#!/usr/bin/env python3
"""The LAVA files of packaging/lava: the qemu job template, placeholders filled in, passes
lava-common's job schema and runs the test definition on an emulated sound card; the
test definition passes lava-common's schema and declares every parameter its steps use;
run-catalogue.sh reports every case of the KTAP file the program wrote to
lava-test-case with the case's result, and picks the first card when no device is given.

usage: lava_test.py SOURCE_DIR PROGRAM
Exit status 77 (skipped) when lava-common cannot be imported.
"""
import copy
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

DEBIAN_PYTHON = "/usr/bin/python3"
try:
    import yaml
    from lava_common.schemas import validate as validate_job
    from lava_common.schemas.test.testdef import validate as validate_testdef
except ImportError as error:
    # lava-common is a Debian package: its module is on the path of Debian's python3 only.
    if os.path.exists(DEBIAN_PYTHON) and os.path.realpath(sys.executable) != os.path.realpath(DEBIAN_PYTHON):
        os.execv(DEBIAN_PYTHON, [DEBIAN_PYTHON] + sys.argv)
    print("SKIP: cannot import lava-common (%s); scripts/deps.sh installs it" % error)
    sys.exit(77)

SOURCE, PROGRAM = (os.path.abspath(arg) for arg in sys.argv[1:3])
LAVA = os.path.join(SOURCE, "packaging", "lava")
DEFINITION = "packaging/lava/sorrel-catalogue.yaml"
# What LAVA takes in a test case name (a signal is split at blanks).
LAVA_NAME = re.compile(r"^[-_a-zA-Z0-9.]+$")
# Passes, failures and PENDING cases (a skip in KTAP).
FAULTS = "play_while_playing_fails primary_lost_on_play"

# Stands in for lava-test-case, lava-test-raise and the program: one line per call,
# its name and arguments separated by tabs (the program's also with its clock and platform).
RECORDER = """#!/bin/sh
{ printf '%s\\t' "$(basename "$0")"
  [ "$(basename "$0")" != sorrel ] || printf '%s\\t' "$SORREL_TIME_FACTOR" "$QT_QPA_PLATFORM"
  printf '%s\\t' "$@"; echo; } >>"$LAVA_RECORD"
"""


def load(path):
    with open(path, encoding="utf-8") as file:
        return yaml.safe_load(file)


class Lab:
    """A scratch directory with the recording tools first on PATH."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="sorrel-lava.")
        self.bin = os.path.join(self.root, "bin")
        os.mkdir(self.bin)
        for tool in ("lava-test-case", "lava-test-raise", "sorrel"):
            path = os.path.join(self.bin, tool)
            with open(path, "w") as file:
                file.write(RECORDER)
            os.chmod(path, 0o755)
        self.record = os.path.join(self.root, "record")

    def run(self, command, **variables):
        env = {k: v for k, v in os.environ.items() if not k.startswith(("SORREL_", "XDG_"))}
        env.update(PATH=self.bin + os.pathsep + env["PATH"], HOME=self.root, LAVA_RECORD=self.record,
                   OUT=os.path.join(self.root, "out"), **variables)
        if os.path.exists(self.record):
            os.remove(self.record)
        done = subprocess.run(command, env=env, cwd=self.root, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, universal_newlines=True, timeout=100)
        calls = []
        if os.path.exists(self.record):
            with open(self.record) as file:
                calls = [line.rstrip("\n").split("\t")[:-1] for line in file]
        return done, calls

    def remove(self):
        shutil.rmtree(self.root)


def ktap_cases(text):
    """(case ID without the module version, leaf name, result) of each result line."""
    cases = []
    for match in re.finditer(r"^(not )?ok \d+ (\S+) (.*?)( # SKIP\b.*)?$", text, re.M):
        result = "skip" if match.group(4) else "fail" if match.group(1) else "pass"
        cases.append((match.group(2).split(":", 1)[1], match.group(3).split("\\")[-1], result))
    return cases


def lava_name(case_id, leaf):
    return case_id + "_" + re.sub(r"[^A-Za-z0-9._-]+", "_", leaf).strip("_")


class JobTemplate(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(os.path.join(LAVA, "qemu-job.yaml"), encoding="utf-8") as file:
            text = file.read()
        placeholders = set(re.findall(r"@[A-Z_]+@", text))
        for placeholder in placeholders:
            text = text.replace(placeholder, "https://lab.example/" + placeholder.strip("@").lower())
        cls.job = yaml.safe_load(text)
        cls.placeholders = placeholders

    def test_passes_the_job_schema(self):
        self.assertTrue(self.placeholders, "the template has no @...@ placeholders to fill in")
        validate_job(copy.deepcopy(self.job), strict=True)

    def test_runs_the_definition_with_its_parameters(self):
        tests = [action["test"] for action in self.job["actions"] if "test" in action]
        self.assertEqual(len(tests), 1)
        [definition] = tests[0]["definitions"]
        self.assertEqual((definition["from"], definition["path"]), ("git", DEFINITION))
        declared = load(os.path.join(SOURCE, DEFINITION))["params"]
        undeclared = set(definition.get("parameters", {})) - set(declared)
        self.assertFalse(undeclared, "the job sets parameters the definition does not declare")

    def test_qemu_has_a_sound_card_on_a_declared_backend(self):
        options = " ".join(self.job["context"]["extra_options"])
        backends = re.findall(r"-audiodev \w+,id=(\w+)", options)
        cards = re.findall(r"-device (?:intel-hda|AC97|ES1370|hda-\w+|usb-audio)\S*", options)
        self.assertTrue(cards, "no sound device in %s" % options)
        for card in cards:
            used = re.search(r"audiodev=(\w+)", card)
            if used:
                self.assertIn(used.group(1), backends, card)


class TestDefinition(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.definition = load(os.path.join(SOURCE, DEFINITION))

    def test_shape(self):
        validate_testdef(self.definition)
        metadata = self.definition["metadata"]
        self.assertEqual(metadata["format"], "Lava-Test Test Definition 1.0")
        self.assertRegex(metadata["name"], LAVA_NAME)
        self.assertTrue(self.definition["install"]["steps"])
        self.assertTrue(self.definition["run"]["steps"])
        for step in self.definition["run"]["steps"]:
            for script in re.findall(r"\./(packaging/\S+)", step):
                self.assertTrue(os.access(os.path.join(SOURCE, script), os.X_OK), script)

    def test_steps_are_shell_with_the_parameters_declared(self):
        for part in ("install", "run"):
            # LAVA writes each part's steps one per line into a script of its own.
            check = subprocess.run(["sh", "-n"], input="\n".join(self.definition[part]["steps"]) + "\n",
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True)
            self.assertEqual(check.returncode, 0, "%s steps: %s" % (part, check.stdout))
        steps = "\n".join(self.definition["install"]["steps"] + self.definition["run"]["steps"])
        used = set(re.findall(r"\$\{?([A-Z][A-Z0-9_]*)", steps))
        self.assertEqual(used, set(self.definition["params"]))


class Reports(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.lab = Lab()
        cls.done, cls.calls = cls.lab.run(
            [os.path.join(LAVA, "run-catalogue.sh"), "reference/0", "reference/0"],
            SORREL=PROGRAM, SORREL_SETTINGS=os.path.join(SOURCE, "resources", "settings", "automatic.pro"),
            SORREL_TIME_FACTOR="virtual", SORREL_REFERENCE_FAULTS=FAULTS)
        ktap = os.path.join(cls.lab.root, "out", "sorrel.ktap")
        cls.ktap = ""
        if os.path.exists(ktap):
            with open(ktap) as file:
                cls.ktap = file.read()

    @classmethod
    def tearDownClass(cls):
        cls.lab.remove()

    def test_every_case_with_its_result(self):
        self.assertEqual(self.done.returncode, 0, self.done.stdout)
        expected = [(lava_name(case_id, leaf), result) for case_id, leaf, result in ktap_cases(self.ktap)]
        self.assertEqual(len(expected), int(re.search(r"^1\.\.(\d+)$", self.ktap, re.M).group(1)))
        self.assertEqual({result for _, result in expected}, {"pass", "fail", "skip"})
        reported = [(call[1], call[3]) for call in self.calls[:-2]]
        self.assertEqual(reported, expected)
        names = [name for name, _ in reported]
        self.assertEqual(len(set(names)), len(names), "a name twice")
        for name in names:
            self.assertRegex(name, LAVA_NAME)

    def test_the_report_and_the_exit_status(self):
        # The faults make the run FAIL: status 1.
        self.assertEqual(self.calls[-2:], [["lava-test-case", "sorrel-report", "--result", "pass"],
                                           ["lava-test-case", "sorrel-exit-status", "--result", "fail",
                                            "--measurement", "1"]])

    def test_incomplete_reports(self):
        rows = [
            ("no KTAP file", None, "255",
             [["sorrel-report", "--result", "fail"],
              ["sorrel-exit-status", "--result", "fail", "--measurement", "255"]]),
            ("a case twice, one without an ID, fewer results than the plan",
             "KTAP version 1\n1..4\nok 1 16.4:1 A\\B\\Same name\n# FAIL: x\nnot ok 2 16.4:1 A\\B\\Same name\n"
             "ok 3 Root\\No ID # SKIP PENDING\n", "0",
             [["1_Same_name", "--result", "pass"], ["1_Same_name_2", "--result", "fail"],
              ["No_ID", "--result", "skip"], ["sorrel-report", "--result", "fail"],
              ["sorrel-exit-status", "--result", "pass", "--measurement", "0"]]),
        ]
        for description, ktap, status, expected in rows:
            with self.subTest(description):
                path = os.path.join(self.lab.root, "made.ktap")
                if os.path.exists(path):
                    os.remove(path)
                if ktap is not None:
                    with open(path, "w") as file:
                        file.write(ktap)
                done, calls = self.lab.run([os.path.join(LAVA, "report-cases.sh"), path, status])
                self.assertEqual(done.returncode, 0, done.stdout)
                self.assertEqual(calls, [["lava-test-case"] + call for call in expected])


class DeviceChoice(unittest.TestCase):
    def test_devices(self):
        card = " 1 [Nothing        ]: Fake - Fake Card\n                      Fake Card at nowhere\n"
        both = "playback='hw:CARD=Nothing,DEV=0' capture='hw:CARD=Nothing,DEV=0'"
        rows = [  # description, /proc/asound/cards, capture PCM of card 1, arguments, /P or None
            ("the first card both ways", card + " 2 [Other          ]: Fake - Other\n", True, [], both),
            ("the first card, which cannot capture", card, False, [], "playback='hw:CARD=Nothing,DEV=0'"),
            ("the devices given", None, False, ["pulse", "reference/1"], "playback='pulse' capture='reference/1'"),
            ("no card", "--- no soundcards ---\n", False, [], None),
        ]
        for description, cards, capture, arguments, devices in rows:
            with self.subTest(description):
                lab = Lab()
                self.addCleanup(lab.remove)
                asound = os.path.join(lab.root, "asound")
                os.makedirs(os.path.join(asound, "card1"))
                if cards is not None:
                    with open(os.path.join(asound, "cards"), "w") as file:
                        file.write(cards)
                if capture:
                    open(os.path.join(asound, "card1", "pcm0c"), "w").close()
                # The stand-in program writes no report: an earlier run's is not taken for its.
                os.mkdir(os.path.join(lab.root, "out"))
                with open(os.path.join(lab.root, "out", "sorrel.ktap"), "w") as file:
                    file.write("KTAP version 1\n1..1\nok 1 16.4:1 Root\\Earlier\n")
                done, calls = lab.run([os.path.join(LAVA, "run-catalogue.sh")] + arguments,
                                      SORREL=os.path.join(lab.bin, "sorrel"), ASOUND=asound)
                runs = [call for call in calls if call[0] == "sorrel"]
                if devices is None:
                    self.assertNotEqual(done.returncode, 0)
                    self.assertEqual(runs, [])
                    self.assertEqual([call[0] for call in calls], ["lava-test-raise"])
                    continue
                self.assertEqual(done.returncode, 0, done.stdout)
                [run] = runs
                self.assertEqual(run[1:3], ["1", "offscreen"], "not at real time, headless")
                self.assertEqual(run[run.index("/P") + 1], devices)
                self.assertEqual([call[1:3] for call in calls if call[0] == "lava-test-case"],
                                 [["sorrel-report", "--result"], ["sorrel-exit-status", "--result"]])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
