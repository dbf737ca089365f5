"""The skin file format.

An element is a dict from field names to values. A set of images is a list, which may be shorter than the
set. What is left out is written as zero, an absent image or the default colour. Colours are (r, g, b).
"""

import enum
import io
import struct
import zlib

KEY = (255, 0, 0)

Kind = enum.IntEnum(
    "Kind",
    """BUTTON EDIT COMBOBOX SCROLLBAR LISTBOX STATIC RADIOBOX CHECKBOX DIALOG PROGRESS POPUPMENU UPDOWN
    TRACKBAR GROUPBOX TREEVIEW LISTVIEW TOOLTIP HEADER IPADDRESS HOTKEY RICHEDIT ANIMATE TAB MONTHCAL
    DATETIME STATUSBAR TOOLBAR REBAR CONTROLBAR FRAME MINIFRAME""",
)
FIXED_KINDS = [kind for kind in Kind if kind != Kind.FRAME]


def _each(form):
    return lambda names: [(name, None, form) for name in names.split()]


_images, _colours, _bytes, _ints = map(_each, ["image", "colour", "byte", "int"])


def _sets(names, size=5):
    """Stored interleaved: image 0 of each set, then image 1 of each, and so on."""
    return [(name, index, "image") for index in range(size) for name in names.split()]


_FACE = [("face", None, "text")] + _bytes("font_height")
_MARGINS = _ints("left top right bottom")
_ITEMS = _images("selection_focused selection_unfocused mark") + _colours("fill_focused fill_unfocused")
_FIELD = _sets("states") + _images("frame")
_LIST = _sets("states") + _images("extra") + _ITEMS
_CHECK = _sets("unchecked checked")
_BARS = _images("bar_a bar_b")
_DIALOG = (
    _FACE + _MARGINS + _bytes("title_align") + _ints("title_top") + _bytes("icon_mode")
    + _ints("title_left title_right buttons_right buttons_top") + _bytes("image_mode draw_background")
    + _sets("close maximise restore minimise") + _images("frame inactive_frame") + [("region", None, "region")]
)  # fmt: skip

_PAYLOADS = {
    Kind.BUTTON: _sets("states"),
    Kind.EDIT: _FIELD,
    Kind.COMBOBOX: _FIELD + _ITEMS + _bytes("item_height"),
    Kind.SCROLLBAR: _sets("v_thumb h_thumb v_track h_track left right up down") + _images("left_corner corner"),
    Kind.LISTBOX: _LIST,
    Kind.STATIC: _FACE,
    Kind.RADIOBOX: _CHECK,
    Kind.CHECKBOX: _CHECK,
    Kind.DIALOG: _DIALOG,
    Kind.PROGRESS: _sets("h_back v_back h_fill v_fill") + _bytes("end_margin mode"),
    Kind.POPUPMENU: _sets("item bar_item") + _sets("check radio", 2) + _images("bar popup separator")
    + _bytes("side_margin"),
    Kind.UPDOWN: _sets("up down left right"),
    Kind.TRACKBAR: _sets("h_channel v_channel h_thumb v_thumb") + _bytes("end_margin"),
    Kind.GROUPBOX: _images("frame") + _bytes("line_width") + _colours("line"),
    Kind.TREEVIEW: _LIST,
    Kind.LISTVIEW: _LIST,
    Kind.TOOLTIP: _images("frame") + _bytes("fit"),
    Kind.HEADER: _sets("states"),
    Kind.IPADDRESS: _FIELD,
    Kind.HOTKEY: _FIELD,
    Kind.RICHEDIT: _FIELD,
    Kind.ANIMATE: _sets("states"),
    Kind.TAB: _sets("tab selected_tab band", 4) + _images("h_body v_body"),
    Kind.MONTHCAL: _sets("previous next", 2)
    + _colours("outer_back month_back day_text title_back title_text trailing_text"),
    Kind.DATETIME: _FIELD,
    Kind.STATUSBAR: _BARS + _bytes("unused"),
    Kind.TOOLBAR: _images("h_back v_back h_gripper v_gripper hot pressed")
    + _colours("hot_from hot_to pressed_from pressed_to separator"),
    Kind.REBAR: _BARS,
    Kind.CONTROLBAR: _BARS,
    Kind.FRAME: _DIALOG,
    Kind.MINIFRAME: _BARS + _MARGINS,
}  # fmt: skip

_ENDING = _colours("text selected_text selection disabled_text key back") + _bytes("margin")


def fields(kind):
    """(name, index within its set or None, form) of each field of an element, in stored order."""
    return _PAYLOADS[kind] + _ENDING


def _image(image, with_alpha):
    """`image` is a Pillow image, or the bytes to store for it."""
    if image is None:
        return bytes(8)
    if not isinstance(image, bytes):
        file = io.BytesIO()
        image.convert("RGBA" if with_alpha else "RGB").save(file, "PNG" if with_alpha else "BMP")
        image = file.getvalue()
    return struct.pack("<II", 0, len(image) if with_alpha else 1) + image


def payload(kind, element):
    unknown = element.keys() - {name for name, _, _ in fields(kind)}
    if unknown:
        raise ValueError(f"{kind.name} has no field {unknown}")
    mode = element.get("image_mode", 0)
    writers = {
        "image": lambda image: _image(image, with_alpha=mode >= 2),
        "colour": lambda colour: bytes([*(colour or (0, 0, 0)), 0]),
        "byte": lambda number: bytes([number or 0]),
        "int": lambda number: struct.pack("<i", number or 0),
        "text": lambda text: struct.pack("260s", (text or "").encode("ascii")),
        "region": lambda data: struct.pack("<I", len(data or b"")) + (data if data and mode == 1 else b""),
    }
    element = {"key": KEY} | element

    def value(name, index):
        return element.get(name) if index is None else dict(enumerate(element.get(name, []))).get(index)

    return b"".join(writers[form](value(name, index)) for name, index, form in fields(kind))


def archive(elements, extras=()):
    """`elements` maps kinds to their fixed elements; `extras` holds (id, kind, element)."""
    parts = [payload(kind, elements.get(kind, {})) for kind in FIXED_KINDS]
    parts.append(struct.pack("<i", len(extras)))
    parts += [struct.pack("<II", number, kind) + payload(kind, element) for number, kind, element in extras]
    return b"".join(parts)


def pack(content, level=9, strategy=zlib.Z_DEFAULT_STRATEGY):
    """The skin file that holds an archive."""
    deflate = zlib.compressobj(level, wbits=-15, strategy=strategy)
    stream = deflate.compress(content) + deflate.flush()
    return b"\x1f\x8b\x08" + stream + struct.pack("<II", zlib.crc32(content), len(content))
