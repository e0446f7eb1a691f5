#!/usr/bin/env python3
"""Runs the command blocks of the README and of docs/ as written.

Every ```sh block of README.md is preceded by a marker line:

    <!-- doc-test: run -->                 run by this test
    <!-- doc-test: run server -->          run with the kit's server on a free port
    <!-- doc-test: not run: REASON -->     not run here, and why

A README block without a marker fails the test, so a new block is either run
or says why not. In the files of docs/ only the marked blocks count. Each run
block is taken as written, the substitutions below applied (the test prints
them), and run by bash -euo pipefail from the top of the checkout; any status
but 0 fails the test. The databases go into a temporary folder.

    tests/docs/doc_blocks.py [--list]   (KIT_TEST_PORTS=FIRST-LAST confines the port)
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import test_ports  # noqa: E402  (KIT_TEST_PORTS)

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FILES = ["README.md", "docs/reference.md", "docs/sweep.md", "docs/several-hosts.md"]
MARKER = re.compile(r"^<!-- doc-test: (run(?: server)?|not run: .+) -->$")


def Substitutions(tmp, port):
    """(what, by, why): plain text replaced in every run block, in order."""
    return [
        ("/srv/tpcc", f"{tmp}/BLOCK", "databases in a temporary folder, one for each block"),
        (" -i30", "", "the interval comes with the short run below"),
        ("-R30 -r5", "--run-ms=6000 --rampup-ms=1000 --interval-ms=2000", "a 6-second run"),
        ("--standard", "--standard --pace=0.01", "keying and think times paced down for 6 s"),
        ("-W4", "-W1", "1 warehouse"),
        ("localhost:", f"localhost/{port}:", "the kit's server on a port of the test's own"),
        ("scripts/server.sh", f"KIT_SERVER_PORT={port} KIT_SERVER_DIR={tmp}/server scripts/server.sh",
         "the server's port and folder"),
    ]


def Blocks():
    """(file, line, marker, text) of every marked block, and the unmarked README blocks' lines."""
    blocks, unmarked = [], []
    for name in FILES:
        lines = open(os.path.join(ROOT, name), encoding="utf-8").read().split("\n")
        for i, line in enumerate(lines):
            if line.strip() != "```sh":
                continue
            end = lines.index("```", i + 1)
            marker = MARKER.match(lines[i - 1].strip()) if i > 0 else None
            if marker:
                blocks.append((name, i + 1, marker.group(1), "\n".join(lines[i + 1:end])))
            elif name == "README.md":
                unmarked.append(f"{name}:{i + 1}")
    return blocks, unmarked


def main():
    blocks, unmarked = Blocks()
    if unmarked:
        print("doc_blocks.py: blocks without a doc-test marker: " + ", ".join(unmarked))
        return 1
    if sys.argv[1:] == ["--list"]:
        for name, line, marker, _ in blocks:
            print(f"{name}:{line}: {marker}")
        return 0
    tmp = tempfile.mkdtemp(prefix="kit-doc-blocks.")
    os.chmod(tmp, 0o755)  # the server's user opens the databases below it
    port = test_ports.free_port()
    table = Substitutions(tmp, port)
    print("Substitutions, in this order:")
    for what, by, why in table:
        print(f"  {what!r:14} -> {by!r}  ({why})")
    failed = []
    for name, line, marker, text in blocks:
        if marker.startswith("not run"):
            print(f"\n== {name}:{line}: {marker}")
            continue
        for what, by, _ in table:
            text = text.replace(what, by.replace("BLOCK", f"{os.path.basename(name)}-{line}"))
        print(f"\n== {name}:{line}: running\n{text}", flush=True)
        status = subprocess.run(["bash", "-euo", "pipefail", "-c", text], cwd=ROOT).returncode
        if marker == "run server":  # a block that fails half-way leaves no server behind
            subprocess.run(["scripts/server.sh", "stop"], cwd=ROOT, capture_output=True,
                           env=dict(os.environ, KIT_SERVER_PORT=str(port),
                                    KIT_SERVER_DIR=f"{tmp}/server"))
        print(f"== {name}:{line}: status {status}")
        if status != 0:
            failed.append(f"{name}:{line}")
    if failed:
        print("doc_blocks.py: failed: " + ", ".join(failed) + f" (files kept in {tmp})")
        return 1
    shutil.rmtree(tmp, ignore_errors=True)
    print("doc_blocks.py: every run block ended with status 0")
    return 0


if __name__ == "__main__":
    sys.exit(main())
