"""A client of the admin port. Paths are in Windows form ("D:\\media\\a.mp4"), hashes are 20 bytes."""

import socket
import struct
import urllib.parse
from collections import namedtuple

from .server import PLAYER_PORT
from .waiting import PATIENCE, wait_until

ADMIN_PORT = 18580

START, PAUSE, DELETE, PLAY_ONLY = 1, 2, 3, 4
ANTI_LEECH, ANTI_DOWNLOAD = 1, 2
BY_PATH, BY_DATE, BY_NAME = 1, 2, 4

Status = namedtuple(
    "Status",
    "client_id uploaded_mib downloaded_mib upload_speed download_speed tasks registered_tasks "
    "htp_port htp_limit up_limit np_limit src_limit logged_in nat_type",
)
Task = namedtuple(
    "Task",
    "hash id size have uploaded written upload_rate download_rate up_limit np_limit src_limit state "
    "allowance peers kind registered files flags created path ad",
)
Peer = namedtuple("Peer", "id uploaded downloaded upload_rate download_rate address port nat_type minutes")
File = namedtuple("File", "size written index path")

_ROTATIONS = (7, 13, 19, 25)
_MASK = 0x3C96C35A


def _rotate_left(word, count):
    return (word << count | word >> (32 - count)) & 0xFFFFFFFF


def scramble_link_hash(info_hash):
    cycle = info_hash[2] % 4 + 1
    words = enumerate(struct.unpack("<5I", info_hash))
    return struct.pack("<5I", *(_rotate_left(w, 32 - _ROTATIONS[i % cycle]) ^ _MASK for i, w in words))


def unscramble_link_hash(link_hash):
    words = [word ^ _MASK for word in struct.unpack("<5I", link_hash)]
    cycle = (_rotate_left(words[0], _ROTATIONS[0]) >> 16) % 4 + 1
    return struct.pack("<5I", *(_rotate_left(w, _ROTATIONS[i % cycle]) for i, w in enumerate(words)))


def player_target(info_hash, size, name="a.mp4"):
    """The request target under which the player port serves a task."""
    return f"/{size}/{scramble_link_hash(info_hash).hex().upper()}/{urllib.parse.quote(name)}"


class Link(namedtuple("Link", "size created hash path")):
    """A published file; `hash` is its plain info-hash."""

    @property
    def name(self):
        return self.path.rpartition("\\")[2]

    @property
    def target(self):
        return player_target(self.hash, self.size, self.name)

    def url(self, host="127.0.0.1", port=PLAYER_PORT):
        return f"http://{host}:{port}{self.target}"


def frame(command, payload=b""):
    return struct.pack(">II", 8 + len(payload), command) + payload


def text(value):
    return value.encode("gbk") + b"\0"


def hash_field(info_hash):
    return info_hash.hex().upper().encode()


def _records(data, head_size):
    """Yields (head, text) of records that end with a text."""
    position = 0
    while position < len(data):
        end = data.index(b"\0", position + head_size)
        yield data[position : position + head_size], data[position + head_size : end].decode("gbk")
        position = end + 1


def _task(head, line):
    hex_hash, *fields = struct.unpack_from(">40sIQQIIII8BH", head)
    flags, created = struct.unpack_from(">BI", head, 86) if len(head) == 91 else (head[87] | head[88], None)
    path, _, ad = line.partition("|")
    return Task(bytes.fromhex(hex_hash.decode()), *fields, flags, created, path, ad)


def _tasks(data, head_size=91):
    return [_task(*record) for record in _records(data, head_size)]


