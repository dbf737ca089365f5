"""Wardlow on a Machine with a screen."""

from .desktop import Desktop
from .waiting import PATIENCE, wait_until

TITLE = "ZELK服务管理终端"
SETTINGS, PUBLISHING, EXPORT, ONLINE, STATISTICS = 1003, 1000, 1001, 1002, 1004
CONNECTED, NOT_CONNECTED = 1013, 1014
TABS, DOMAIN, ADD_FOLDER, REMOVE_FOLDER, FOLDER_TREE, PUBLISHED_TREE = 1022, 1025, 1085, 1086, 1200, 1201

SAVED = ("提示", "设置保存成功")

# A navigation button's highlighted twin has an id that is this much higher.
_TWIN = 7


class Console(Desktop):
    def __init__(self, machine):
        super().__init__(machine)
        self.machine = machine
        self.process = None

    def start(self, connected=True):
        self.process = self.machine.start("Wardlow")
        self.find(CONNECTED if connected else NOT_CONNECTED)
        return self

    def close(self):
        """With the button of the title bar, which is in the same place with the skin and without."""
        box = self.find(TITLE).box
        self.screen.click(box.right - 14, box.top + 14)
        assert self.process.wait(PATIENCE) == 0

    def open(self, page, tab=None):
        if not self.look_for(page + _TWIN):
            self.click(page)
            self.find(page + _TWIN)
        if tab:
            self.select(TABS, tab)

    def save_settings(self):
        self.click("保存所有设置")
        return self.answer()

    def set_domain(self, domain):
        self.open(SETTINGS, "常规设置")
        self.fill(DOMAIN, domain)
        assert self.save_settings() == SAVED

    def add_folder(self, name):
        """Adds a folder of drive D: to the publishing list, and selects it there."""
        self.open(PUBLISHING)
        self.expand(FOLDER_TREE, "(D:)")
        self.select(FOLDER_TREE, name)
        self.click(ADD_FOLDER)
        self.select(PUBLISHED_TREE, name)

    def export(self, button):
        """Presses a button that exports links, and gives the lines of the file, which it takes away."""
        self.click(button)
        folder = self.machine.folder / "export"

        def lines():
            texts = [file.read_bytes().decode("utf-16") for file in folder.glob("*.txt")]
            return texts and texts[0].endswith("\r\n") and texts[0].splitlines()

        links = wait_until(lines, "the export file")
        self._close_explorer()
        next(folder.glob("*.txt")).unlink()
        return links

    def _close_explorer(self):
        def explorer():
            return [window for window in self.windows() if window.kind == "ExplorerWClass"]

        box = wait_until(explorer, "Explorer")[0].box
        self.screen.click(box.right - 14, box.top + 14)
        # Until the screen has dropped the window too, a click there would be lost.
        own = self.screen.xdotool("search", "--name", TITLE).split()
        wait_until(lambda: self.screen.xdotool("getmouselocation").split(":")[-1].strip() in own, "Explorer's end")
