"""The colours of the console's skin. Pure red is the key colour and never drawn."""

from collections import namedtuple

WHITE = (255, 255, 255)
PAGE = (247, 248, 250)  # The console fills its pages with the same colour.
MIST = (238, 241, 245)
HAIRLINE = (221, 226, 233)
BORDER = (196, 203, 214)
FAINT = (160, 168, 181)
SLATE = (100, 113, 133)
TEXT = (31, 41, 55)
NAVY = (30, 46, 74)
ACCENT = (37, 99, 210)
ACCENT_DARK = (27, 76, 168)
ACCENT_SOFT = (125, 165, 232)
TINT = (234, 241, 253)
TINT_DARK = (208, 224, 250)
GREEN = (30, 160, 96)
RED = (214, 64, 64)
RED_DARK = (168, 44, 44)

Look = namedtuple("Look", "fill edge ink")

# Something to click: normal, hot, pressed, focused, disabled.
LOOKS = [
    Look(WHITE, BORDER, SLATE),
    Look(TINT, ACCENT_SOFT, ACCENT),
    Look(TINT_DARK, ACCENT_DARK, ACCENT_DARK),
    Look(WHITE, ACCENT, ACCENT),
    Look(MIST, HAIRLINE, BORDER),
]
# The same five states of something that is filled with the accent.
ACCENTS = [ACCENT, (62, 122, 228), ACCENT_DARK, ACCENT_DARK, BORDER]
