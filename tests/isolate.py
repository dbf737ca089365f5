#!/usr/bin/python3
"""Runs one built program on a scratch machine of its own, and passes its output and exit code on.

    tests/isolate.py [--desktop] build/<preset>/testbin/<program> [arguments]
"""

import sys
import tempfile
from pathlib import Path

from kit.machine import Machine
from kit.network import gain_network_rights


def main(arguments):
    desktop = arguments[:1] == ["--desktop"]
    if len(arguments) <= desktop:
        return __doc__
    program = Path(arguments[desktop]).resolve()
    gain_network_rights()
    with tempfile.TemporaryDirectory(prefix="vantrel-") as root:
        machine = Machine(program.parents[1].name, Path(root), desktop)
        try:
            return machine.start(program.stem, *arguments[desktop + 1 :]).wait()
        finally:
            machine.close()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
