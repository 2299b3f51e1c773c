#!/usr/bin/env python3
"""The mutation run's bookkeeping, called by tools/mutants.sh: the mutants (written by
hand in hand.txt, or made by rule from the sources), planting one in a scratch copy and
taking it out again, the tests that cover a file (coverage.txt), and the table.

  mutants.py list [--hand] [--generated N] [--seed S] [ID...]
        one line per chosen mutant: ID, kind, file (tab-separated)
  mutants.py show ID                 the mutant's file, line, text before and after
  mutants.py generate [FILE...]      every mutant the rules make (of nbmsg/ and picker/)
  mutants.py plant SRC ID BACKUP     plants ID in the copy SRC, its file kept in BACKUP
  mutants.py unplant SRC ID BACKUP   puts the file back (with a new time, so it rebuilds)
  mutants.py tests FILE              the CTest names that cover FILE, in the order run
  mutants.py sync ROOT SRC           copies ROOT's sources into SRC where they differ
  mutants.py report RESULTS          the table and the score of each kind
"""
import os
import random
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
HAND = os.path.join(HERE, "hand.txt")
COVERAGE = os.path.join(HERE, "coverage.txt")
GENERATED_DIRS = ("nbmsg", "picker")
DEFAULT_SEED = 28


class Mutant:
    def __init__(self, ident, kind, path, line, find, replace, breaks, after=None):
        self.id, self.kind, self.path = ident, kind, path
        self.line, self.find, self.replace, self.breaks = line, find, replace, breaks
        self.after = after


def fail(message):
    sys.stderr.write("mutants.py: %s\n" % message)
    sys.exit(2)


# ---- mutants written by hand -----------------------------------------------------------
# Blocks of "key: value" lines, a blank line between blocks, "#" lines are comments. The
# find text must stand exactly once in the file, or is the first one after the line that
# holds the "after:" text (which must stand once), and "replace" takes its place.
def read_hand(path=HAND):
    mutants, block = [], {}

    def close():
        if not block:
            return
        for key in ("id", "file", "find", "breaks"):
            if key not in block:
                fail("%s: a mutant without %s: %r" % (path, key, block))
        mutants.append(Mutant(block["id"], "hand", block["file"],
                              None, block["find"], block.get("replace", ""), block["breaks"],
                              block.get("after")))
        block.clear()

    with open(path) as f:
        for raw in f:
            text = raw.rstrip("\n")
            if text.startswith("#"):
                continue
            if not text.strip():
                close()
                continue
            key, sep, value = text.partition(":")
            if not sep:
                fail("%s: not a key: value line: %r" % (path, text))
            key = key.strip()
            value = value[1:] if value.startswith(" ") else value
            if key in block:  # a continued breaks text
                block[key] += " " + value.strip()
            else:
                block[key] = value
    close()
    ids = [m.id for m in mutants]
    if len(set(ids)) != len(ids):
        fail("%s: an id stands twice" % path)
    return mutants


