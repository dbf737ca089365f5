"""A drive that writes slowly, for the native programs: a library of our own, built with the host's C
compiler, that holds every write to the files below one folder to a given rate."""

import subprocess
from pathlib import Path

_SOURCE = Path(__file__).with_name("slow_drive.c")


def slow_drive_environment(machine, folder, bytes_per_second):
    """What to add to a native program's environment so that its writes below `folder` go at the rate."""
    assert not machine.is_windows, "the library is loaded only into native programs"
    library = machine.root / "slow_drive.so"
    if not library.exists():
        subprocess.run(["cc", "-O2", "-shared", "-fPIC", "-o", library, _SOURCE, "-ldl"], check=True)
    return {
        "LD_PRELOAD": str(library),
        "SLOW_DRIVE_FOLDER": str(Path(folder).resolve()),
        "SLOW_DRIVE_BYTES_PER_SECOND": str(bytes_per_second),
    }
