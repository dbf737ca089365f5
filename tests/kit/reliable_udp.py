"""The answering side of one reliable-UDP connection, with as much of a socket's interface as `Peer` needs.

    with ReliableUdp() as stream:
        tracker.add_peer(info_hash, stream.getsockname(), nat_type=1)
        peer = Peer.accept(stream)

It sends one segment at a time, and repeats it until it is acknowledged.
"""

import contextlib
import queue
import socket
import struct
import threading
from collections import deque

from .waiting import PATIENCE

CONNECT, ACK, CONNECT_REPLY, DATA, RESET = 1, 2, 3, 4, 128
_HEAD, _SEGMENT, _REPEAT_AFTER = 13, 1024, 0.05


class ReliableUdp(contextlib.AbstractContextManager):
    def __init__(self):
        self._socket = socket.socket(type=socket.SOCK_DGRAM)
        self._socket.bind(("127.0.0.1", 0))
        self._socket.settimeout(_REPEAT_AFTER)
        self._remote = None
        self._send_offset = self._receive_offset = 1
        self._unacknowledged = deque()
        self._received = queue.SimpleQueue()
        self._ended = False
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def getsockname(self):
        return self._socket.getsockname()

    def accept(self):
        return self, self._remote

    def settimeout(self, _):
        pass

    def setsockopt(self, *_):
        pass

    def sendall(self, data):
        self._unacknowledged.extend(data[start : start + _SEGMENT] for start in range(0, len(data), _SEGMENT))

    def recv(self, _):
        return self._received.get(timeout=PATIENCE)

    def shutdown(self, _):
        self._ended = True
        self._thread.join()

    def close(self):
        self.shutdown(socket.SHUT_RDWR)
        self._socket.close()

    def __exit__(self, *_):
        self.close()

    def _send(self, kind, sequence, payload=b""):
        head = struct.pack(">I", _HEAD + len(payload)) + struct.pack("<IIB", sequence, self._receive_offset, kind)
        self._socket.sendto(head + payload, self._remote)

    def _run(self):
        while not self._ended:
            try:
                datagram, self._remote = self._socket.recvfrom(2048)
                send_next = self._on_datagram(*struct.unpack_from("<IIB", datagram, 4), datagram[_HEAD:])
            except TimeoutError:
                send_next = True
            if send_next and self._unacknowledged:
                self._send(DATA, self._send_offset, self._unacknowledged[0])
        if self._remote:
            self._send(RESET, self._send_offset)
        self._received.put(b"")

    def _on_datagram(self, sequence, acknowledgement, kind, payload):
        """True when it acknowledges the segment that was on its way."""
        if kind == CONNECT:
            self._send(CONNECT_REPLY, 0)
        elif kind == RESET:
            self._ended = True
        elif kind == DATA:
            if sequence == self._receive_offset:
                self._receive_offset += len(payload)
                self._received.put(payload)
            self._send(ACK, self._send_offset)
        elif kind == ACK and acknowledgement > self._send_offset:
            self._send_offset += len(self._unacknowledged.popleft())
            return True
        return False
