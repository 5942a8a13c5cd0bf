#!/usr/bin/env python3
"""The FAIL messages the test families can log, read from their sources, and which of
them the runs of the fault matrix logged.

  tools/faultmatrix/failmessages.py [--runs DIR] [--declared docs/fidelity.md]

A FAIL message is the text a family logs to say why a case fails:
- every string literal of module/families/*.cpp and module/support/*.cpp that starts
  with "FAIL:" (or "FAIL :"), whichever call it goes to (a log call, a table of checks,
  a helper that logs it);
- every line a family (module/families) logs at level 1 (g_IShell->Log(1, ...),
  tstLof(1, ...)), with a "%s" format resolved to the literal arguments it prints and
  a format that is a parameter of the enclosing function resolved to the literals its
  callers pass.
Not counted: a level-1 line logged right after another one (it details the first and
is reached with it), a line in a block that ends the case PENDING, and a level-1 line
the healthy device logs too (it informs, it does not fail). A call that answers an
error is logged by the wrapper, not by the family, and is no FAIL message.

printf conversions match any text; a message is reached when a line of a run's log
matches it inside a case of its family (a support file's messages: any case).

Without --runs it lists the messages; with it, which of them the run logs reached.
"""

import argparse
import os
import re
import sys
from dataclasses import dataclass, field

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SOURCE_DIRS = (os.path.join("module", "families"), os.path.join("module", "support"))
LOG_CALL = re.compile(r"\b(g_IShell->Log|tstLof)\s*\(")
FAIL_TEXT = re.compile(r"^\s*FAIL\s*:")
PENDING_MARKS = ("LogPendingBanner", "kVerdictPending", "TPR_PENDING")
CONVERSION = re.compile(r"%%|%[-+ #0]*(?:\*|\d+)?(?:\.(?:\*|\d+))?(?:hh|h|ll|l|z|j|t|L)?[diouxXeEfFgGaAcspn]")
START_CASE = re.compile(r"^Start Case: ID [^:]+:(\S+) : ")
END_CASE = re.compile(r"^End Case: ID [^:]+:(\S+) : ")
DECLARED_HEADING = "## FAIL messages no fault reaches"


@dataclass
class Message:
    family: str        # "playcontrol", or "support/analysis" for a support file
    text: str          # the format as written (C escapes decoded)
    line: int          # where it is first written
    pattern: re.Pattern = None
    healthy: bool = False     # the healthy device logs it
    reached_by: dict = field(default_factory=dict)   # run label -> the cases that logged it

    @property
    def key(self):
        return (self.family, self.text)


# ---- Reading C++ sources ----

def strip_comments(text):
    """The source with comments blanked (line numbers and offsets kept); literals stay."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        elif text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def decode(body):
    """A C string literal's body as text."""
    simple = {"n": "\n", "t": "\t", "\\": "\\", '"': '"', "'": "'", "r": "\r", "0": "\0"}
    return re.sub(r"\\(.)", lambda m: simple.get(m.group(1), m.group(1)), body)


LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
JOINED = re.compile(r'"(?:[^"\\\n]|\\.)*"(?:\s*"(?:[^"\\\n]|\\.)*")*')


def literals(text):
    """Each run of adjacent string literals in text as (offset, decoded text)."""
    return [(m.start(), "".join(decode(b) for b in LITERAL.findall(m.group(0)))) for m in JOINED.finditer(text)]


def only_literal(arg):
    """The decoded text when arg is nothing but string literals, else None."""
    arg = arg.strip()
    m = JOINED.fullmatch(arg)
    return "".join(decode(b) for b in LITERAL.findall(arg)) if m else None


def after_literal(text, i):
    """The offset after the string or character literal whose quote is at i."""
    quote, j = text[i], i + 1
    while j < len(text) and text[j] != quote:
        j += 2 if text[j] == "\\" else 1
    return j + 1


def call_args(text, open_paren):
    """The top-level arguments of the call whose '(' is at open_paren, and the offset after ')'."""
    depth, start, args, i = 0, open_paren + 1, [], open_paren
    while i < len(text):
        c = text[i]
        if c in "\"'":
            i = after_literal(text, i)
            continue
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                args.append(text[start:i])
                return args, i + 1
        elif c == "," and depth == 1:
            args.append(text[start:i])
            start = i + 1
        i += 1
    return args, len(text)


