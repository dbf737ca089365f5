"""What the benchmarks share: their sizes, machines to run on, and ways to measure."""

import contextlib
import io
import os
import random
import re
import statistics
import sys
import tempfile
import time
from collections import namedtuple
from pathlib import Path

from kit.admin import AdminClient
from kit.machine import Machine
from kit.server import Server
from kit.waiting import PATIENCE

KIB, MIB, GIB = 1 << 10, 1 << 20, 1 << 30
MOVIE = "D:\\media\\movie.mp4"

# `seconds` is the length of one measurement of a rate; a slow rate takes `long_seconds`.
# `strangers` open connections to the peer port and never say what they speak.
Scale = namedtuple("Scale", "runs seconds long_seconds seeded_size hashed_size players tasks peers strangers")
FULL = Scale(5, 2, 5, 256 * MIB, GIB, 500, 10_000, 5_000, 9_000)
QUICK = Scale(1, 0.2, 1, 16 * MIB, 16 * MIB, 100, 200, 200, 300)

Row = namedtuple("Row", "work measured yardstick target met")


class Rig:
    """Keeps the big files, which all machines of a run share, under `root`."""

    def __init__(self, scale, root):
        self.scale = scale
        self._root = root

    @contextlib.contextmanager
    def server(self):
        """A server that is not started yet, with the calling thread inside its machine's network."""
        # A server prints its log when it is closed, which is of interest only after a failure.
        with contextlib.redirect_stdout(io.StringIO()) as log, tempfile.TemporaryDirectory(dir=self._root) as root:
            try:
                with contextlib.closing(Machine("native", Path(root))) as machine, machine.network.entered():
                    yield Server(machine)
            except Exception:
                print(log.getvalue(), file=sys.stderr)
                raise

    def put_movie(self, machine, size):
        """Makes MOVIE a file of noise that is in the page cache, and on the disk already."""
        shared = self._root / f"{size}.mp4"
        if not shared.exists():
            noise = random.Random(size)
            with open(shared, "wb") as file:
                file.writelines(noise.randbytes(MIB) for _ in range(size // MIB))
                file.flush()
                os.fsync(file)
        machine.file(MOVIE).parent.mkdir()
        os.link(shared, machine.file(MOVIE))
        return MOVIE

    def publish_movie(self, server, **settings):
        """Starts the server without a limit on peers, and gives the Link of the seeded file."""
        server.configure(MAIN={"npLimit": 0}).start(**settings)
        with AdminClient(server.admin_port) as admin:
            return admin.publish_file(self.put_movie(server.machine, self.scale.seeded_size))

    def medians(self, measure):
        """Of each figure that `measure` gives. Figures that are compared are thus taken in turns."""
        return [statistics.median(figures) for figures in zip(*(measure() for _ in range(self.scale.runs)))]

    def load(self, machine, connections, *arguments):
        """The bytes a second that the load generator receives."""
        result = machine.run("bench_load", int(self.scale.seconds * 1000), connections, *arguments)
        assert result.returncode == 0, result.stderr
        return float(result.stdout)


def moment_of(condition, what, pause=0.001):
    """When `condition()` became true, to within the pause between two looks."""
    deadline = time.monotonic() + PATIENCE
    while not condition():
        assert time.monotonic() < deadline, f"gave up waiting for {what}"
        time.sleep(pause)
    return time.monotonic()


def share_of_core(server, work):
    """How much of one core the server takes while `work()` runs."""

    def used_seconds():
        fields = Path(f"/proc/{server.process.pid}/stat").read_text().rpartition(")")[2].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    start, before = time.monotonic(), used_seconds()
    work()
    return (used_seconds() - before) / (time.monotonic() - start)


def peak_resident_bytes(server):
    return int(re.search(r"VmHWM:\s*(\d+) kB", Path(f"/proc/{server.process.pid}/status").read_text())[1]) * KIB


def rate_text(bytes_a_second):
    return f"{bytes_a_second / MIB:,.0f} MiB/s"
