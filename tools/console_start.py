"""Opens the console under Wine, on the user's display, with the server running as a service.

The folder becomes drive D:. Everything that the programs write goes to a temporary state folder.
"""

import argparse
import contextlib
import os
import shutil
import signal
import subprocess
import sys
import tempfile
from pathlib import Path

from quick_start import SETTINGS, make_clip, require_free_ports

sys.path.append(str(Path(__file__).resolve().parents[1] / "tests"))
from kit import wine  # noqa: E402

HINT = """\
The console is open; closing it stops the server.
    1.全局配置   enter a domain or choose the IP address 127.0.0.1, and save
    2.添加目录   add a folder of drive D: and publish it
    3.导出生成   export the links, to {export}"""


def lay_out_drives(binaries, drives, folder):
    """Gives the folder in which the product is installed."""
    installed = shutil.copytree(binaries, drives / "c/Vantrel")
    (installed / "main.ini").write_text(SETTINGS, newline="\r\n")
    (drives / "c/zelkMedia").mkdir()
    if folder is None:
        (drives / "d/media").mkdir(parents=True)
        make_clip(drives / "d/media/chimes.wav")
    else:
        (drives / "d").symlink_to(folder.resolve())
    return installed


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("binaries", type=Path, help="the folder that holds Wardlow.exe")
    parser.add_argument("folder", type=Path, nargs="?", help="by default, one with a short clip")
    arguments = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        sys.exit("The console needs a display, and DISPLAY is not set.")
    for stop_request in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(stop_request, signal.default_int_handler)
    require_free_ports()

    with contextlib.ExitStack() as cleanup, contextlib.suppress(KeyboardInterrupt):
        temporary = tempfile.TemporaryDirectory(prefix=".quick-start-", dir=arguments.binaries.parent)
        state = Path(cleanup.enter_context(temporary)).resolve()
        installed = lay_out_drives(arguments.binaries, state / "drives", arguments.folder)
        prefix = wine.Prefix(state / "wine", state / "drives", os.environ["DISPLAY"])
        cleanup.callback(prefix.close)

        def run(program, *switches):
            command = [*wine.WINE, f"C:\\Vantrel\\{program}", *switches]
            environment = os.environ | prefix.environment
            return subprocess.call(command, cwd=installed, env=environment, stdout=subprocess.DEVNULL)

        if run("Ostrand.exe", "--install") != 0:
            sys.exit("The server's service could not be started.")
        print(HINT.format(export=installed / "export"), flush=True)
        if status := run("Wardlow.exe"):
            sys.exit(f"The console ended with status {status}.")
    print("The server has stopped.")


if __name__ == "__main__":
    main()
