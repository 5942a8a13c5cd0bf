#!/usr/bin/env python3
"""Which lines of a family's source failmessages.py counts as FAIL messages, how a logged
line is matched to them, and how the declarations of docs/fidelity.md are read back."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.dont_write_bytecode = True  # no cache beside the sources
import failmessages  # noqa: E402

FAMILY = r'''
// g_IShell->Log(1, "commented out");
void LogStep(DWORD i, const char* plain, const char* numbered) {
    if (i != 0) {
        g_IShell->Log(1, numbered, static_cast<int>(i));
    } else {
        g_IShell->Log(1, "%s", plain);
    }
}

struct Check { const char* text; };
constexpr Check kChecks[] = {{"FAIL: a table entry = %d"}, {"not a failure"}};

DWORD Case(bool a, bool b) {
    DWORD result = 0;
    LogStep(0, "The step is not playing", "The %dth step is not playing");
    if (a) {
        g_IShell->Log(1, "FAIL: joined "
                         "literal %u");
        tstLof(1, "detail of the line above = %.9g", 1.0);
        g_IShell->Log(1, "FAIL: a FAIL line after it still counts");
        result = 1;
    }
    g_IShell->Log(4, "informs at level 4");
    g_IShell->Log(4, "FAIL: at level 4 but says FAIL");
    result <<= 1;
    g_IShell->Log(1, "%s", b ? "first arm" : "second arm");
    if (result == 0) {
        LogPendingBanner();
        if (b) {
            g_IShell->Log(1, "a PENDING reason");
        }
        result |= kVerdictPending;
    }
    return result;
}
'''


class Extraction(unittest.TestCase):
    def read(self, source, family=True):
        with tempfile.NamedTemporaryFile("w", suffix=".cpp", delete=False) as f:
            f.write(source)
        self.addCleanup(os.unlink, f.name)
        return [m.text for m in failmessages.read_messages(f.name, "family", family)]

    def test_the_lines_a_family_counts(self):
        self.assertEqual(sorted(self.read(FAMILY)), sorted([
            "The %dth step is not playing",           # a parameter format, from the caller
            "The step is not playing",                # a "%s" parameter, from the caller
            "FAIL: a table entry = %d",               # a FAIL literal outside a log call
            "FAIL: joined literal %u",                # adjacent literals joined
            "FAIL: a FAIL line after it still counts",
            "FAIL: at level 4 but says FAIL",
            "first arm", "second arm",                # both arms of a "%s" argument
        ]))

    def test_a_support_file_counts_its_fail_lines_only(self):
        self.assertEqual(sorted(self.read(FAMILY, family=False)), sorted([
            "FAIL: a table entry = %d", "FAIL: joined literal %u", "FAIL: a FAIL line after it still counts",
            "FAIL: at level 4 but says FAIL",
        ]))


class Matching(unittest.TestCase):
    CASES = [
        ("FAIL: %d of %u at %.9g", "FAIL: -3 of 7 at 0.5", True),
        ("FAIL : Right Channel  -  Expected : %4d Hz", "FAIL : Right Channel  -  Expected :  800 Hz", True),
        ("KAVRACAPS::a = %d\tKAVRACAPS::b = %d", "KAVRACAPS::a = 17\tKAVRACAPS::b = 16", True),
        ("Average Percentage : %u%%", "Average Percentage : 30%", True),
        ("FAIL: the buffer plays", "FAIL: the buffer plays on", False),
        ("\nFATAL ERROR %d", "FATAL ERROR 4", True),
    ]

    def test_formats_match_the_lines_they_log(self):
        for fmt, line, matches in self.CASES:
            self.assertEqual(bool(failmessages.pattern_of(fmt).match(line)), matches, (fmt, line))

    def test_a_line_counts_for_the_family_of_its_case(self):
        messages = [failmessages.Message("mixing", "FAIL: shared", 1), failmessages.Message("duplicates", "FAIL: shared", 1),
                    failmessages.Message("support/probes", "FAIL: probe", 1)]
        for m in messages:
            m.pattern = failmessages.pattern_of(m.text)
        with tempfile.NamedTemporaryFile("w", suffix=".log", delete=False) as f:
            f.write("FAIL: probe\n"
                    "Start Case: ID 16.4:28 : Sorrel\\Duplicate\nFAIL: shared\nFAIL: probe\n"
                    "End Case: ID 16.4:28 : FAIL : Sorrel\\Duplicate : [x]\n")
        self.addCleanup(os.unlink, f.name)
        failmessages.mark(messages, {"28": "duplicates"}, f.name, "some_fault")
        self.assertEqual([m.reached_by for m in messages],
                         [{}, {"some_fault": {"28"}}, {"some_fault": {"28"}}])


class Declarations(unittest.TestCase):
    DOC = """# Report

## Cases

| Family | Message | Why |
|---|---|---|
| mixing | `FAIL: elsewhere` | not this section |

## FAIL messages no fault reaches

| Family | Message | Why |
|---|---|---|
| capabilities | `FAIL: a = %d\\tb = %d` | a tab and a \\| pipe |
| voices | `Out of Memory` | the program's own memory |
| voices | `gone from the sources` | stale |
"""

    def test_the_table_is_read_back_and_judged(self):
        with tempfile.NamedTemporaryFile("w", suffix=".md", delete=False) as f:
            f.write(self.DOC)
        self.addCleanup(os.unlink, f.name)
        declared, section = failmessages.read_declared(f.name)
        self.assertEqual(set(declared), {("capabilities", "FAIL: a = %d\tb = %d"), ("voices", "Out of Memory"),
                                         ("voices", "gone from the sources")})
        self.assertTrue(section.startswith(failmessages.DECLARED_HEADING) and section.endswith("| stale |"))

        messages = [failmessages.Message("capabilities", "FAIL: a = %d\tb = %d", 1),
                    failmessages.Message("voices", "Out of Memory", 2),
                    failmessages.Message("voices", "The last buffer is not playing", 3),
                    failmessages.Message("voices", "FAIL: reached", 4),
                    failmessages.Message("primary", "now, we play", 5, healthy=True)]
        messages[1].reached_by = {"play_fail=1": {"50.1"}}
        messages[3].reached_by = {"play_fail=1": {"50.1"}}
        t = failmessages.tally(messages, declared)
        self.assertEqual([m.text for m in t.counted], ["The last buffer is not playing", "FAIL: reached"])
        self.assertEqual([m.text for m in t.unreached], ["The last buffer is not playing"])
        self.assertEqual([m.text for m in t.declared], ["FAIL: a = %d\tb = %d"])
        self.assertEqual([m.text for m in t.declared_reached], ["Out of Memory"])
        self.assertEqual(t.stale, [("voices", "gone from the sources")])
        self.assertEqual(t.share, 50.0)


if __name__ == "__main__":
    unittest.main()
