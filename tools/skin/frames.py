"""Window frames and menus of the console's skin."""

from PIL import Image, ImageDraw

from .palette import ACCENT, ACCENT_DARK, FAINT, HAIRLINE, MIST, NAVY, PAGE, RED, RED_DARK, SLATE, TEXT, TINT
from .palette import TINT_DARK, WHITE
from .sketch import Sketch
from .skin_file import KEY, Kind

FACE = "Microsoft YaHei"
_CAPTION_HEIGHT = 30

_GLYPHS = {
    "close": [[(4, 4), (13, 13)], [(13, 4), (4, 13)]],
    "maximise": [[(4, 4), (13, 4), (13, 13), (4, 13), (4, 4)]],
    "restore": [[(4, 6), (11, 6), (11, 13), (4, 13), (4, 6)], [(6, 6), (6, 4), (13, 4), (13, 11), (11, 11)]],
    "minimise": [[(4, 9), (13, 9)]],
}


def _keyed(size, strokes, ink, fill=KEY, width=1):
    """Not smoothed, since it is shown on more than one background."""
    image = Image.new("RGB", size, KEY)
    draw = ImageDraw.Draw(image)
    draw.rounded_rectangle((0, 0, size[0] - 1, size[1] - 1), 2, fill)
    for stroke in strokes:
        draw.line(stroke, ink, width)
    return image


def _caption_button(name, rest):
    fills = [rest, RED, RED_DARK] if name == "close" else [rest, ACCENT, ACCENT_DARK]
    return [_keyed((18, 18), _GLYPHS[name], WHITE, fill) for fill in fills]


def _frame(colour):
    # The client area covers the last two rows of the caption, except at its ends.
    return Sketch(128, 64, PAGE).box(None, outline=colour).box((0, 0, 128, _CAPTION_HEIGHT - 2), colour).done()


def dialog(button_fill=KEY):
    # The console needs a client area of 994 x 704 in a window of 1024 x 743, which bounds the margins.
    return {name: _caption_button(name, button_fill) for name in _GLYPHS} | dict(
        frame=_frame(NAVY), inactive_frame=_frame(SLATE), left=4, top=_CAPTION_HEIGHT, right=4, bottom=4,
        face=FACE, font_height=14, title_align=1, title_top=8, title_left=30, title_right=80, icon_mode=1,
        buttons_right=6, buttons_top=6, text=WHITE, selected_text=PAGE, disabled_text=HAIRLINE, back=PAGE,
    )  # fmt: skip


def _menu():
    def plain(fill):
        return Image.new("RGB", (17, 17), fill)

    inks = [TEXT, ACCENT_DARK]
    dot = [[(6, 7), (9, 7)], [(5, 8), (10, 8)], [(5, 9), (10, 9)], [(5, 10), (10, 10)], [(6, 11), (9, 11)]]
    return dict(
        item=[plain(fill) for fill in (WHITE, TINT_DARK, TINT_DARK, TINT_DARK)],
        bar_item=[plain(fill) for fill in (MIST, TINT, TINT_DARK, TINT)],
        check=[_keyed((16, 19), [[(3, 9), (6, 12), (12, 6)]], ink, width=2) for ink in inks],
        radio=[_keyed((16, 19), dot, ink) for ink in inks],
        bar=plain(MIST), popup=plain((253, 253, 254)), separator=_keyed((17, 9), [[(0, 4), (16, 4)]], HAIRLINE),
        side_margin=4, margin=3, text=TEXT, selection=ACCENT_DARK, disabled_text=FAINT, back=HAIRLINE,
    )  # fmt: skip


def frames():
    bar = Sketch(32, 48, PAGE).box(None, outline=NAVY).box((0, 0, 32, 23), NAVY).done()
    return {
        # Only a close button to keep clear of, or a short message box would have no room for its title.
        # The buttons are filled since frames show those of a maximised MDI child on the light menu bar.
        Kind.DIALOG: dialog(button_fill=NAVY) | dict(title_right=28),
        Kind.POPUPMENU: _menu(),
        Kind.MINIFRAME: dict(bar_a=bar, bar_b=bar, left=4, top=24, right=4, bottom=4, back=PAGE),
    }
