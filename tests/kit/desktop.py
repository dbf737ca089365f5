"""Uses the windows of a machine as a person would: it finds things by what they show, through
tests/programs/window_probe.cpp, and acts on them with the screen's real mouse and keyboard.

Where a method takes `wanted`, that is a control's id or its text without the blanks around it.
"""

import subprocess
from collections import namedtuple

from .waiting import wait_until

_DIALOG_CLASS = "#32770"
_MESSAGE_TEXT_ID = 0xFFFF
_QUESTIONS = {"SysListView32": "rows", "SysTreeView32": "items", "SysTabControl32": "tabs"}
OK, YES, NO = 1, 6, 7


class Box(namedtuple("Box", "left top right bottom")):
    @property
    def centre(self):
        return (self.left + self.right) // 2, (self.top + self.bottom) // 2


Window = namedtuple("Window", "box handle root id enabled kind text")


class Item(namedtuple("Item", "box selected image cells")):
    """A row of a list, an item of a tree, or a tab."""

    @property
    def text(self):
        return self.cells[0].strip()


class Desktop:
    def __init__(self, machine):
        self.screen = machine.screen
        self._probe = machine.start("window_probe", stdin=subprocess.PIPE, stdout=subprocess.PIPE)

    def _ask(self, question):
        self._probe.stdin.write(question.encode() + b"\n")
        self._probe.stdin.flush()
        answer = []
        while words := self._probe.stdout.readline().decode().split():
            values = [bytes.fromhex(word[1:]).decode("utf-16-le") if word[0] == "x" else int(word) for word in words]
            answer.append([Box(*values[:4]), *values[4:]])
        return answer

    # Looking

    def windows(self):
        """All that are visible."""
        return [Window(*values) for values in self._ask("windows")]

    def look_for(self, wanted):
        return [window for window in self.windows() if wanted in (window.id, window.text.strip())]

    def find(self, wanted, index=0):
        """Waits until it is visible."""
        return wait_until(lambda: self.look_for(wanted)[index:], f"the window {wanted!r}")[0]

    def wait_for_text(self, wanted, text):
        wait_until(lambda: self.find(wanted).text == text, f"{wanted!r} to show {text!r}")

    def items(self, wanted):
        """The frame that a skin puts around a list or a tree has its id too, and is passed over."""
        control = wait_until(lambda: [w for w in self.look_for(wanted) if w.kind in _QUESTIONS], repr(wanted))[0]
        lines = self._ask(f"{_QUESTIONS[control.kind]} {control.handle}")
        return [Item(box, selected, image, cells) for box, selected, image, *cells in lines]

    def item(self, wanted, text):
        """Waits for the item whose text is `text`, or ends with it."""
        return wait_until(lambda: [i for i in self.items(wanted) if i.text.endswith(text)], f"the item {text!r}")[0]

    # Acting

    def click(self, wanted, index=0):
        def usable():
            window = self.find(wanted, index)
            return window.enabled and window

        self.screen.click(*wait_until(usable, f"{wanted!r} to be enabled").box.centre)

    def fill(self, wanted, text):
        """Replaces the content of an edit."""
        self.click(wanted)
        self._type_over(text)

    def fill_address(self, wanted, address):
        box = self.find(wanted).box
        for field, number in enumerate(address.split(".")):
            self.screen.click(box.left + (box.right - box.left) * (2 * field + 1) // 8, box.centre[1])
            self._type_over(number)

    def _type_over(self, text):
        self.screen.keys("End", "shift+Home", "BackSpace")
        self.screen.type(text)

    def select(self, wanted, text):
        self.screen.click(*self.item(wanted, text).box.centre)
        wait_until(lambda: self.item(wanted, text).selected, f"{text!r} to be selected")

    def expand(self, wanted, text):
        self.select(wanted, text)
        self.screen.keys("Right")

    def answer(self, button=OK):
        """Waits for a message box, presses one of its buttons and gives (caption, text)."""

        def message():
            windows = self.windows()
            for text in [window for window in windows if window.id == _MESSAGE_TEXT_ID]:
                own = [window for window in windows if window.root == text.root]
                pressed = [window for window in own[1:] if window.id == button]
                if own[0].kind == _DIALOG_CLASS and pressed:
                    return own[0], text, pressed[0]

        box, text, pressed = wait_until(message, "a message box")
        self.screen.click(*pressed.box.centre)
        wait_until(lambda: box.handle not in [window.handle for window in self.windows()], "the box to close")
        return box.text, text.text
