"""Wardlow under skins that state more than a console can use: one box, and the console unskinned."""

from pathlib import Path

import pytest

from kit.console import NOT_CONNECTED, TITLE, Console
from kit.waiting import wait_until
from test_skin_files import CANNOT_UNPACK, READ_ERROR, alpha_dialog, one_bit_bmp, png_stating, refused_then_cut
from test_skin_files import run_length_bmp, with_dialog
from tools.skin.skin_file import Kind, archive, pack

pytestmark = [pytest.mark.presets("windows"), pytest.mark.desktop]

# The product's skin holds 55 MiB.
MOST_HELD = 300 << 20


def hostile():
    """name: (skin, message)"""
    margins = dict.fromkeys(("left", "top", "right", "bottom"), 12000)
    return {
        "margins of 12,000": (with_dialog(**margins), CANNOT_UNPACK),
        "an alpha image of 30,000 by 30,000": (alpha_dialog([png_stating(30000, 30000)]), READ_ERROR),
        "twelve run-length alpha images": (alpha_dialog([run_length_bmp(8000)] * 12), READ_ERROR),
        "a one-bit bitmap of 2^31-1 by 1": (pack(archive({Kind.BUTTON: dict(states=[one_bit_bmp(2**31 - 1, 1)])})), CANNOT_UNPACK),
        "five one-bit bitmaps of 7,000": (pack(archive({Kind.BUTTON: dict(states=[one_bit_bmp(7000, 7000)] * 5)})), READ_ERROR),
        "a refused bitmap, then an archive cut short": (refused_then_cut(), READ_ERROR),
    }  # fmt: skip


def held(machine):
    """VmHWM of the console's process, in bytes."""
    for pid, program in machine.prefix.processes():
        if program == "Wardlow.exe":
            for line in Path(f"/proc/{pid}/status").read_text().splitlines():
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) * 1024
    raise AssertionError("no console process")


@pytest.mark.parametrize("name", hostile())
def test_a_skin_past_a_bound_gives_one_box_and_an_unskinned_console(machine, name):
    skin, message = hostile()[name]
    (machine.folder / "server.osk").write_bytes(skin)
    console = Console(machine)
    console.process = machine.start("Wardlow")
    assert console.answer() == ("Glaseth", message)
    console.find(NOT_CONNECTED)
    assert not console.look_for("Glaseth"), "a second box"
    assert held(machine) < MOST_HELD
    console.close()
