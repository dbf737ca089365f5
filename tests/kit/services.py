"""The services and processes of a Windows machine."""

import os
import re
import signal


def service_state(machine, name):
    """ "RUNNING", "STOPPED" and so on; None when there is no such service."""
    found = re.search(r"STATE\s*:\s*\w+\s+(\w+)", machine.run("sc", "query", name).stdout)
    return found and found[1]


def process_ids(machine, image_name):
    """The host's ids of the machine's processes with exactly that image name."""
    return [process_id for process_id, name in machine.prefix.processes() if name == image_name]


def is_running(machine, image_name):
    return bool(process_ids(machine, image_name))


def kill_process(machine, image_name):
    (only,) = process_ids(machine, image_name)
    os.kill(only, signal.SIGKILL)
    return only