# ---- mutants made by rule --------------------------------------------------------------
# Rules in the manner of the universalmutator's for C: each applies at one place of one
# line of code; lines of comments, blank lines and preprocessor lines are skipped, and
# string and character literals and trailing comments are never touched.
SPACED_SWAPS = [  # (rule, from, to): binary operators, which clang-format spaces
    ("eq-ne", " == ", " != "), ("ne-eq", " != ", " == "),
    ("lt-le", " < ", " <= "), ("le-lt", " <= ", " < "),
    ("gt-ge", " > ", " >= "), ("ge-gt", " >= ", " > "),
    ("lt-gt", " < ", " > "), ("gt-lt", " > ", " < "),
    ("and-or", " && ", " || "), ("or-and", " || ", " && "),
    ("add-sub", " + ", " - "), ("sub-add", " - ", " + "),
    ("mul-div", " * ", " / "), ("div-mul", " / ", " * "),
]
WORD_SWAPS = [
    ("true-false", "true", "false"), ("false-true", "false", "true"),
    ("TRUE-FALSE", "TRUE", "FALSE"), ("FALSE-TRUE", "FALSE", "TRUE"),
]
RETURN_SWAPS = [("ret-0-1", "return 0;", "return 1;"), ("ret-1-0", "return 1;", "return 0;")]
CONDITION = re.compile(r"\b(if|while) \(")
NUMBER = re.compile(r"(?<![\w.])(\d+)(?![\w.])")
NOT = re.compile(r"!(?=[\w(])")
CALL_STATEMENT = re.compile(r"^\s*[A-Za-z_][\w:]*((\.|->)\w+)*\(.*\);$")
ASSIGNMENT = re.compile(r"^\s*[A-Za-z_][\w]*((\.|->)\w+|\[[^\]]*\])*\s*(=|\+=|-=|\|=|&=)\s.*;$"
                        r"|^\s*(\+\+|--)?[A-Za-z_][\w.>-]*(\+\+|--)?;$")


def masked(code):
    """The line with string and character literals blanked and a trailing comment cut."""
    out, i, quote = [], 0, None
    while i < len(code):
        c = code[i]
        if quote:
            if c == "\\":
                out.append("__")
                i += 2
                continue
            out.append(quote if c == quote else "_")
            quote = None if c == quote else quote
        elif c in "\"'":
            quote = c
            out.append(c)
        elif code.startswith("//", i):
            break
        else:
            out.append(c)
        i += 1
    return "".join(out)


def balanced_close(text, start):
    """Index of the parenthesis that closes the one at start, or -1 on this line."""
    depth = 0
    for i in range(start, len(text)):
        if text[i] == "(":
            depth += 1
        elif text[i] == ")":
            depth -= 1
            if depth == 0:
                return i
    return -1


def line_mutations(code, statement_start=True):
    """(rule, start, end, replacement) for every mutation of one line of code; a line that
    continues the one before (statement_start false) is never deleted."""
    view = masked(code)
    found = []
    for rule, old, new in SPACED_SWAPS:
        for m in re.finditer(re.escape(old), view):
            found.append((rule, m.start(), m.end(), new))
    for rule, old, new in WORD_SWAPS:
        for m in re.finditer(r"\b%s\b" % old, view):
            found.append((rule, m.start(), m.end(), new))
    for rule, old, new in RETURN_SWAPS:
        at = view.find(old)
        if at >= 0:
            found.append((rule, at, at + len(old), new))
    for m in CONDITION.finditer(view):
        open_at = m.end() - 1
        close_at = balanced_close(view, open_at)
        if close_at > 0:
            inner = code[open_at + 1:close_at]
            found.append(("negate", open_at, close_at + 1, "(!(%s))" % inner))
    for m in NOT.finditer(view):
        if not view.startswith("!=", m.start()):
            found.append(("drop-not", m.start(), m.end(), ""))
    if not view.lstrip().startswith("case "):
        for m in NUMBER.finditer(view):
            value = int(m.group(1))
            found.append(("const+1", m.start(), m.end(), str(value + 1)))
            if value > 0:
                found.append(("const-1", m.start(), m.end(), str(value - 1)))
    stripped = view.rstrip()
    if statement_start and (CALL_STATEMENT.match(stripped) or ASSIGNMENT.match(stripped)) and \
            not stripped.lstrip().startswith(("return", "case", "default")) and \
            stripped.count("(") == stripped.count(")"):
        body_start = len(code) - len(code.lstrip())
        found.append(("delete", body_start, len(code.rstrip()), "{}"))
    return found


def source_files():
    files = []
    for d in GENERATED_DIRS:
        for name in sorted(os.listdir(os.path.join(ROOT, d))):
            if name.endswith((".cpp", ".h")) and name not in ("resource.h", "version.h"):
                files.append("%s/%s" % (d, name))
    return files


