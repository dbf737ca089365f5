"""The standard controls of the console's skin. Rounded corners are smoothed against the page colour."""

from PIL import Image

from .frames import FACE
from .palette import ACCENT, ACCENT_DARK, ACCENTS, BORDER, FAINT, HAIRLINE, LOOKS, MIST, NAVY, PAGE, SLATE, TEXT
from .palette import TINT, TINT_DARK, WHITE
from .sketch import DOWN, LEFT, RIGHT, UP, Sketch
from .skin_file import Kind

_COLOURS = dict(text=TEXT, selected_text=TEXT, selection=ACCENT_DARK, disabled_text=FAINT, back=PAGE)
_SELECTION = dict(fill_focused=TINT_DARK, fill_unfocused=HAIRLINE, back=WHITE)
_BAR_THICKNESS = 17


def _turned(images):
    """The vertical forms of horizontal images."""
    return [image.transpose(Image.Transpose.TRANSPOSE) for image in images]


def _panel(fill, edge=None, radius=0, side=15):
    return Sketch(side, side, PAGE).box(None, fill, edge, radius).done()


def _borders():
    return [_panel(MIST if look is LOOKS[-1] else WHITE, look.edge) for look in LOOKS]


def _arrows(width, height, direction, size=3.5):
    return [
        Sketch(width, height, look.fill).box(None, outline=look.edge).chevron(direction, look.ink, size).done()
        for look in LOOKS
    ]


def _marks(radius, draw_mark):
    def mark(fill, edge):
        return Sketch(13, 13, PAGE).box(None, fill, edge, radius)

    return dict(
        unchecked=[mark(look.fill, FAINT if look is LOOKS[0] else look.edge).done() for look in LOOKS],
        checked=[draw_mark(mark(colour, colour)).done() for colour in ACCENTS],
        margin=1,
    )


def _text_field():
    # Black text needs no recolouring, and the "disabled text" colour is the fill of a disabled field.
    return dict(states=_borders(), text=(0, 0, 0), disabled_text=MIST, back=WHITE, margin=2)


def _combo_box():
    # The frame is open on the right and the button on the left, so that together they are one box.
    buttons = [
        Sketch(17, 21, look.fill).box((-2, 0, 17, 21), outline=BORDER).chevron(DOWN, look.ink).done()
        for look in LOOKS
    ]
    frame = Sketch(15, 15, WHITE).box((0, 0, 17, 15), outline=BORDER).done()
    return _SELECTION | dict(states=buttons, frame=frame, margin=2)


def _scroll_bar():
    def blank():
        return Sketch(_BAR_THICKNESS, _BAR_THICKNESS, MIST)

    def arrows(direction):
        fills = [MIST, HAIRLINE, TINT_DARK, MIST, MIST]
        return [blank().box(None, fill).chevron(direction, look.ink).done() for fill, look in zip(fills, LOOKS)]

    track = [blank().done()]
    thumb = [blank().box((1, 4, 16, 13), fill, radius=4).done() for fill in (BORDER, FAINT, SLATE, BORDER, MIST)]
    return dict(
        h_track=track, v_track=track, h_thumb=thumb, v_thumb=_turned(thumb), corner=track[0], left_corner=track[0],
        left=arrows(LEFT), right=arrows(RIGHT), up=arrows(UP), down=arrows(DOWN), margin=5,
    )  # fmt: skip


def _progress():
    back = [_panel(HAIRLINE, radius=2)]
    fill = [_panel(colour, radius=2) for colour in ACCENTS]
    return dict(h_back=back, v_back=back, h_fill=fill, v_fill=fill, end_margin=2, margin=2)


def _slider():
    channel = [Sketch(25, 25, PAGE).box((4, 10.5, 21, 14.5), BORDER, radius=2).done()]
    thumb = [Sketch(11, 25, PAGE).box((0, 2, 11, 23), colour, radius=3).done() for colour in ACCENTS]
    return dict(
        h_channel=channel, v_channel=_turned(channel), h_thumb=thumb, v_thumb=_turned(thumb), end_margin=8, margin=5
    )


def _header():
    def item(fill):
        return Sketch(15, 15, fill).box((14, 0, 15, 15), HAIRLINE).box((0, 14, 15, 15), BORDER).done()

    return dict(states=[item(fill) for fill in (MIST, TINT, TINT_DARK, MIST, MIST)], margin=3)


