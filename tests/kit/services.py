"""The services and processes of a Windows machine."""

import os
import re
import signal
from pathlib import Path


def service_state(machine, name):
    """ "RUNNING", "STOPPED" and so on; None when there is no such service."""
    found = re.search(r"STATE\s*:\s*\w+\s+(\w+)", machine.run("sc", "query", name).stdout)
    return found and found[1]


def process_ids(machine, image_name):
    """The host's ids of the machine's processes with exactly that image name."""
    prefix = f"WINEPREFIX={machine.environment['WINEPREFIX']}".encode()
    ids = []
    for process in Path("/proc").glob("[0-9]*"):
        try:
            program = (process / "cmdline").read_bytes().split(b"\0")[0].decode(errors="replace")
            if program.split("\\")[-1] == image_name and prefix in (process / "environ").read_bytes().split(b"\0"):
                ids.append(int(process.name))
        except OSError:
            pass  # it has ended meanwhile, or is somebody else's
    return ids


def is_running(machine, image_name):
    return bool(process_ids(machine, image_name))


def kill_process(machine, image_name):
    (only,) = process_ids(machine, image_name)
    os.kill(only, signal.SIGKILL)
    return only
