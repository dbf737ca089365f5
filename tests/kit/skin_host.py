"""Steers tests/programs/skin_host.cpp, a program that links Glaseth.

Any function of Glaseth, user32, gdi32, comctl32 or kernel32 is a method: `host.SetFocus(window)`.
Integers are passed as they are, a str as a wide text, bytes as a buffer, and a bytearray as a buffer that
is written back. The result is the low 32 bits, signed; `host.call` gives all 64.
"""

import itertools
import struct
import subprocess
import threading
from collections import namedtuple

from .waiting import wait_until

WS_POPUP, WS_CHILD, WS_VISIBLE, WS_DISABLED = 0x80000000, 0x40000000, 0x10000000, 0x08000000
WS_CLIPCHILDREN, WS_CAPTION, WS_BORDER, WS_SYSMENU = 0x02000000, 0x00C00000, 0x00800000, 0x00080000
WS_THICKFRAME, WS_MINIMIZEBOX, WS_MAXIMIZEBOX = 0x00040000, 0x00020000, 0x00010000
DIALOG_STYLE = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU
WM_DESTROY, WM_SETFONT, WM_NOTIFY, WM_COMMAND, WM_SYSCOMMAND = 0x0002, 0x0030, 0x004E, 0x0111, 0x0112
SC_MINIMIZE, SC_MAXIMIZE, SC_CLOSE, SC_RESTORE = 0xF020, 0xF030, 0xF060, 0xF120
_DEFAULT_GUI_FONT, _DS_SETFONT, _MF_POPUP = 17, 0x40, 0x10

Rect = namedtuple("Rect", "left top right bottom")
Event = namedtuple("Event", "window message wparam lparam")


def wide(text):
    return (text + "\0").encode("utf-16-le")


def dialog_template(title, box, style=DIALOG_STYLE, ex_style=0):
    """Without controls; `box` is (x, y, width, height) in dialog units."""
    head = struct.pack("<IIH4hHH", style | _DS_SETFONT, ex_style, 0, *box, 0, 0)
    return head + wide(title) + struct.pack("<H", 9) + wide("MS Shell Dlg")


