#!/usr/bin/env python3
"""The ports the Python and shell tests open, by the rule of
tests/support/TestPorts.h: KIT_TEST_PORTS=FIRST-LAST confines them to that
range (a free port found from a place of the process id and slot); unset, a
private server's port is 20000 + (pid % 2000) * 8 + slot and a free port is
one the system picks above 35999.

    tests/support/test_ports.py SLOT [PID]   prints the port of a private server
    tests/support/test_ports.py --free       prints a free port
"""
import os
import re
import socket
import sys

_given = {}
_next_free = [8]


def _range():
    setting = os.environ.get("KIT_TEST_PORTS", "")
    if not setting:
        return None
    match = re.fullmatch(r"([0-9]+)-([0-9]+)", setting)
    if not match or not 1 <= int(match.group(1)) <= int(match.group(2)) <= 65535:
        raise SystemExit(f"KIT_TEST_PORTS must be FIRST-LAST within 1-65535, not {setting}")
    return int(match.group(1)), int(match.group(2))


def _free(port):
    with socket.socket() as s:
        try:
            s.bind(("127.0.0.1", port))
            return s.getsockname()[1]
        except OSError:
            return None


def _confined(first, last, slot, pid):
    if slot in _given:
        return _given[slot]
    count = last - first + 1
    start = (pid * 8 + slot) % count
    for i in range(count):
        port = first + (start + i) % count
        if port not in _given.values() and _free(port):
            _given[slot] = port
            return port
    raise SystemExit(f"every port of KIT_TEST_PORTS={first}-{last} is taken")


def private_port(slot, pid=None):
    """The port of a private server: slot 0 to 7 tells a process's servers apart."""
    pid = os.getpid() if pid is None else pid
    confined = _range()
    if confined:
        return _confined(confined[0], confined[1], slot, pid)
    return 20000 + (pid % 2000) * 8 + slot


def free_port():
    """A port on 127.0.0.1 that nothing listens on now."""
    confined = _range()
    if confined:
        _next_free[0] += 1
        return _confined(confined[0], confined[1], _next_free[0] - 1, os.getpid())
    while True:
        port = _free(0)
        # Above the ports the C++ tests derive from their process ids.
        if port >= 36000:
            return port


if __name__ == "__main__":
    if sys.argv[1:] == ["--free"]:
        print(free_port())
    else:
        print(private_port(int(sys.argv[1]), int(sys.argv[2]) if len(sys.argv) > 2 else None))
