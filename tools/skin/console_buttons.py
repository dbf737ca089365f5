"""The console's own buttons and pictures, which it binds to its controls by these ids."""

import math

from .palette import ACCENT, ACCENT_DARK, FAINT, GREEN, HAIRLINE, LOOKS, PAGE, RED, TEXT, WHITE
from .sketch import Sketch
from .skin_file import Kind

_STROKE = 2.2


def _folder(sketch, x, y, ink):
    outline = [(-15, -12), (-5, -12), (-2, -8), (15, -8), (15, 12), (-15, 12), (-15, -12)]
    sketch.line([(x + dx, y + dy) for dx, dy in outline], ink, _STROKE)
    sketch.line([(x - 5, y + 2), (x + 5, y + 2)], ink, _STROKE).line([(x, y - 3), (x, y + 7)], ink, _STROKE)


def _gear(sketch, x, y, ink):
    tooth = [(-22, 11), (-11, 15), (11, 15), (22, 11)]
    rim = [(math.radians(turn + angle), radius) for turn in range(30, 390, 60) for angle, radius in tooth]
    points = [(x + radius * math.cos(angle), y + radius * math.sin(angle)) for angle, radius in rim]
    sketch.line(points + points[:1], ink, _STROKE).disc(x, y, 5.5, outline=ink, width=_STROKE)


def _export(sketch, x, y, ink):
    sketch.line([(x - 14, y + 2), (x - 14, y + 13), (x + 14, y + 13), (x + 14, y + 2)], ink, _STROKE)
    sketch.line([(x, y + 5), (x, y - 14)], ink, _STROKE)
    sketch.line([(x - 7, y - 7), (x, y - 14), (x + 7, y - 7)], ink, _STROKE)


def _globe(sketch, x, y, ink):
    sketch.disc(x, y, 15.5, outline=ink, width=_STROKE).oval((x - 7.5, y - 15.5, x + 7.5, y + 15.5), ink, _STROKE)
    for dy in (-5, 5):
        sketch.line([(x - 13, y + dy), (x + 13, y + dy)], ink, _STROKE)


def _chart(sketch, x, y, ink):
    sketch.line([(x - 14, y - 13), (x - 14, y + 13), (x + 15, y + 13)], ink, _STROKE)
    for dx, height in [(-8, 9), (0, 19), (8, 14)]:
        sketch.box((x + dx, y + 8 - height, x + dx + 5, y + 8), ink, radius=1)


def _button(states, text=TEXT, lit_text=ACCENT_DARK):
    return dict(states=states, text=text, selection=lit_text, disabled_text=FAINT, back=PAGE, margin=5)


def _navigation(icon):
    """A card that comes out of the window's left edge."""

    def state(look):
        edge = HAIRLINE if look is LOOKS[0] else look.edge
        sketch = Sketch(190, 77, PAGE).box((-12, 0, 190, 77), look.fill, edge, radius=8)
        icon(sketch, 48, 38.5, look.ink)
        return sketch.done()

    return _button([state(look) for look in LOOKS])


def _current_page(icon):
    sketch = Sketch(200, 77, PAGE).box((-12, 0, 190, 77), ACCENT, radius=8)
    sketch.polygon([(189, 28), (199, 38.5), (189, 49)], ACCENT)
    icon(sketch, 48, 38.5, WHITE)
    return _button([sketch.done()], WHITE, WHITE)


def _link_state(colour, *strokes):
    sketch = Sketch(32, 32, PAGE).disc(16, 16, 12, colour)
    for stroke in strokes:
        sketch.line(stroke, WHITE, 2.6)
    return _button([sketch.done()])


def _help(look):
    sketch = Sketch(130, 34, PAGE).box(None, look.fill, look.edge, radius=4)
    sketch.disc(28, 17, 9, outline=look.ink, width=1.5).oval((24.5, 11.5, 31.5, 18), look.ink, 1.5, 180, 90)
    return sketch.line([(28, 17.3), (28, 19)], look.ink, 1.5).disc(28, 22, 1, look.ink).done()


def _arrow(direction):
    def state(look):
        sketch = Sketch(24, 24, PAGE).box(None, look.fill, look.edge, radius=4)
        tip, barb = 12 + 5 * direction, 12 + direction
        sketch.line([(24 - tip, 12), (tip, 12)], look.ink, 1.8)
        return sketch.line([(barb, 7.5), (tip, 12), (barb, 16.5)], look.ink, 1.8).done()

    return _button([state(look) for look in LOOKS])


def console_buttons():
    pages = [_folder, _gear, _export, _globe, _chart]  # publish, settings, export, online, statistics
    buttons = {102 + index: _navigation(icon) for index, icon in enumerate(pages)}
    buttons |= {107 + index: _current_page(icon) for index, icon in enumerate(pages)}
    buttons |= {
        112: _link_state(GREEN, [(10.5, 16.5), (14.5, 20.5), (21.5, 12.5)]),
        113: _link_state(RED, [(11.5, 11.5), (20.5, 20.5)], [(20.5, 11.5), (11.5, 20.5)]),
        114: _button([_help(look) for look in LOOKS]),
        115: _arrow(+1),
        116: _arrow(-1),
    }
    return [(number, Kind.BUTTON, element) for number, element in buttons.items()]