class SkinHost:
    def __init__(self, machine):
        self.machine, self.screen = machine, machine.screen
        self.events = []
        self._answers = {}
        self._numbers = itertools.count(1)
        self.process = machine.start("skin_host", stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        threading.Thread(target=self._listen, daemon=True).start()

    def _listen(self):
        for line in self.process.stdout:
            number, *words = line.decode("ascii", "replace").split() or [""]
            if number == "0":
                self.events.append(Event(*map(int, words)))
            elif number.isdigit():
                self._answers[int(number)] = words

    def begin(self, function, *arguments):
        """Starts a call that may block, such as a modal dialog; gives a function that waits for its result."""
        number = next(self._numbers)
        values = [wide(value) if isinstance(value, str) else value for value in arguments]
        words = [str(int(value)) if isinstance(value, int) else "x" + value.hex() for value in values]
        self.process.stdin.write(f"{number} {function} {' '.join(words)}\n".encode())
        self.process.stdin.flush()

        def finish():
            wait_until(lambda: number in self._answers or self.process.poll() is not None, function)
            assert number in self._answers, f"the host ended during {function}"
            result, *contents = self._answers.pop(number)
            assert result != "unknown", f"no function {function}"
            for buffer, content in zip([value for value in values if not isinstance(value, int)], contents):
                if isinstance(buffer, bytearray):
                    buffer[:] = bytes.fromhex(content[1:])
            return int(result)

        return finish

    def call(self, function, *arguments):
        return self.begin(function, *arguments)()

    def __getattr__(self, function):
        if not function[0].isupper():
            raise AttributeError(function)
        return lambda *arguments: (self.call(function, *arguments) + 2**31) % 2**32 - 2**31

    def keep(self, content):
        """Copies a text or bytes into the host for good and gives the address, for pointers inside records."""
        content = wide(content) if isinstance(content, str) else content
        address = self.call("LocalAlloc", 0, len(content))
        self.call("RtlMoveMemory", address, content, len(content))
        return address

    def skin_path(self, content, name="test.osk"):
        """Stores a skin file, and gives its path as SkinLoad takes it."""
        return self.machine.put("D:\\" + name, content).encode("gbk") + b"\0"

    def load(self, content=None):
        """Loads the skin file with this content, by default the product's own."""
        content = content or (self.machine.folder / "server.osk").read_bytes()
        assert self.SkinLoad(self.skin_path(content)) == 1

    def dialog(self, title="Dialog", box=(60, 60, 240, 140), style=DIALOG_STYLE, ex_style=0, owner=0):
        template = dialog_template(title, box, style, ex_style)
        return self.CreateDialogIndirectParamW(0, template, owner, self.call("DialogProc"), 0)

    def window(self, class_name, text, style, box, parent=0, id_or_menu=0, ex_style=0):
        """`box` is (x, y, width, height) in pixels."""
        made = self.CreateWindowExW(ex_style, class_name, text, style, *box, parent, id_or_menu, 0, 0)
        assert made, f"no window of class {class_name}"
        return made

    def control(self, parent, class_name, text, style, box, control_id=0, ex_style=0):
        made = self.window(class_name, text, style | WS_CHILD | WS_VISIBLE, box, parent, control_id, ex_style)
        self.SendMessageW(made, WM_SETFONT, self.GetStockObject(_DEFAULT_GUI_FONT), 1)
        return made

    def menu_bar(self, *titles):
        """Each title opens a popup menu with the commands 100 and 101."""
        bar = self.CreateMenu()
        for title in titles:
            popup = self.CreatePopupMenu()
            self.AppendMenuW(popup, 0, 100, "First command")
            self.AppendMenuW(popup, 0, 101, "Second command")
            self.AppendMenuW(bar, _MF_POPUP, popup, title)
        return bar

    def register_class(self, name):
        """For plain windows, MDI main frames and MDI children."""
        module, arrow = self.call("GetModuleHandleW", 0), self.call("LoadCursorW", 0, 32512)
        record = struct.pack("@IPiiPPPPPP", 8, self.call("FrameProc"), 0, 0, module, 0, arrow, 6, 0, self.keep(name))
        assert self.RegisterClassW(record)

    def _rect(self, function, *arguments):
        rect = bytearray(16)
        self.call(function, *arguments, rect)
        return Rect(*struct.unpack("4i", rect))

    def rect(self, window):
        """On the screen."""
        return self._rect("GetWindowRect", window)

    def client_rect(self, window):
        """On the screen."""
        corners = bytearray(struct.pack("4i", *self._rect("GetClientRect", window)))
        self.MapWindowPoints(window, 0, corners, 2)
        return Rect(*struct.unpack("4i", corners))

    def menu_item_rect(self, window, menu, position):
        return self._rect("GetMenuItemRect", window, menu, position)

    def text(self, window):
        buffer = bytearray(4096)
        return buffer[: 2 * self.GetWindowTextW(window, buffer, 2048)].decode("utf-16-le")

    def find(self, class_name, title=0):
        """Waits for a top-level window to be shown."""

        def shown():
            window = self.FindWindowW(class_name, title)
            return self.IsWindowVisible(window) and window

        return wait_until(shown, f"a window of class {class_name}")

    def message_text(self, message_box):
        """The text is in the second static; the first is the icon."""
        icon = self.FindWindowExW(message_box, 0, "Static", 0)
        return self.text(self.FindWindowExW(message_box, icon, "Static", 0))

    def drag(self, start, dx, dy):
        """Drags a window of the host by its caption or border."""

        def capturing():
            return self.GetCapture() != 0

        self.screen.move(*start)
        self.screen.press()
        wait_until(capturing, "the drag to begin")
        self.screen.move(start[0] + dx, start[1] + dy)
        self.screen.release()
        wait_until(lambda: not capturing(), "the drag to end")

    def point(self, window, x, y):
        """On the screen. Negative coordinates count from the window's right and bottom edges."""
        left, top, right, bottom = self.rect(window)
        return (left if x >= 0 else right) + x, (top if y >= 0 else bottom) + y

    def expect(self, window, x, y, colour):
        """Waits until that point of the window shows the colour."""
        seen = None

        def shows():
            nonlocal seen
            seen = self.screen.pixel(*self.point(window, x, y))
            return seen == colour

        try:
            wait_until(shows)
        except AssertionError:
            raise AssertionError(f"({x}, {y}) shows {seen} and not {colour}") from None

    def colours(self, rect):
        """The set of colours in a rectangle of the screen."""
        return set(self.screen.shot(rect).getdata())

    def received(self, window, message):
        """The wParams with which the window has got the message so far."""
        self.GetTickCount()  # Events that were reported before this answer have arrived.
        return [event.wparam for event in self.events if (event.window, event.message) == (window, message)]
