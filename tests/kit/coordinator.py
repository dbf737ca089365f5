"""A stand-in for the cache coordinator, at the address that a node falls back to."""

import socket
import struct
import threading
from collections import namedtuple

from .waiting import wait_until

ADDRESS = ("127.0.0.1", 80)
REGISTER, UNREGISTER, STATUS, FILE_ADDED, FILE_DELETED = range(1025, 1030)

Message = namedtuple("Message", "type sequence node_id body")


def reply(message_type, sequence):
    """One whose result is 0, wherever its type has it."""
    return struct.pack(">HHI24x", 32, message_type, sequence)


class Coordinator:
    def __init__(self):
        self.ignored = set()  # the types that get no answer
        self.node = None  # (address, port) of the last sender
        self.messages = []
        self.socket = socket.socket(type=socket.SOCK_DGRAM)
        self.socket.bind(ADDRESS)
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def close(self):
        self.socket.sendto(b"", ADDRESS)
        self._thread.join()
        self.socket.close()

    def received(self, message_type, containing=b""):
        return [seen for seen in self.messages if seen.type == message_type and containing in seen.body]

    def wait_for(self, message_type, containing=b"", count=1):
        what = f"message {count} of type {message_type}"
        return wait_until(lambda: self.received(message_type, containing)[count - 1 :], what)[0]

    def _run(self):
        while True:
            data, self.node = self.socket.recvfrom(65536)
            if not data:
                return
            length, *fields = struct.unpack_from(">HHI20s", data)
            assert length == len(data)
            message = Message(*fields, data[28:])
            if message.type not in self.ignored:
                self.socket.sendto(reply(message.type, message.sequence), self.node)
            self.messages.append(message)
