#!/usr/bin/python3
"""Draws the console's skin.

    tools/make_skin.py server.osk
"""

import sys
from pathlib import Path

from skin import console_buttons, controls, frames, skin_file

MAIN_WINDOW = 101


def main(arguments):
    if len(arguments) != 1:
        return __doc__
    extras = [(MAIN_WINDOW, skin_file.Kind.DIALOG, frames.dialog()), *console_buttons.console_buttons()]
    archive = skin_file.archive(controls.controls() | frames.frames(), extras)
    Path(arguments[0]).write_bytes(skin_file.pack(archive))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
