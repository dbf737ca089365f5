"""Smooth drawing in the pixel coordinates of the finished image. A box is (left, top, right, bottom),
and its right and bottom edges lie just outside it."""

from PIL import Image, ImageDraw

_SCALE = 8


def _scaled(points):
    return [(x * _SCALE, y * _SCALE) for x, y in points]


def _corners(box):
    left, top, right, bottom = (round(edge * _SCALE) for edge in box)
    return left, top, right - 1, bottom - 1


class Sketch:
    def __init__(self, width, height, background):
        self.width, self.height = width, height
        self._image = Image.new("RGB", (width * _SCALE, height * _SCALE), background)
        self._draw = ImageDraw.Draw(self._image)

    def box(self, box, fill=None, outline=None, radius=0, width=1):
        """No box means the whole image."""
        corners = _corners(box or (0, 0, self.width, self.height))
        self._draw.rounded_rectangle(corners, round(radius * _SCALE), fill, outline, round(width * _SCALE))
        return self

    def disc(self, x, y, radius, fill=None, outline=None, width=1):
        corners = _corners((x - radius, y - radius, x + radius, y + radius))
        self._draw.ellipse(corners, fill, outline, round(width * _SCALE))
        return self

    def oval(self, box, outline, width, start=0, end=360):
        """Angles run clockwise from three o'clock."""
        self._draw.arc(_corners(box), start, end, outline, round(width * _SCALE))
        return self

    def line(self, points, colour, width):
        self._draw.line(_scaled(points), colour, round(width * _SCALE))
        for x, y in points:
            self.disc(x, y, width / 2, colour)
        return self

    def polygon(self, points, fill):
        self._draw.polygon(_scaled(points), fill)
        return self

    def chevron(self, direction, colour, size=3.5, width=1.4):
        """In the middle of the image, pointing along (dx, dy)."""
        (dx, dy), x, y = direction, self.width / 2, self.height / 2
        tip = (x + dx * size / 2, y + dy * size / 2)
        ends = [(tip[0] + (side * dy - dx) * size, tip[1] + (side * dx - dy) * size) for side in (-1, 1)]
        return self.line([ends[0], tip, ends[1]], colour, width)

    def done(self):
        return self._image.reduce(_SCALE)


UP, DOWN, LEFT, RIGHT = (0, -1), (0, 1), (-1, 0), (1, 0)
