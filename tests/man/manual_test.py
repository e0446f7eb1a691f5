#!/usr/bin/env python3
"""The manual pages against the programs: every switch a program's usage text
prints has an entry in its manual page's OPTIONS, and the manual lists no
switch the usage text does not (but -h, which prints it); every command of
derozev-report and every option in its usage has its entry under COMMANDS.
The pages format without a warning from groff.

  manual_test.py --man=DIR --derozev=PROGRAM --quarfill=PROGRAM --report=TOOL
"""
import argparse
import re
import shutil
import subprocess
import sys
import unittest

ARGS = None


def plain(roff):
    """A roff line as text: font escapes gone, \\- as -."""
    return re.sub(r"\\f(\[[^]]*\]|\(..|.)", "", roff).replace("\\-", "-").replace("\\(em", "-")


def sections(page):
    """{section name: [lines]} of a manual page."""
    result, name = {}, None
    with open(page, encoding="utf-8") as f:
        for line in f.read().splitlines():
            if line.startswith(".SH "):
                name = line[4:].strip().strip('"')
                result[name] = []
            elif name is not None:
                result[name].append(line)
    return result


def tags(lines):
    """The tag lines of .TP and .TQ entries, as text."""
    found = []
    for i, line in enumerate(lines[:-1]):
        if line.strip() in (".TP", ".TQ"):
            tag = lines[i + 1]
            if tag.startswith((".B ", ".BI ", ".BR ", ".I ", ".IR ")):
                tag = tag.split(" ", 1)[1].replace('"', "")
            found.append(plain(tag).strip())
    return found


def switch_of(text):
    """The switch a tag or a usage line starts with: -X or --name."""
    m = re.match(r"(--[a-z][a-z-]*|-[A-Za-z])(?![A-Za-z])", text)
    return m.group(1) if m else None


def usage_switches(program):
    """The switches of a program's usage text, printed for an unknown letter."""
    run = subprocess.run([program, "-Z"], capture_output=True, text=True, timeout=30)
    if run.returncode != 255:
        raise AssertionError(f"{program} -Z ended with {run.returncode}, not 255")
    text = run.stdout + run.stderr
    found = set()
    for line in text.splitlines():
        s = switch_of(line)
        if s and not s.startswith("--"):
            found.add(s)
        found.update(re.findall(r"(?<![\w-])(--[a-z][a-z-]*)", line))
    return found


def manual_switches(page):
    return {s for s in map(switch_of, tags(sections(page)["OPTIONS"])) if s}


class ProgramManualTest(unittest.TestCase):
    def check(self, name, program):
        usage = usage_switches(program)
        manual = manual_switches(f"{ARGS.man}/{name}.1")
        self.assertGreater(len(usage), 5, usage)
        self.assertEqual(sorted(usage - manual), [], f"in {name}'s usage text, not in its manual")
        self.assertEqual(sorted(manual - usage - {"-h"}), [],
                         f"in {name}'s manual, not in its usage text")

    def test_derozev(self):
        self.check("derozev", ARGS.derozev)

    def test_quarfill(self):
        self.check("quarfill", ARGS.quarfill)


class ReportManualTest(unittest.TestCase):
    def help_of(self, *words):
        run = subprocess.run([sys.executable, ARGS.report, *words, "--help"],
                             capture_output=True, text=True, timeout=30)
        self.assertEqual(run.returncode, 0, run.stderr)
        return run.stdout

    def test_commands_and_options(self):
        commands = re.search(r"\{([a-z,-]+)\}", self.help_of()).group(1).split(",")
        entries = {}
        for tag in tags(sections(f"{ARGS.man}/derozev-report.1")["COMMANDS"]):
            words = tag.split()
            entries[words[0]] = {w.strip("[]") for w in words[1:] if w.strip("[]").startswith("-")}
        self.assertEqual(sorted(commands), sorted(entries))
        for command in commands:
            usage = self.help_of(command).split("\n\n")[0]
            options = set(re.findall(r"\[(--?[A-Za-z][\w-]*)", usage)) - {"-h", "--help"}
            self.assertEqual(sorted(options), sorted(entries[command]), command)


class FormatTest(unittest.TestCase):
    @unittest.skipUnless(shutil.which("groff"), "groff is not installed")
    def test_pages_format_cleanly(self):
        for name in ("derozev", "quarfill", "derozev-report"):
            run = subprocess.run(["groff", "-man", "-ww", "-z", f"{ARGS.man}/{name}.1"],
                                 capture_output=True, text=True, timeout=30)
            self.assertEqual((run.returncode, run.stderr), (0, ""), name)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    for option in ("man", "derozev", "quarfill", "report"):
        parser.add_argument(f"--{option}", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
