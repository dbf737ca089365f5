"""Wardlow under skins that state more than a console can use: one box, and the console unskinned."""

from pathlib import Path

import pytest
from PIL import Image

from kit.console import NOT_CONNECTED, TITLE, Console
from kit.waiting import PATIENCE, wait_until
from test_skin_files import ALPHA_BYTES_A_PIXEL, CANNOT_UNPACK, GREATEST_CAPTION, GREATEST_INSET, GREATEST_MARGINS
from test_skin_files import INSETS, LONGEST_BUTTON_SIDE, MOST_EXTRAS, MOST_SCANS, PIXEL_BYTES_A_LOAD, READ_ERROR, TOPS
from test_skin_files import alpha_dialog, jpeg_of_scans, one_bit_bmp, png16, png_stating, refused_then_cut, run_length_bmp
from test_skin_files import scroll_bars, with_buttons, with_dialog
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
        "margins a pixel past the bound": (with_dialog(**{side: most + 1 for side, most in GREATEST_MARGINS.items()}), CANNOT_UNPACK),
        "negative margins": (with_dialog(**{side: -most for side, most in GREATEST_MARGINS.items()}), CANNOT_UNPACK),
        "a mini frame's margins past the bound": (pack(archive({Kind.MINIFRAME: {side: most + 1 for side, most in GREATEST_MARGINS.items()}})), CANNOT_UNPACK),
        "buttons that start below the caption": (with_dialog(top=30, buttons_top=31), CANNOT_UNPACK),
        "a JPEG of a scan more than the bound": (alpha_dialog([jpeg_of_scans(MOST_SCANS + 1)]), READ_ERROR),
        "a close button of the console's window's size": (with_buttons(0, 1024, 743), READ_ERROR),
        "an alpha close button of that size": (with_buttons(2, 1024, 743), READ_ERROR),
    }  # fmt: skip


def held(machine):
    """VmHWM of the console's process, in bytes."""
    for pid, program in machine.prefix.processes():
        if program == "Wardlow.exe":
            for line in Path(f"/proc/{pid}/status").read_text().splitlines():
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) * 1024
    raise AssertionError("no console process")


def start_with(machine, skin):
    """The console, started with this skin in place of its own."""
    (machine.folder / "server.osk").write_bytes(skin)
    console = Console(machine)
    console.process = machine.start("Wardlow")
    return console


@pytest.mark.parametrize("name", hostile())
def test_a_skin_past_a_bound_gives_one_box_and_an_unskinned_console(machine, name):
    skin, message = hostile()[name]
    console = start_with(machine, skin)
    assert console.answer() == ("Glaseth", message)
    console.find(NOT_CONNECTED)
    assert not console.look_for("Glaseth"), "a second box"
    assert held(machine) < MOST_HELD
    console.close()


# The id of the console's main window, whose element the console's skin holds beside the fixed ones.
MAIN_WINDOW = 101


def at_the_bounds():
    """name: (a skin at the bounds that loads, the element of the console's window when the skin gives it one)"""
    frame = frames.dialog() | GREATEST_MARGINS | dict.fromkeys(TOPS, GREATEST_CAPTION) | dict.fromkeys(INSETS, GREATEST_INSET)
    elements = controls.controls() | frames.frames() | {Kind.MINIFRAME: GREATEST_MARGINS}
    elements[Kind.DIALOG] |= frame
    buttons = console_buttons.console_buttons()
    no_caption = frames.dialog() | dict(top=0, **dict.fromkeys(TOPS, 0))
    uncaptioned = controls.controls() | frames.frames()
    uncaptioned[Kind.DIALOG] |= no_caption
    extras = [(1000 + number, Kind.SCROLLBAR, {}) for number in range(MOST_EXTRAS - len(buttons) - 1)]
    side = LONGEST_BUTTON_SIDE
    large = {name: [Image.new("RGB", (side, side), (0, 160, 0))] * 3 for name in ("close", "maximise", "restore", "minimise")}
    large_buttons, uncaptioned_large = dict(elements), dict(uncaptioned)
    large_buttons[Kind.DIALOG] = elements[Kind.DIALOG] | large
    uncaptioned_large[Kind.DIALOG] = uncaptioned[Kind.DIALOG] | large
    # What the alpha image holds once decoded is what the budget charges for it.
    budget = alpha_dialog([png16(1024, PIXEL_BYTES_A_LOAD // ALPHA_BYTES_A_PIXEL // 1024)])
    return {
        "the console's skin with every distance at its bound": (pack(archive(elements, [(MAIN_WINDOW, Kind.DIALOG, frame), *buttons, *extras])), frame),
        "the console's skin with a caption of 0": (pack(archive(uncaptioned, [(MAIN_WINDOW, Kind.DIALOG, no_caption), *buttons])), no_caption),
        "the console's skin with every distance and button at its bound": (pack(archive(large_buttons, [(MAIN_WINDOW, Kind.DIALOG, frame | large), *buttons])), frame | large),
        "the console's skin with a caption of 0 and the largest buttons": (pack(archive(uncaptioned_large, [(MAIN_WINDOW, Kind.DIALOG, no_caption | large), *buttons])), no_caption | large),
        "a 16-bit alpha image that takes the budget": (budget, None),
        "as many extra elements as may be": (scroll_bars(MOST_EXTRAS), None),
    }  # fmt: skip


def close_button(window, frame):
    """The middle of the close button of a window with this element: its top is held so that it ends with
    the caption, but not above the window's top."""
    width, height = frame["close"][0].size
    top = max(0, min(frame["buttons_top"], frame["top"] - height))
    right = window.right - frame["buttons_right"]
    return right - width // 2, window.top + top + height // 2


@pytest.mark.parametrize("name", at_the_bounds())
def test_a_skin_at_the_bounds_loads_and_leaves_the_console_on_the_screen(machine, name):
    skin, frame = at_the_bounds()[name]
    console = start_with(machine, skin)
    console.find(NOT_CONNECTED)
    assert not console.look_for("Glaseth"), "the skin was refused"
    main = console.find(TITLE)
    for window in console.windows():
        if window.kind == "#32770" or window.root == window.handle:
            box = window.box
            assert 0 <= box.left < box.right <= SCREEN_WIDTH and 0 <= box.top < box.bottom <= SCREEN_HEIGHT, window
    assert held(machine) < MOST_HELD
    if frame is None:
        return
    # The pages lie whole within the client area that the margins leave.
    client = (main.box.left + frame["left"], main.box.top + frame["top"], main.box.right - frame["right"], main.box.bottom - frame["bottom"])
    pages = [window for window in console.windows() if window.root == main.handle != window.handle and window.kind == "#32770"]
    assert pages, "no page"
    for window in pages:
        box = window.box
        assert client[0] <= box.left and client[1] <= box.top and box.right <= client[2] and box.bottom <= client[3], window
    console.screen.click(*close_button(main.box, frame))
    assert console.process.wait(PATIENCE) == 0
