"""A virtual screen, with real mouse and key input and screenshots."""

import os
import subprocess

from PIL import ImageGrab


class Screen:
    """Listens in the calling thread's network only."""

    # While it starts, the X server keeps its key map in a file that is named after the display.
    DISPLAY = f":{os.getpid()}"

    def __init__(self, size=(1280, 900)):
        ready, signal = os.pipe()
        self._server = subprocess.Popen(
            ["Xvfb", self.DISPLAY, "-screen", "0", f"{size[0]}x{size[1]}x24", "-displayfd", str(signal)]
            + ["-nolock", "-noreset", "-nolisten", "tcp", "-nolisten", "unix", "-extension", "GLX"],
            pass_fds=[signal],
            stderr=subprocess.DEVNULL,
        )
        os.close(signal)
        with os.fdopen(ready) as pipe:
            assert pipe.readline(), "Xvfb did not start"

    def close(self):
        self._server.kill()
        self._server.wait()

    def xdotool(self, *arguments):
        command = ["xdotool", *map(str, arguments)]
        environment = os.environ | {"DISPLAY": self.DISPLAY, "LC_ALL": "C.UTF-8"}
        return subprocess.run(command, env=environment, capture_output=True, text=True, check=True).stdout

    def move(self, x, y):
        self.xdotool("mousemove", x, y)

    def press(self, button=1):
        self.xdotool("mousedown", button)

    def release(self, button=1):
        self.xdotool("mouseup", button)

    def click(self, x, y, button=1, times=1):
        self.xdotool("mousemove", x, y, "click", "--repeat", times, "--delay", 30, button)

    def keys(self, *names):
        """Key names as X has them: "Return", "ctrl+a"."""
        self.xdotool("key", *names)

    def type(self, text):
        self.xdotool("type", "--", text)

    def shot(self, box=None):
        """An RGB image of the screen, or of (left, top, right, bottom)."""
        return ImageGrab.grab(box, xdisplay=self.DISPLAY)

    def pixel(self, x, y):
        return self.shot().getpixel((x, y))