def _tabs():
    def on_each_side(top):
        bottom = top.transpose(Image.Transpose.FLIP_TOP_BOTTOM)
        return [top, bottom, *_turned([top, bottom])]

    selected = Sketch(15, 15, TINT_DARK).box((0, 13, 15, 15), ACCENT).done()
    normal = Sketch(15, 15, MIST).box((14, 0, 15, 15), PAGE).done()
    body = _panel(PAGE, HAIRLINE)
    return dict(
        tab=on_each_side(normal), selected_tab=on_each_side(selected), band=[_panel(PAGE)], h_body=body, v_body=body,
        margin=3,
    )  # fmt: skip


def _calendar():
    def pair(direction):
        return [Sketch(20, 15, fill).chevron(direction, WHITE).done() for fill in (ACCENT, ACCENT_DARK)]

    return dict(
        previous=pair(LEFT), next=pair(RIGHT), outer_back=WHITE, month_back=WHITE, day_text=TEXT,
        title_back=ACCENT, title_text=WHITE, trailing_text=FAINT,
    )  # fmt: skip


def _date_time():
    buttons = [Sketch(17, 19, look.fill).chevron(DOWN, look.ink).done() for look in LOOKS]
    return dict(states=buttons, frame=_panel(WHITE, BORDER), back=WHITE, margin=2)


def _toolbar():
    gripper = Sketch(5, 21, MIST)
    for y in range(3, 19, 4):
        gripper.box((2, y, 4, y + 2), FAINT)
    hot, pressed = (Sketch(15, 15, MIST).box(None, look.fill, look.edge, 3).done() for look in LOOKS[1:3])
    return dict(
        h_back=_panel(MIST), v_back=_panel(MIST), h_gripper=gripper.done(), v_gripper=_turned([gripper.done()])[0],
        hot=hot, pressed=pressed, hot_from=TINT, hot_to=TINT, pressed_from=TINT_DARK, pressed_to=TINT_DARK,
        separator=BORDER, back=MIST, margin=4,
    )  # fmt: skip


def controls():
    items = _SELECTION | dict(states=_borders(), margin=2)
    bar = dict(bar_a=_panel(MIST, HAIRLINE), bar_b=_panel(MIST), back=MIST, margin=2)
    elements = {
        Kind.BUTTON: dict(states=[_panel(look.fill, look.edge, radius=4) for look in LOOKS], margin=5),
        Kind.CHECKBOX: _marks(2.5, lambda mark: mark.line([(3.2, 6.7), (5.5, 9), (9.8, 4.2)], WHITE, 1.6)),
        Kind.RADIOBOX: _marks(6.5, lambda mark: mark.disc(6.5, 6.5, 2.6, WHITE)),
        Kind.GROUPBOX: dict(line_width=1, line=HAIRLINE, text=ACCENT_DARK),
        Kind.STATIC: dict(face=FACE, font_height=17),
        Kind.COMBOBOX: _combo_box(),
        Kind.SCROLLBAR: _scroll_bar(),
        Kind.PROGRESS: _progress(),
        Kind.TRACKBAR: _slider(),
        Kind.UPDOWN: dict(
            up=_arrows(15, 9, UP, 2.5), down=_arrows(15, 9, DOWN, 2.5),
            left=_arrows(11, 17, LEFT, 2.5), right=_arrows(11, 17, RIGHT, 2.5), margin=1,
        ),
        Kind.HEADER: _header(),
        Kind.TAB: _tabs(),
        Kind.TOOLTIP: dict(frame=_panel(NAVY), text=WHITE, margin=2),
        Kind.ANIMATE: dict(disabled_text=MIST),
        Kind.MONTHCAL: _calendar(),
        Kind.DATETIME: _date_time(),
        Kind.TOOLBAR: _toolbar(),
    }  # fmt: skip
    elements |= dict.fromkeys([Kind.EDIT, Kind.RICHEDIT, Kind.IPADDRESS, Kind.HOTKEY], _text_field())
    elements |= dict.fromkeys([Kind.LISTBOX, Kind.TREEVIEW, Kind.LISTVIEW], items)
    elements |= dict.fromkeys([Kind.STATUSBAR, Kind.REBAR, Kind.CONTROLBAR], bar)
    return {kind: _COLOURS | element for kind, element in elements.items()}
