"""Network namespaces. The product's ports are fixed, so every test gets a network of its own.

A namespace belongs to a thread: sockets, threads and processes are born into that of the thread
that makes them, and stay there.
"""

import contextlib
import ctypes
import os
import select
import socket
import struct
import subprocess
from pathlib import Path

_CLONE_NEWUSER = 0x10000000
_CLONE_NEWNET = 0x40000000
_libc = ctypes.CDLL(None, use_errno=True)


def _check(result, what):
    if result != 0:
        raise OSError(ctypes.get_errno(), f"{what}: {os.strerror(ctypes.get_errno())}")


def unshare(flags, what):
    _check(_libc.unshare(flags), f"making a {what} namespace")


def gain_network_rights():
    """Makes an ordinary user root of a user namespace. The process must not have threads yet."""
    uid, gid = os.geteuid(), os.getegid()
    if uid != 0:
        unshare(_CLONE_NEWUSER | _CLONE_NEWNET, "user")
        Path("/proc/self/setgroups").write_text("deny")
        Path("/proc/self/uid_map").write_text(f"0 {uid} 1")
        Path("/proc/self/gid_map").write_text(f"0 {gid} 1")


def _current():
    return os.open("/proc/thread-self/ns/net", os.O_RDONLY)


@contextlib.contextmanager
def _returning():
    home = _current()
    try:
        yield
    finally:
        _check(_libc.setns(home, _CLONE_NEWNET), "leaving a network namespace")
        os.close(home)


class Network:
    """A new namespace with only its loopback interface, until `join` gives it an address."""

    def __init__(self):
        with _returning():
            unshare(_CLONE_NEWNET, "network")
            self._handle = _current()
        self.address = "127.0.0.1"
        self._guests = 0
        self.ip("link set lo up")

    def close(self):
        os.close(self._handle)

    @contextlib.contextmanager
    def entered(self):
        with _returning():
            _check(_libc.setns(self._handle, _CLONE_NEWNET), "entering a network namespace")
            yield

    def ip(self, *commands):
        with self.entered():
            subprocess.run(["ip", "-batch", "-"], input="\n".join(commands), text=True, check=True)

    def join(self, guest):
        """Cables `guest` to this network. This one becomes 10.77.0.1, the guests 10.77.0.2 and up."""
        if not self._guests:
            self.address = "10.77.0.1"
            self.ip("link add lan type bridge", f"address add {self.address}/24 dev lan", "link set lan up")
        self._guests += 1
        guest.address = f"10.77.0.{self._guests + 1}"
        port = f"port{self._guests}"
        self.ip(
            f"link add {port} type veth peer name lan netns /proc/{os.getpid()}/fd/{guest._handle}",
            f"link set {port} master lan up",
        )
        guest.ip(f"address add {guest.address}/24 dev lan", "link set lan up")


def listening_ports():
    """The TCP ports that have a listener in the calling thread's network."""
    rows = [line.split() for line in Path("/proc/thread-self/net/tcp").read_text().splitlines()[1:]]
    return {int(row[1].split(":")[1], 16) for row in rows if row[3] == "0A"}


def unread_bytes(port):
    """What the connections to the local TCP `port` in the calling thread's network have received and
    their owner has not read yet."""
    rows = [line.split() for line in Path("/proc/thread-self/net/tcp").read_text().splitlines()[1:]]
    mine = [row for row in rows if int(row[1].split(":")[1], 16) == port and row[3] == "01"]
    return sum(int(row[4].split(":")[1], 16) for row in mine)


def reset_at_close(connection):
    """Makes the close of a TCP connection a reset, whatever is still on its way."""
    connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))


def reset(connection):
    reset_at_close(connection)
    connection.close()


def closed_by_the_server(connections):
    """How many of the connections have been closed, or have something to read."""
    poller = select.poll()
    for connection in connections:
        poller.register(connection, select.POLLIN)
    return len(poller.poll(0))