def generate(files=None):
    mutants = []
    for path in files or source_files():
        with open(os.path.join(ROOT, path)) as f:
            lines = f.read().split("\n")
        in_block_comment = False
        previous = ";"  # the last line of code before this one, comments cut
        for number, code in enumerate(lines, 1):
            text = code.strip()
            if in_block_comment:
                in_block_comment = "*/" not in text
                continue
            if text.startswith("/*"):
                in_block_comment = "*/" not in text
                continue
            if not text or text.startswith(("//", "#")) or text in ("{", "}", "};"):
                continue
            counts = {}
            starts = previous.endswith((";", "{", "}", ")", ":", "else"))
            previous = masked(code).strip() or previous
            for rule, start, end, new in line_mutations(code, starts):
                counts[rule] = counts.get(rule, 0) + 1
                ident = "%s:%d:%s" % (path, number, rule)
                if counts[rule] > 1:
                    ident += ".%d" % counts[rule]
                mutated = code[:start] + new + code[end:]
                mutants.append(Mutant(ident, "generated", path, number, code, mutated, rule))
    return mutants


# ---- choosing, planting ------------------------------------------------------------------
def lookup(ident):
    for m in read_hand():
        if m.id == ident:
            return m
    if ident.count(":") >= 2:
        path = ident.split(":")[0]
        for m in generate([path]):
            if m.id == ident:
                return m
    fail("no mutant %s" % ident)


def choose(args):
    hand, count, seed, ids = False, 0, DEFAULT_SEED, []
    i = 0
    while i < len(args):
        if args[i] == "--hand":
            hand = True
        elif args[i] == "--generated":
            count = int(args[i + 1])
            i += 1
        elif args[i] == "--seed":
            seed = int(args[i + 1])
            i += 1
        else:
            ids.append(args[i])
        i += 1
    chosen = [lookup(i) for i in ids]
    if hand:
        chosen += read_hand()
    if count:
        everything = generate()
        chosen += random.Random(seed).sample(everything, min(count, len(everything)))
    return chosen


def mutated_text(src, m):
    with open(os.path.join(src, m.path)) as f:
        lines = f.read().split("\n")
    if m.kind == "generated":
        if lines[m.line - 1] != m.find:
            fail("%s: line %d is no longer %r" % (m.path, m.line, m.find))
        lines[m.line - 1] = m.replace
        return "\n".join(lines)
    places = [i for i, code in enumerate(lines) if m.find in code]
    if m.after is not None:
        anchors = [i for i, code in enumerate(lines) if m.after in code]
        if len(anchors) != 1:
            fail("%s: %r stands %d times in %s, not once" % (m.id, m.after, len(anchors), m.path))
        places = [i for i in places if i > anchors[0]][:1]
    if len(places) != 1 or lines[places[0]].count(m.find) != 1:
        fail("%s: %r stands %d times in %s, not once" % (m.id, m.find, len(places), m.path))
    at = places[0]
    lines[at] = lines[at].replace(m.find, m.replace)
    return "\n".join(lines)


def plant(src, ident, backup):
    m = lookup(ident)
    text = mutated_text(src, m)
    os.makedirs(backup, exist_ok=True)
    with open(os.path.join(src, m.path)) as f:
        original = f.read()
    with open(os.path.join(backup, "file"), "w") as f:
        f.write(original)
    with open(os.path.join(backup, "path"), "w") as f:
        f.write(m.path)
    with open(os.path.join(src, m.path), "w") as f:
        f.write(text)
    print(m.path)


def unplant(src, backup):
    with open(os.path.join(backup, "path")) as f:
        path = f.read()
    with open(os.path.join(backup, "file")) as f:
        original = f.read()
    # Written anew, not renamed into place: its time is later than the mutant's objects.
    with open(os.path.join(src, path), "w") as f:
        f.write(original)