def blocks(text):
    """Every brace block as (open, close) offsets, outermost first."""
    stack, found = [], []
    i = 0
    while i < len(text):
        c = text[i]
        if c in "\"'":
            i = after_literal(text, i)
            continue
        if c == "{":
            stack.append(i)
        elif c == "}" and stack:
            found.append((stack.pop(), i))
        i += 1
    return sorted(found)


def enclosing(spans, offset):
    """The blocks around offset, innermost first."""
    return sorted((b for b in spans if b[0] < offset < b[1]), key=lambda b: b[0], reverse=True)


def own_text(text, block, spans):
    """A block's text without the blocks nested in it."""
    inner = [b for b in spans if block[0] < b[0] and b[1] < block[1]]
    parts, at = [], block[0] + 1
    for b in sorted(inner):
        if b[0] < at:
            continue
        parts.append(text[at:b[0]])
        at = b[1] + 1
    parts.append(text[at:block[1]])
    return "".join(parts)


FUNCTION_HEAD = re.compile(r"([A-Za-z_]\w*)\s*\(([^()]*)\)\s*(?:const\s*)?$")


def function_of(text, block):
    """The name and parameter names of the function whose body is block, else None."""
    head = text[max(0, block[0] - 400):block[0]]
    m = FUNCTION_HEAD.search(head)
    if not m or m.group(1) in ("if", "for", "while", "switch", "catch"):
        return None
    names = []
    for param in m.group(2).split(","):
        words = re.findall(r"[A-Za-z_]\w*", param.split("=")[0])
        names.append(words[-1] if words else "")
    return m.group(1), names


def callers_literals(text, function, index):
    """(offset, text) of the literals callers of function in this file pass at argument index."""
    found = []
    for m in re.finditer(r"\b" + re.escape(function) + r"\s*\(", text):
        args, _ = call_args(text, m.end() - 1)
        if index < len(args) and only_literal(args[index]) is not None:
            offset = m.end() + sum(len(a) + 1 for a in args[:index])
            found.append((offset, only_literal(args[index])))
    return found


def in_pending_block(text, spans, offset):
    """Whether a block between the call and its function body ends the case PENDING."""
    around = enclosing(spans, offset)
    for block in around[:-1]:   # the outermost is the function (or namespace) body
        if function_of(text, block):
            break
        if any(mark in own_text(text, block, spans) for mark in PENDING_MARKS):
            return True
    return False


def read_messages(path, family, level_one):
    """The FAIL messages of one source file, in source order."""
    raw = open(path, encoding="utf-8").read()
    text = strip_comments(raw)
    spans = blocks(text)
    line_of = lambda offset: raw.count("\n", 0, offset) + 1
    found = {}

    def add(message, offset):
        if message.strip() and message not in found:
            found[message] = line_of(offset)

    # Log calls, and which of them follow another log call with nothing between.
    calls = []
    for m in LOG_CALL.finditer(text):
        args, end = call_args(text, m.end() - 1)
        semicolon = text.find(";", end)
        calls.append((m.start(), semicolon + 1 if semicolon >= 0 else end, args))
    previous_end = None
    chained_after_message = False
    for start, end, args in calls:
        chained = previous_end is not None and not text[previous_end:start].strip()
        previous_end = end
        if not chained:
            chained_after_message = False
        if len(args) < 2:
            continue
        level = args[0].strip()
        fmt = only_literal(args[1])
        if fmt is not None and fmt.strip() != "%s":
            texts = [(start, fmt)]
        else:
            # A "%s" format prints its argument; either may be written here or be a
            # parameter whose callers write it.
            owner = next((function_of(text, b) for b in enclosing(spans, start) if function_of(text, b)), None)
            texts = []
            for arg in args[2:3] if fmt is not None else args[1:2]:
                name = arg.strip()
                if owner and name in owner[1]:
                    texts += callers_literals(text, owner[0], owner[1].index(name))
                else:
                    texts += [(start, t) for _, t in literals(arg)]
        # A level-1 line right after a message details it; FAIL lines always count.
        counts_level_one = level_one and level == "1" and not chained_after_message and \
            not in_pending_block(text, spans, start)
        added = False
        for offset, message in texts:
            if FAIL_TEXT.match(message) or counts_level_one:
                add(message, offset)
                added = True
        chained_after_message = chained_after_message or added
    # FAIL literals anywhere else: tables of checks, helpers that log their argument.
    for offset, value in literals(text):
        if FAIL_TEXT.match(value):
            add(value, offset)
    return [Message(family, t, n) for t, n in sorted(found.items(), key=lambda item: item[1])]


