"""Wine prefixes. A real one takes seconds and 700 MB to make, so one template is kept in the user's
cache, and each prefix has only its own registry and drives."""

import contextlib
import fcntl
import os
import shutil
import signal
import subprocess
from pathlib import Path

_WINESERVER = "/usr/lib/wine/wineserver64"
_CACHE = Path(os.environ.get("XDG_CACHE_HOME", Path.home() / ".cache")) / "vantrel"
_TEMPLATE = _CACHE / "wine-template-5"


def _wine_command():
    """The command that runs a Windows program. Debian's Wine has no preloader, so nothing holds the fixed
    addresses of a Windows process before the C library's heap is placed, and the kernel places that heap
    anywhere in the 1 GiB above the loader: about one start in 2,500 found it on the page where
    Wine maps the shared user data, and ended with exit code 1 before the program ran. Without randomisation
    the heap begins just above the loader, 48 MiB below that page, and every process the program starts
    inherits the setting. A sandbox that forbids the setting gets the plain command."""
    fixed = ["setarch", "x86_64", "--addr-no-randomize"]
    allowed = subprocess.run([*fixed, "true"], stderr=subprocess.DEVNULL).returncode == 0
    return [*fixed, "/usr/lib/wine/wine64"] if allowed else ["/usr/lib/wine/wine64"]


WINE = _wine_command()

_SETTINGS = [
    # With a window manager's decoration, frames that the programs paint themselves stay hidden.
    (r"HKCU\Software\Wine\X11 Driver", "Decorated", "REG_SZ", "N"),
    (r"HKCU\Software\Wine\WineDbg", "ShowCrashDialog", "REG_DWORD", "0"),
    # Windows waits 30 s for a service to handle a control, and Ostrand stops inside its handler; Wine waits
    # 10 s unless told otherwise, and reads this value as text.
    (r"HKLM\System\CurrentControlSet\Control", "ServicesPipeTimeout", "REG_SZ", "30000"),
]


def _environment(prefix):
    return {
        "WINEPREFIX": str(prefix),
        "WINEDEBUG": os.environ.get("WINEDEBUG", "-all"),
        # The drivers for game pads and USB cost time at every start, and poll afterwards.
        "WINEDLLOVERRIDES": "mscoree,mshtml,winemenubuilder.exe,winebus.sys,wineusb.sys,winehid.sys=",
        "LOCPATH": str(_CACHE / "locale"),
        "LANG": "zh_CN.UTF-8",
        "LC_ALL": "zh_CN.UTF-8",
    }


def _quietly(command, environment):
    # Wine's background processes inherit these streams, and would keep a pipe open.
    nothing = subprocess.DEVNULL
    subprocess.run(command, env=environment, stdin=nothing, stdout=nothing, stderr=nothing, check=True, cwd="/")


def _template():
    with open(_CACHE / "wine-template.lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not (_TEMPLATE / "ready").exists():
            shutil.rmtree(_TEMPLATE, ignore_errors=True)
            environment = os.environ | _environment(_TEMPLATE) | {"DISPLAY": ""}
            _quietly([*WINE, "wineboot", "--init"], environment)
            for key, name, kind, value in _SETTINGS:
                _quietly([*WINE, "reg", "add", key, "/v", name, "/t", kind, "/d", value, "/f"], environment)
            # The first program to load this applies the theme's colours and sizes, which must not be a test's.
            _quietly([*WINE, "rundll32", "uxtheme.dll,IsThemeActive"], environment)
            _quietly([_WINESERVER, "--wait"], environment)
            # Caption buttons and arrows are letters of this font, which Debian's Wine does not find itself.
            shutil.copy("/usr/share/wine/fonts/marlett.ttf", _TEMPLATE / "drive_c/windows/Fonts")
            (_TEMPLATE / "ready").touch()
    return _TEMPLATE


class Prefix:
    """A Windows machine whose drives are the entries of `drives`. Wine's server makes the sockets,
    so the prefix lives in the network of the thread that starts it."""

    def __init__(self, folder, drives, display=""):
        self.environment = _environment(folder) | {"DISPLAY": display, "TMPDIR": str(folder)}
        template = _template()
        if not folder.exists():
            (folder / "dosdevices").mkdir(parents=True)
            for name in ["system.reg", "user.reg", "userdef.reg", ".update-timestamp"]:
                shutil.copy(template / name, folder)
            (folder / "drive_c").symlink_to(drives / "c")
            (drives / "c/windows").symlink_to(template / "drive_c/windows")
            shutil.copytree(template / "drive_c/users", drives / "c/users", ignore=_links)
            for user in (drives / "c/users").iterdir():
                # Without this folder the shell has no namespace at all.
                (user / "Desktop").mkdir(exist_ok=True)
            for drive in drives.iterdir():
                (folder / "dosdevices" / f"{drive.name}:").symlink_to(drive)
        self.boot()

    def boot(self):
        # No service starts until a persistent server has run one program.
        _quietly([_WINESERVER, "--persistent"], os.environ | self.environment)
        _quietly([*WINE, "cmd", "/c", "exit"], os.environ | self.environment)

    def restart_server(self, wrapper=()):
        """Ends every process and starts Wine's server again through `wrapper`, a command that runs the rest
        of its line, so that everything the server does for the programs it holds to what `wrapper` sets.
        No service starts afterwards."""
        self.close()
        _quietly([*wrapper, _WINESERVER, "--persistent"], os.environ | self.environment)

    def processes(self):
        """The host's id and the program's file name of each process of the prefix, Wine's own included."""
        mark = f"WINEPREFIX={self.environment['WINEPREFIX']}".encode()
        for process in Path("/proc").glob("[0-9]*"):
            # It may have ended meanwhile, or be somebody else's.
            with contextlib.suppress(OSError):
                if mark in (process / "environ").read_bytes().split(b"\0"):
                    program = (process / "cmdline").read_bytes().split(b"\0")[0].decode(errors="replace")
                    yield int(process.name), program.rpartition("\\")[2]

    def close(self):
        """Ends every process. Ending only Wine's server would leave those behind that never call it."""
        while survivors := list(self.processes()):
            for process_id, _ in survivors:
                with contextlib.suppress(ProcessLookupError):
                    os.kill(process_id, signal.SIGKILL)


def _links(folder, names):
    return [name for name in names if (Path(folder) / name).is_symlink()]