def sync(root, src):
    listed = subprocess.run(["git", "-C", root, "ls-files", "-z", "--cached", "--others",
                             "--exclude-standard"], check=True, capture_output=True).stdout
    for path in filter(None, listed.decode().split("\0")):
        source = os.path.join(root, path)
        if not os.path.isfile(source) or os.path.islink(source):
            continue
        target = os.path.join(src, path)
        with open(source, "rb") as f:
            data = f.read()
        if os.path.isfile(target):
            with open(target, "rb") as f:
                if f.read() == data:
                    continue
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as f:
            f.write(data)
        os.chmod(target, os.stat(source).st_mode & 0o777)


# ---- coverage ----------------------------------------------------------------------------
def read_coverage():
    table = {}
    with open(COVERAGE) as f:
        for raw in f:
            text = raw.split("#", 1)[0].strip()
            if not text:
                continue
            path, sep, tests = text.partition(":")
            if not sep:
                fail("coverage.txt: no colon in %r" % text)
            table[path.strip()] = tests.split()
    return table


def tests_for(path):
    table = read_coverage()
    if path not in table:
        fail("coverage.txt names no tests for %s" % path)
    return table[path]


# ---- the table ---------------------------------------------------------------------------
# RESULTS: one line per mutant, tab-separated: id, kind, file, outcome (killed, survived,
# no-build), seconds, the tests run (the last one the one that failed, for a kill).
def report(results):
    rows = []
    with open(results) as f:
        for raw in f:
            parts = raw.rstrip("\n").split("\t")
            if len(parts) >= 6:
                rows.append(parts)
    rows.sort(key=lambda r: (r[1] != "hand", r[0]))
    width = max([len(r[0]) for r in rows] + [6])
    print("%-*s  %-9s  %5s  %s" % (width, "mutant", "outcome", "s", "tests run (* failed)"))
    for ident, kind, path, outcome, seconds, tests in rows:
        print("%-*s  %-9s  %5s  %s" % (width, ident, outcome, seconds, tests))
    print()
    for kind in ("hand", "generated"):
        mine = [r for r in rows if r[1] == kind]
        if not mine:
            continue
        killed = sum(r[3] == "killed" for r in mine)
        survived = sum(r[3] == "survived" for r in mine)
        unbuilt = sum(r[3] == "no-build" for r in mine)
        built = killed + survived
        score = "%.0f %%" % (100.0 * killed / built) if built else "-"
        print("%s: %d mutants, %d killed, %d survived, %d did not build: score %s "
              "(killed of those built)" % (kind, len(mine), killed, survived, unbuilt, score))
    survivors = [r[0] for r in rows if r[3] == "survived"]
    if survivors:
        print("survivors: " + " ".join(survivors))


def show(ident):
    m = lookup(ident)
    print("%s (%s) %s%s" % (m.id, m.kind, m.path, ":%d" % m.line if m.line else ""))
    if m.after:
        print("  after: " + m.after.strip())
    print("- " + m.find.strip())
    print("+ " + m.replace.strip())
    if m.kind == "hand":
        print("breaks: " + m.breaks)


def main(argv):
    if not argv:
        fail("usage: see the header of this file")
    command, args = argv[0], argv[1:]
    if command == "list":
        for m in choose(args):
            print("%s\t%s\t%s" % (m.id, m.kind, m.path))
    elif command == "show":
        for ident in args:
            show(ident)
    elif command == "generate":
        for m in generate(args or None):
            print("%s\t%s" % (m.id, m.replace.strip()))
    elif command == "plant":
        plant(args[0], args[1], args[2])
    elif command == "unplant":
        unplant(args[0], args[2])
    elif command == "tests":
        print(" ".join(tests_for(args[0])))
    elif command == "sync":
        sync(args[0], args[1])
    elif command == "report":
        report(args[0])
    else:
        fail("unknown command %s" % command)


if __name__ == "__main__":
    main(sys.argv[1:])