def pattern_of(text):
    """A regular expression matching a logged line of the format (its first non-empty line)."""
    line = next((part for part in text.split("\n") if part.strip()), "")
    out, at = [], 0
    for m in CONVERSION.finditer(line):
        out.append(literal_pattern(line[at:m.start()]))
        out.append("%" if m.group(0) == "%%" else ".*?")
        at = m.end()
    out.append(literal_pattern(line[at:]))
    return re.compile("^" + "".join(out).strip() + "$")


def literal_pattern(text):
    return r"\s+".join(re.escape(part) for part in re.split(r"\s+", text))


def family_of(path):
    name = os.path.splitext(os.path.basename(path))[0]
    return name if os.sep + "families" + os.sep in path else "support/" + name


def all_messages(root=ROOT):
    messages = []
    for directory in SOURCE_DIRS:
        folder = os.path.join(root, directory)
        for name in sorted(os.listdir(folder)):
            if name.endswith(".cpp"):
                path = os.path.join(folder, name)
                messages += read_messages(path, family_of(path), directory.endswith("families"))
    for m in messages:
        m.pattern = pattern_of(m.text)
    return messages


# ---- Which case belongs to which family ----

def case_families(catalogue, root=ROOT):
    """Case ID -> family, from the catalogue's test functions and the file defining each."""
    functions = {}
    row = re.compile(r'^\s*\{"([^"]+)", "[^"]*", [^,]+, (\w+)\},\s*$')
    for line in open(catalogue, encoding="utf-8"):
        m = row.match(line)
        if m:
            functions[m.group(2)] = m.group(1)
    families = {}
    folder = os.path.join(root, SOURCE_DIRS[0])
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".cpp"):
            continue
        text = open(os.path.join(folder, name), encoding="utf-8").read()
        for m in re.finditer(r"^DWORD (\w+)\(\)\s*\{", text, re.M):
            if m.group(1) in functions:
                families[functions[m.group(1)]] = name[:-4]
    return families


# ---- Reading run logs ----

