"""Runs the native server on a temporary state folder, publishes one folder and prints its links.

The folder becomes the server's drive D:. Everything the server writes goes to the state folder.
"""

import argparse
import configparser
import contextlib
import math
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import urllib.parse
import wave
from pathlib import Path

PLAYER_PORT = 18680
FIXED_PORTS = {PLAYER_PORT: "players", 5200: "peers", 18780: "live streams"}

PUBLISH_PATH, QUERY_EXPORT_LINKS, GET_PUBLISH_PROGRESS = 1026, 1036, 1366

# Without a tracker there are no sources to look for; htpLimit, in KB/s a player, must not be 0.
SETTINGS = f"""\
[MAIN]
srcLimit=0
htpLimit=4096
[NET_MOD]
downPath=C:\\zelkMedia\\
htpPort={PLAYER_PORT}
"""


def make_clip(path):
    """Four seconds of chimes."""
    rate, notes = 22050, (523.25, 659.25, 783.99, 1046.5, 783.99, 659.25, 587.33, 523.25)
    samples = [
        int(12000 * math.exp(-6 * step / rate) * math.sin(2 * math.pi * note * step / rate))
        for note in notes
        for step in range(rate // 2)
    ]
    with wave.open(str(path), "wb") as clip:
        clip.setparams((1, 2, rate, len(samples), "NONE", ""))
        clip.writeframes(struct.pack(f"={len(samples)}h", *samples))


def require_free_ports():
    for port, purpose in FIXED_PORTS.items():
        try:
            socket.create_server(("", port)).close()
        except OSError as error:
            sys.exit(f"Port {port}, for {purpose}, is taken ({error.strerror}). Is another server running?")


@contextlib.contextmanager
def running_server(binaries, state, folder):
    shutil.copy(binaries / "Ostrand", state)
    (state / "main.ini").write_text(SETTINGS, newline="\r\n")
    (state / "drives/c/zelkMedia").mkdir(parents=True)
    (state / "drives/d").symlink_to(folder)
    # In a session of its own the server does not see the terminal's Ctrl-C, only the one signal below.
    server = subprocess.Popen([state / "Ostrand"], stdout=subprocess.DEVNULL, start_new_session=True)
    try:
        yield server
    finally:
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        server.terminate()
        if server.wait() != 0:
            sys.exit(f"The server ended with status {server.returncode}.")


class AdminPort:
    def __init__(self, server, state):
        deadline = time.monotonic() + 60
        while not (port := self._read_port(state)):
            log = b"".join(file.read_bytes() for file in state.glob("log_file/*")).decode("gbk", "replace")
            if server.poll() is not None or " is Fail!" in log or time.monotonic() > deadline:
                sys.exit(f"The server did not start.\n{log}")
            time.sleep(0.05)
        self._stream = socket.create_connection(("127.0.0.1", port)).makefile("rwb")

    @staticmethod
    def _read_port(state):
        settings = configparser.ConfigParser(interpolation=None)
        settings.read(state / "main.ini", encoding="gbk")
        return settings.getint("NET_MOD", "cmdPort", fallback=None)

    def _call(self, command, payload=b""):
        self._stream.write(struct.pack(">II", 8 + len(payload), command) + payload)
        self._stream.flush()
        head = self._stream.read(8)
        if len(head) < 8:
            sys.exit("The server closed the admin connection.")
        return self._stream.read(struct.unpack(">II", head)[0] - 8)

    def publish(self, path):
        self._call(PUBLISH_PATH, bytes(3) + path.encode("gbk") + b"\0")

    def progress(self):
        return struct.unpack(">II", self._call(GET_PUBLISH_PROGRESS))

    def links(self):
        """Yields (path below the folder, URL)."""
        records, start = self._call(QUERY_EXPORT_LINKS, bytes(12)), 0
        while start < len(records):
            size, digits = struct.unpack_from(">I4x40s", records, start)
            end = records.index(b"\0", start + 51)
            _, *path = records[start + 51 : end].decode("gbk", "replace").split("\\")
            name = urllib.parse.quote(path[-1])
            yield "/".join(path), f"http://127.0.0.1:{PLAYER_PORT}/{size}/{digits.decode()}/{name}"
            start = end + 1


def publish_and_print_links(admin):
    admin.publish("D:\\")
    total, _ = admin.progress()
    # The progress leaves out the file being hashed. This path names nothing and sorts last, so the
    # queue is empty only when the last real file is done.
    admin.publish("Y:\\end")

    printed = set()
    wipe = "\r\033[K" if sys.stdout.isatty() else ""
    queued = None
    while queued != 0:
        before, queued = queued, admin.progress()[1]
        if queued != before:
            for path, url in admin.links():
                if url not in printed:
                    printed.add(url)
                    print(f"{wipe}{path}\n    {url}")
            if queued:
                step = f"{wipe}Publishing file {max(total - queued + 1, 1)} of {total}"
                print(step, end="" if wipe else "\n", flush=True)
        time.sleep(0.2)

    print(f"{wipe}Published {len(printed)} of {total} files.")
    if len(printed) < total:
        print("Left out: files that are not media, are empty, have 4 GiB or more, or repeat another.")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("binaries", type=Path, help="the folder that holds Ostrand")
    parser.add_argument("folder", type=Path, nargs="?", help="by default, one with a short clip")
    arguments = parser.parse_args()
    sys.stdout.reconfigure(line_buffering=True)
    for stop_request in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(stop_request, signal.default_int_handler)
    require_free_ports()

    # The dot keeps the state out of the scan when the published folder holds the build.
    with tempfile.TemporaryDirectory(prefix=".quick-start-", dir=arguments.binaries.parent) as temporary:
        state = Path(temporary).resolve()
        folder = arguments.folder
        if folder is None:
            folder = state / "clip"
            folder.mkdir()
            make_clip(folder / "chimes.wav")
        with contextlib.suppress(KeyboardInterrupt):
            with running_server(arguments.binaries, state, folder.resolve()) as server:
                publish_and_print_links(AdminPort(server, state))
                print(f"Serving on port {PLAYER_PORT} of every address of this machine. Ctrl-C stops the server.")
                server.wait()
    print("\nThe server has stopped.")


if __name__ == "__main__":
    main()
