"""A machine to run the product on: a network, the drives C:, D: and E:, and an installed copy of one
preset's build. The same test code drives the native programs and, under Wine, the Windows ones."""

import contextlib
import os
import shutil
import subprocess
from pathlib import Path

from . import wine
from .network import Network
from .waiting import PATIENCE

REPOSITORY = Path(__file__).resolve().parents[2]

_SANITIZER_OPTIONS = {
    "ASAN_OPTIONS": "detect_stack_use_after_return=1",
    "UBSAN_OPTIONS": "print_stacktrace=1",
    "TSAN_OPTIONS": "halt_on_error=1 second_deadlock_stack=1",
}


def _install(source, target):
    """Programs are linked where that is possible; everything else is copied, since a test may change it."""
    if os.access(source, os.X_OK):
        with contextlib.suppress(OSError):
            return os.link(source, target)
    return shutil.copy(source, target)


class Machine:
    def __init__(self, preset, root, desktop=False):
        self.preset = preset
        self.is_windows = preset == "windows"
        self.build = REPOSITORY / "build" / preset
        self.root = root
        for letter in "cde":
            self.drive(letter).mkdir(parents=True)
        # The blank is there on purpose.
        self.folder = self.drive("c") / "Vantrel Server"
        self.folder.mkdir()
        if (self.build / "bin").exists():
            shutil.copytree(self.build / "bin", self.folder, copy_function=_install, dirs_exist_ok=True)

        self.environment = dict(_SANITIZER_OPTIONS)
        self.screen = None
        self._cleanup = contextlib.ExitStack()
        self.network = self.own(Network())
        with self.network.entered():
            if desktop:
                from .screen import Screen

                self.screen = self.own(Screen())
            if self.is_windows:
                display = self.screen.DISPLAY if desktop else ""
                self.prefix = self.own(wine.Prefix(root / "wine", root / "drives", display))
                self.environment = self.prefix.environment
            else:
                (self.folder / "drives").symlink_to(root / "drives")
                # In its user namespace every user is root, and would meet another's folder in /tmp.
                self.environment["TMPDIR"] = str(root)

    def own(self, thing):
        """Has `thing.close()` called when the machine is closed, before what was owned earlier."""
        self._cleanup.callback(thing.close)
        return thing

    def close(self):
        self._cleanup.close()

    @property
    def address(self):
        return self.network.address

    def drive(self, letter):
        return self.root / "drives" / letter.lower()

    def file(self, path):
        """The host's path of a Windows path such as "D:\\media\\a.mp4"."""
        return self.drive(path[0]) / path[3:].replace("\\", "/")

    def put(self, path, content):
        """Writes a file, given by its Windows path, and the folders on the way. Returns `path`."""
        self.file(path).parent.mkdir(parents=True, exist_ok=True)
        self.file(path).write_bytes(content)
        return path

    def windows_path(self, file):
        drive, *rest = file.relative_to(self.root / "drives").parts
        return f"{drive.upper()}:\\" + "\\".join(rest)

    def program_file(self, name):
        return name + ".exe" if self.is_windows else name

    def install_test_file(self, file_name, as_name=None):
        """Puts a file of the build's testbin/ beside the product."""
        target = self.folder / (as_name or file_name)
        target.unlink(missing_ok=True)
        _install(self.build / "testbin" / file_name, target)
        return target

    def start(self, program, *arguments, **options):
        """Starts a program of the product or of testbin/ (named without ".exe"), the file at a Path, or
        one of Wine's own ("cmd", "sc"). It is killed, at the latest, with the machine."""
        if not isinstance(program, Path):
            file_name = self.program_file(program)
            if not (self.folder / file_name).exists() and (self.build / "testbin" / file_name).exists():
                self.install_test_file(file_name)
            if (self.folder / file_name).exists() or not self.is_windows:
                program = self.folder / file_name
        if self.is_windows:
            command = [*wine.WINE, self.windows_path(program) if isinstance(program, Path) else program]
        else:
            command = [program]
        options = {"cwd": self.folder, "stdin": subprocess.DEVNULL} | options
        options["env"] = os.environ | self.environment | options.get("env", {})
        with self.network.entered():
            process = subprocess.Popen([*command, *map(str, arguments)], **options)
        self._cleanup.callback(process.wait)
        self._cleanup.callback(process.kill)
        return process

    def run(self, program, *arguments, timeout=PATIENCE, **options):
        """As `start`, to the program's end. Gives its exit code and what it printed, read as GBK."""
        # Files and not pipes: what the program starts may outlive it.
        output, errors = self.root / "stdout", self.root / "stderr"
        with open(output, "wb") as stdout, open(errors, "wb") as stderr:
            process = self.start(program, *arguments, stdout=stdout, stderr=stderr, **options)
        code = process.wait(timeout)
        texts = [file.read_bytes().decode("gbk", "replace").replace("\r\n", "\n") for file in (output, errors)]
        return subprocess.CompletedProcess(process.args, code, *texts)
