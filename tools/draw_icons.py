"""Draws the programs' icons into packaging/icons/. They are kept in the repository, so this is run only
after a change here.

The tree's icons have no half-transparent pixels, which the classic image list could not show."""

import struct
from pathlib import Path

from PIL import Image, ImageDraw

ICONS = Path(__file__).resolve().parents[1] / "packaging/icons"

WHITE, BLUE, GREEN, RED = "#FFFFFF", "#2563D2", "#1EA060", "#D64040"
NAVY, ORANGE = "#17263A", "#E07B1A"


def folder():
    image = Image.new("RGBA", (16, 16))
    draw = ImageDraw.Draw(image)
    draw.polygon([(0, 2), (5, 2), (7, 4), (14, 4), (14, 13), (0, 13)], fill="#DFA032")
    draw.rectangle((0, 6, 14, 13), fill="#F8CB62", outline="#E8B245")
    return image


def sheet(outline="#7C8BA1"):
    image = Image.new("RGBA", (16, 16))
    draw = ImageDraw.Draw(image)
    draw.polygon([(2, 1), (9, 1), (12, 4), (12, 14), (2, 14)], fill=WHITE, outline=outline)
    draw.line([(9, 1), (9, 4), (12, 4)], fill=outline)
    return image


def file():
    image = sheet()
    ImageDraw.Draw(image).polygon([(6, 6), (9, 9), (6, 12)], fill=BLUE)
    return image


def missing():
    image = sheet("#B4BDCA")
    draw = ImageDraw.Draw(image)
    draw.line((5, 5, 9, 9), fill=RED)
    draw.line((5, 9, 9, 5), fill=RED)
    return image


def published(image):
    draw = ImageDraw.Draw(image)
    draw.ellipse((7, 7, 15, 15), fill=GREEN)
    draw.line([(9, 11), (10, 12), (10, 13), (13, 10)], fill=WHITE)
    return image


def program(size, colour):
    """A play sign that sends out two waves; drawn large and scaled down."""
    image = Image.new("RGBA", (512, 512))
    draw = ImageDraw.Draw(image)
    draw.rounded_rectangle((0, 0, 511, 511), 104, fill=colour)
    draw.polygon([(104, 160), (256, 256), (104, 352)], fill=WHITE)
    for radius in (160, 256):
        draw.arc((176 - radius, 256 - radius, 176 + radius, 256 + radius), -42, 42, fill=WHITE, width=40)
    return image.resize((size, size), Image.LANCZOS)


def bitmap(image):
    """An icon's picture: a 32-bit bitmap, bottom row first, followed by its one-bit mask."""
    flipped = image.transpose(Image.FLIP_TOP_BOTTOM)
    mask = flipped.getchannel("A").point(lambda alpha: 255 * (alpha < 128), "1")
    head = struct.pack("<IiiHH24x", 40, image.width, 2 * image.height, 1, 32)
    return head + flipped.tobytes("raw", "BGRA") + mask.tobytes("raw", "1", (image.width + 31) // 32 * 4)


def write_icon(name, *images):
    directory, pictures = struct.pack("<HHH", 0, 1, len(images)), b""
    for image in images:
        picture, offset = bitmap(image), 6 + 16 * len(images) + len(pictures)
        directory += struct.pack("<BBxxHHII", image.width, image.height, 1, 32, len(picture), offset)
        pictures += picture
    (ICONS / f"{name}.ico").write_bytes(directory + pictures)


if __name__ == "__main__":
    for name, colour in {"wardlow": BLUE, "server": NAVY, "watchdog": GREEN, "tessmire": ORANGE}.items():
        write_icon(name, *(program(size, colour) for size in (16, 32, 48)))
    for shape in (folder, file, missing):
        write_icon(shape.__name__, shape())
        write_icon(f"{shape.__name__}_published", published(shape()))
