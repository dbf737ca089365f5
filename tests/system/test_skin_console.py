"""Wardlow under skins that state more than a console can use: one box, and the console unskinned."""

from pathlib import Path

import pytest

from kit.console import NOT_CONNECTED, TITLE, Console
from kit.waiting import wait_until
from test_skin_files import ALPHA_BYTES_A_PIXEL, CANNOT_UNPACK, GREATEST_INSET, GREATEST_MARGIN, INSETS, MOST_EXTRAS
from test_skin_files import PIXEL_BYTES_A_LOAD, READ_ERROR, TOPS
from test_skin_files import alpha_dialog, one_bit_bmp, png16, png_stating, refused_then_cut, run_length_bmp
from test_skin_files import scroll_bars, with_dialog
from tools.skin import console_buttons, controls, frames
from tools.skin.skin_file import Kind, archive, pack

pytestmark = [pytest.mark.presets("windows"), pytest.mark.desktop]

# The product's skin holds 55 MiB.
MOST_HELD = 300 << 20
# The kit's screen.
SCREEN_WIDTH, SCREEN_HEIGHT = 1280, 900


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
        "a 16-bit alpha image of 4,096 by 4,096": (alpha_dialog([png16(4096, 4096)]), READ_ERROR),
        "181,856 extra scroll bars": (scroll_bars(181_856), CANNOT_UNPACK),
        "margins a pixel past the bound": (with_dialog(**dict.fromkeys(margins, GREATEST_MARGIN + 1)), CANNOT_UNPACK),
        "negative margins": (with_dialog(**dict.fromkeys(margins, -GREATEST_MARGIN)), CANNOT_UNPACK),
        "a mini frame's margins past the bound": (pack(archive({Kind.MINIFRAME: dict.fromkeys(margins, GREATEST_MARGIN + 1)})), CANNOT_UNPACK),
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


# The id of the console's main window, whose element the console's skin holds beside the fixed ones.
MAIN_WINDOW = 101


def at_the_bounds():
    """name: a skin at the bounds that loads"""
    margins = dict.fromkeys(("left", "top", "right", "bottom"), GREATEST_MARGIN)
    frame = frames.dialog() | margins | dict.fromkeys(TOPS, GREATEST_MARGIN) | dict.fromkeys(INSETS, GREATEST_INSET)
    elements = controls.controls() | frames.frames() | {Kind.MINIFRAME: margins}
    elements[Kind.DIALOG] |= frame
    buttons = console_buttons.console_buttons()
    extras = [(1000 + number, Kind.SCROLLBAR, {}) for number in range(MOST_EXTRAS - len(buttons) - 1)]
    # What the alpha image holds once decoded is what the budget charges for it.
    budget = alpha_dialog([png16(1024, PIXEL_BYTES_A_LOAD // ALPHA_BYTES_A_PIXEL // 1024)])
    return {
        "the console's skin with every distance at its bound": pack(archive(elements, [(MAIN_WINDOW, Kind.DIALOG, frame), *buttons, *extras])),
        "a 16-bit alpha image that takes the budget": budget,
        "as many extra elements as may be": scroll_bars(MOST_EXTRAS),
    }  # fmt: skip


@pytest.mark.parametrize("name", at_the_bounds())
def test_a_skin_at_the_bounds_loads_and_leaves_the_console_on_the_screen(machine, name):
    (machine.folder / "server.osk").write_bytes(at_the_bounds()[name])
    console = Console(machine)
    console.process = machine.start("Wardlow")
    console.find(NOT_CONNECTED)
    assert not console.look_for("Glaseth"), "the skin was refused"
    for window in console.windows():
        if window.kind == "#32770" or window.root == window.handle:
            box = window.box
            assert 0 <= box.left < box.right <= SCREEN_WIDTH and 0 <= box.top < box.bottom <= SCREEN_HEIGHT, window
    assert held(machine) < MOST_HELD