def case_lines(log):
    """(case ID, line) for every line logged inside a case."""
    if not os.path.exists(log):
        return
    case = None
    with open(log, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.rstrip("\r\n")
            m = START_CASE.match(line)
            if m:
                case = m.group(1)
                continue
            if END_CASE.match(line):
                case = None
                continue
            if case is not None:
                yield case, line.strip()


class Matcher:
    """Finds the messages a logged line matches, looking only at those that begin as it does."""
    PREFIX = 4

    def __init__(self, messages):
        self.by_prefix, self.anywhere, self.seen = {}, [], {}
        for m in messages:
            head = m.text.strip().split("%")[0]
            if len(head) >= self.PREFIX and not any(c.isspace() for c in head[:self.PREFIX]):
                self.by_prefix.setdefault(head[:self.PREFIX], []).append(m)
            else:
                self.anywhere.append(m)

    def hits(self, line):
        if line not in self.seen:
            candidates = self.by_prefix.get(line[:self.PREFIX], []) + self.anywhere
            self.seen[line] = [m for m in candidates if m.pattern.match(line)]
        return self.seen[line]


def matching(matcher, families, case, line):
    """The messages a line of case logs: of the case's family first, else any family's."""
    hits = matcher.hits(line)
    own = [m for m in hits if m.family == families.get(case) or m.family.startswith("support/")]
    return own or hits


def mark(messages, families, log, label, healthy=False, matcher=None):
    """Marks what the log reached (by label), or what the healthy device logs."""
    matcher = matcher or Matcher(messages)
    for case, line in case_lines(log):
        for m in matching(matcher, families, case, line):
            if healthy:
                m.healthy = True
            else:
                m.reached_by.setdefault(label, set()).add(case)


# ---- What docs/fidelity.md declares unreachable ----

def read_declared(path):
    """{(family, text): why} from the table under DECLARED_HEADING, and the section's text."""
    declared, section = {}, []
    if not os.path.exists(path):
        return declared, ""
    inside = False
    for line in open(path, encoding="utf-8"):
        if line.startswith("## "):
            inside = line.strip() == DECLARED_HEADING
        if not inside:
            continue
        section.append(line)
        cells = [c.strip() for c in re.split(r"(?<!\\)\|", line.strip())[1:-1]]
        if len(cells) != 3 or cells[0] in ("Family", "---") or set(cells[0]) <= set("-"):
            continue
        text = cells[1]
        if text.startswith("`") and text.endswith("`"):
            text = text[1:-1]
        text = text.replace("\\|", "|").replace("\\t", "\t")
        declared[(cells[0], text)] = cells[2]
    return declared, "".join(section).rstrip("\n")


def reached_text(m, code="`"):
    """The runs that reached a message, each with the cases that logged it."""
    return ", ".join(f"{code}{label}{code} ({' '.join(sorted(cases, key=case_order))})"
                     for label, cases in sorted(m.reached_by.items()))


def case_order(case_id):
    return [int(part) for part in case_id.split(".") if part.isdigit()]


def shown(text):
    """A message as a table cell shows it."""
    return "`" + text.replace("\t", "\\t").replace("|", "\\|").replace("\n", "\\n") + "`"


@dataclass
class Tally:
    counted: list         # messages the share is made of
    reached: list
    unreached: list       # neither reached nor declared
    declared: list        # declared unreachable and not reached
    declared_reached: list   # declared unreachable, yet reached
    stale: list           # declared messages no source has any more
    healthy_fail: list    # FAIL lines the healthy device logs

    @property
    def share(self):
        return 100.0 * len(self.reached) / len(self.counted) if self.counted else 100.0


def tally(messages, declared):
    keys = {m.key for m in messages}
    counted, reached, unreached, unreachable, declared_reached, healthy_fail = [], [], [], [], [], []
    for m in messages:
        if m.healthy:
            if FAIL_TEXT.match(m.text):
                healthy_fail.append(m)
            continue   # an informing line, not a failure
        if m.key in declared:
            (declared_reached if m.reached_by else unreachable).append(m)
            continue
        counted.append(m)
        (reached if m.reached_by else unreached).append(m)
    stale = sorted(k for k in declared if k not in keys)
    return Tally(counted, reached, unreached, unreachable, declared_reached, stale, healthy_fail)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", help="a fault matrix's --work directory, to say what its runs reached")
    parser.add_argument("--declared", default=os.path.join(ROOT, "docs", "fidelity.md"))
    parser.add_argument("--catalogue", default=os.path.join(ROOT, "module", "host", "catalogue.cpp"))
    args = parser.parse_args()
    messages = all_messages()
    declared, _ = read_declared(args.declared)
    if args.runs:
        families = case_families(args.catalogue)
        matcher = Matcher(messages)
        for name in sorted(os.listdir(args.runs)):
            log = os.path.join(args.runs, name, "sorrel.log")
            profile = os.path.join(args.runs, name, "profile.txt")
            faults = devices = ""
            if os.path.exists(profile):
                for line in open(profile, encoding="utf-8"):
                    if line.startswith("SORREL_REFERENCE_FAULTS="):
                        faults = line.split("=", 1)[1].strip()
                    elif line.startswith("SORREL_REFERENCE_DEVICES="):
                        devices = line.split("=", 1)[1].strip()
            label = " + ".join(p for p in (faults, devices) if p) or "healthy"
            mark(messages, families, log, label, healthy=label == "healthy", matcher=matcher)
    t = tally(messages, declared)
    for m in messages:
        state = ("healthy logs it" if m.healthy else "declared" if m.key in declared else
                 reached_text(m, "") if m.reached_by else "UNREACHED" if args.runs else "")
        print(f"{m.family}:{m.line}: {shown(m.text)}  {state}")
    if args.runs:
        print(f"FAIL messages reached: {len(t.reached)} of {len(t.counted)} reachable ({t.share:.1f} %)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
