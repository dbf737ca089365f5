"""Skins for pixel probes: every image and every colour field is one flat colour that nothing else has.

    colour(Kind.BUTTON, "states", HOT)      what the flat skin shows there
    flat({Kind.TOOLTIP: {"fit": 1}})        the flat skin's file, with some fields changed

The field names are those of tools/skin/skin_file.py.
"""

from PIL import Image

from tools.skin import skin_file
from tools.skin.skin_file import FIXED_KINDS, KEY, Kind

NORMAL, HOT, PRESSED, FOCUSED, DISABLED = range(5)

# The dialog's frame is as high as the system's, where a frame window leaves its menu bar.
MARGINS = dict(left=6, top=24, right=6, bottom=6)
_NUMBERS = MARGINS | dict(
    face="WenQuanYi Micro Hei", font_height=14, title_align=1, title_top=5, title_left=30, title_right=80,
    icon_mode=1, buttons_right=8, buttons_top=4, margin=3, end_margin=3, side_margin=4, line_width=1,
)  # fmt: skip
_SIZES = {Kind.DIALOG: (18, 18), Kind.CHECKBOX: (13, 13), Kind.RADIOBOX: (13, 13), Kind.MINIFRAME: (32, 48)}
_FRAME_SIZE = (128, 64)
# Points on the caption buttons, counted from the window's top right corner.
CLOSE, MAXIMISE, MINIMISE = (-17, 13), (-37, 13), (-57, 13)


def colour(kind, name, index=None, extra=0):
    """`extra` tells up to six extra elements of a kind from the fixed one and from each other."""
    place = [field[:2] for field in skin_file.fields(kind)].index((name, index))
    return (20 + 7 * kind, 20 + 4 * place, 30 + (53 * place + 29 * kind) % 180 + extra)


def element(kind, extra=0):
    made = {}
    for name, index, form in skin_file.fields(kind):
        own = colour(kind, name, index, extra)
        if form == "image":
            is_frame = kind == Kind.DIALOG and index is None
            image = Image.new("RGB", _FRAME_SIZE if is_frame else _SIZES.get(kind, (17, 17)), own)
            made[name] = image if index is None else made.get(name, []) + [image]
        elif form == "colour":
            made[name] = KEY if name == "key" else own
        elif name in _NUMBERS:
            made[name] = _NUMBERS[name]
    return made


def flat_archive(changes=None, extras=()):
    """A field that is changed to None, or a set to [], is absent. `extras` holds (id, kind, element)."""
    changes = changes or {}
    return skin_file.archive({kind: element(kind) | changes.get(kind, {}) for kind in FIXED_KINDS}, extras)


def flat(changes=None, extras=()):
    return skin_file.pack(flat_archive(changes, extras))


def _cut_corner(name, mode, hole):
    frame = element(Kind.DIALOG)[name].convert(mode)
    frame.paste(hole, (0, 0, 4, 4))
    return frame


def shaped():
    """Frames lack a square of four pixels at the top left."""
    frames = {name: _cut_corner(name, "RGB", KEY) for name in ("frame", "inactive_frame")}
    return flat({Kind.DIALOG: frames | dict(image_mode=1)})


def alpha(extras=(), **dialog):
    """The same square is transparent, and dialogs are layered. `dialog` changes fields of the dialog."""
    frame = _cut_corner("frame", "RGBA", (0, 0, 0, 0))
    return flat({Kind.DIALOG: dict(image_mode=2, frame=frame) | dialog}, extras)