class AdminClient:
    """One connection. `connection` takes a socket that is already connected, say in another namespace."""

    def __init__(self, port=ADMIN_PORT, connection=None, timeout=PATIENCE):
        self.socket = connection or socket.create_connection(("127.0.0.1", port), timeout)
        self.socket.settimeout(timeout)
        self._timeout = timeout

    def close(self):
        self.socket.close()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def _receive(self, count):
        data = bytearray()
        while len(data) < count:
            more = self.socket.recv(count - len(data))
            if not more:
                raise ConnectionError("the server closed the admin connection")
            data += more
        return bytes(data)

    def read_reply(self):
        """The next frame as (command, payload)."""
        total, command = struct.unpack(">II", self._receive(8))
        return command, self._receive(total - 8)

    def call(self, command, payload=b""):
        self.socket.sendall(frame(command, payload))
        answered, reply = self.read_reply()
        assert answered == command
        return reply

    # Publishing

    def publish(self, path, ad=""):
        """Queues a file, or a folder when the path ends with a backslash."""
        self.call(1026, bytes(3) + text(f"{path}|{ad}" if ad else path))

    def publish_and_wait(self, path, count=1, ad=""):
        """Returns the links under `path` once there are `count`. The server takes a second a file."""
        self.publish(path, ad)

        def published():
            links = self.links(path)
            return len(links) >= count and links

        return wait_until(published, f"{count} published files", self._timeout + count)

    def publish_file(self, path, ad=""):
        """Publishes one file and returns its Link."""
        return self.publish_and_wait(path, ad=ad)[0]

    def withdraw(self, path):
        self.call(1027, bytes(3) + text(path))

    def progress(self):
        """(files in the last batch, files still queued)"""
        return struct.unpack(">II", self.call(1366))

    def links(self, path="", options=None, since=0, until=0):
        """Of all published files, of those at or under `path`, or of those that `options` select."""
        if options is None:
            options = BY_PATH if path else 0
        reply = self.call(1036, struct.pack(">IIB2x", since, until, options) + text(path))
        links = []
        for head, file_path in _records(reply, 51):
            size, created, digits = struct.unpack_from(">II40s", head)
            links.append(Link(size, created, unscramble_link_hash(bytes.fromhex(digits.decode())), file_path))
        return links

    def player_url(self, path):
        return self.links(path)[0].url(port=self.status().htp_port)

    # Tasks

    def add_by_hash(self, info_hash, path=""):
        """(status, id)"""
        return struct.unpack(">II", self.call(1031, hash_field(info_hash) + text(path)))

    def add_torrent(self, metafile, folder=""):
        """(result, hash); the hash is None unless the result is 0."""
        result, digits = struct.unpack(">i40s", self.call(1032, bytes(2) + text(metafile) + text(folder)))
        return result, bytes.fromhex(digits.decode()) if any(digits) else None

    def set_state(self, info_hash, operation):
        """None stands for every task."""
        self.call(1033, hash_field(info_hash or bytes(20)) + bytes([operation, info_hash is None]))

    def set_task_limits(self, task_id=0, folder="", up=0, peers=0, sources=0, anti_leech=0, anti_download=0):
        """For the last two, 1 sets the flag and 2 clears it."""
        fields = struct.pack(">I5B", task_id, up, peers, sources, anti_leech, anti_download)
        self.call(1030, fields + text(folder))

    def set_task_flags(self, values, task_id=0, folder="", mask=ANTI_LEECH | ANTI_DOWNLOAD):
        self.call(1046, struct.pack(">IBBx", task_id, mask, values) + text(folder))

    def set_ad(self, mode, ad="", folder=""):
        """Mode 1 and 2 switch the global text on and off; 0 is the folder, anything else a task's id."""
        self.call(1044, struct.pack(">I2x", mode) + text(folder) + text(ad))

    def task(self, info_hash):
        """None for an unknown hash."""
        return next(iter(_tasks(self.call(1048, hash_field(info_hash)))), None)

    def task_by_id(self, task_id):
        return next(iter(_tasks(self.call(1051, struct.pack(">I4x", task_id))[8:])), None)

    def downloads(self):
        """The tasks that were added by hash or by metafile and are not complete."""
        reply = self.call(1038)
        tasks = _tasks(reply[4:])
        assert reply[:4] == struct.pack(">I", len(tasks))
        return tasks

    def folder_tasks(self, folder, command=1034):
        """1034 lists all of them, 1041 those from metafiles, 1042 those added by hash. `path` is the name."""
        reply = self.call(command, bytes(7) + text(folder))
        tasks = _tasks(reply[:-4], 89)
        assert reply[-4:] == struct.pack(">I", len(tasks))
        return tasks

    def count_tasks(self, folder):
        return struct.unpack(">I", self.call(1025, bytes(3) + text(folder)))[0]

    def peers(self, info_hash):
        peers = []
        for *counters, address, port, nat_type, minutes in struct.iter_unpack(
            ">20sIIII4s2sBB", self.call(1035, hash_field(info_hash))
        ):
            endpoint = socket.inet_ntoa(address[::-1]), int.from_bytes(port, "little")
            peers.append(Peer(*counters, *endpoint, nat_type, minutes))
        return peers

    def files(self, info_hash):
        records = _records(self.call(1039, hash_field(info_hash))[4:], 11)
        return [File(*struct.unpack(">IIHx", head), path) for head, path in records]

    # The server

    def status(self):
        reply = self.call(1037)
        *limits, state = struct.unpack("<HH4B24x", reply[44:])
        return Status(*struct.unpack_from(">20s6I", reply), *limits, bool(state & 0x10), state & 0x0F)

    def set_limits(self, up=0, peers=35, sources=0, http=0, password=""):
        """`up` is in units of 4 KB/s."""
        self.call(1029, struct.pack("<3B3xH", up, peers, sources, http) + text(password))

    def suspend(self, suspended=True):
        self.set_limits(up=int(suspended), password="cmd:global_service_state_set")

    def use_global_up_limit(self, on=True):
        self.set_limits(up=int(on), password="cmd:global_up_limit_set")

    def reload_ip_rules(self):
        self.call(1028)

    def reload_domain_rules(self):
        self.call(1052)
