"""Stand-ins for both ends of a live channel: a peer of the Tarvo wire, and a player of the live port.

    player = LivePlayer(channel)                    # this opens the channel
    source = LivePeer.join(channel).broadcast(1000, 1240)
    assert player.read_pieces(2) == [piece(1200), piece(1201)]
"""

import contextlib
import hashlib
import random
import socket
import struct
import threading
from collections import namedtuple

from .network import reset
from .peer import Peer, frame, new_peer_id
from .server import LIVE_PORT
from .waiting import PATIENCE

HANDSHAKE, BLOCK_MAP, BLOCK_REQUEST, BLOCK, BLOCK_MISSING = range(201, 206)
PIECE_SIZE, WINDOW = 8084, 1200
STREAM_HEAD = b"HTTP/1.1 200 OK\r\nCache-Control: no-cache\r\nContent-Type: application/octet-stream\r\n\r\n"

Window = namedtuple("Window", "start newest generation")


def new_channel():
    """A hash that a player can ask for."""
    return bytes(random.randrange(0x80, 0x100) for _ in range(20))


def piece(number, generation=1):
    return random.Random(f"{generation}/{number}").randbytes(PIECE_SIZE)


def slot_bits(numbers):
    return sum({1 << (WINDOW - 1 - number % WINDOW) for number in numbers}).to_bytes(WINDOW // 8, "big")


def live_handshake(channel, peer_id):
    return frame(HANDSHAKE, b"TARVO protocol" + bytes(5) + channel + peer_id + bytes(8))


def block_map(start, newest, generation, bits=b"\xff" * (WINDOW // 8)):
    return frame(BLOCK_MAP, struct.pack(">iiIi", start, newest, (start + WINDOW - 1) % 2**32, generation) + bits)


def block(number, data):
    return frame(BLOCK, struct.pack(">i", number) + hashlib.sha1(data).digest() + data)


def numbered(message_id, number):
    return frame(message_id, struct.pack(">i", number))


class LivePeer(Peer):
    """`greeting` is the server's handshake frame, and `first_map` the frame that follows it after `join`."""

    def __init__(self, connection):
        super().__init__(connection)
        self.first_map = None
        self.window = None
        self.corrupt = set()  # the numbers that are damaged the next time they are sent
        self._sending = threading.RLock()

    @classmethod
    def join(cls, channel):
        """ConnectionError when the server refuses."""
        with contextlib.ExitStack() as on_failure:
            peer = on_failure.enter_context(cls.connect())
            peer.send(live_handshake(channel, new_peer_id()))
            peer.greeting, peer.first_map = peer.read_message(), peer.read_message()
            on_failure.pop_all()
        return peer

    @classmethod
    def accept(cls, listener):
        peer = cls(listener.accept()[0])
        peer.greeting = peer.read_message()
        peer.send(live_handshake(peer.greeting[24:44], new_peer_id()))
        return peer

    def ask(self, number):
        """The frame that answers a request."""
        self.send(numbered(BLOCK_REQUEST, number))
        return self.read_message()

    def broadcast(self, start, newest, generation=1):
        """Announces a window, and serves it on a thread of its own until either side closes."""
        with self._sending:
            self.window = Window(start, newest, generation)
            self.send(block_map(*self.window))
        if not self.seeding:
            self.socket.settimeout(1)
            self.seeding = threading.Thread(target=self._serve_window, daemon=True)
            self.seeding.start()
        return self

    def _serve_window(self):
        with contextlib.suppress(OSError):
            while True:
                try:
                    request = self.read_until(BLOCK_REQUEST)[1]
                except TimeoutError:
                    request = None
                with self._sending:
                    # Like a real source it announces again and again, which revives expired requests.
                    self.send(self._answer(*struct.unpack(">i", request)) if request else block_map(*self.window))

    def _answer(self, number):
        self.requests.append(number)
        message = block(number, piece(number, self.window.generation))
        if number in self.corrupt:
            self.corrupt.remove(number)
            return message[:-1] + bytes([message[-1] ^ 1])
        return message


class LivePlayer:
    """With a `channel`, it asks for that and reads the head of the answer. It comes from 127.0.0.1
    unless given a `source` address."""

    def __init__(self, channel=None, receive_buffer=None, source=None):
        self.socket = socket.socket()
        self.socket.settimeout(PATIENCE)
        if receive_buffer:
            self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
        if source:
            self.socket.bind((source, 0))
        self.socket.connect(("127.0.0.1", LIVE_PORT))
        self.head = None
        if channel:
            with contextlib.suppress(ConnectionError):
                self.ask(channel)
            self.head = self.read(len(STREAM_HEAD))

    def close(self):
        self.socket.close()

    def reset(self):
        reset(self.socket)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def ask(self, channel):
        self.socket.sendall(b"GET /" + channel + b" HTTP/1.1\r\n\r\n")

    def read(self, count):
        """Fewer bytes when the server closes the connection first."""
        data = bytearray()
        with contextlib.suppress(ConnectionError):
            while len(data) < count and (more := self.socket.recv(count - len(data))):
                data += more
        return bytes(data)

    def read_whole(self, count):
        if len(data := self.read(count)) < count:
            raise ConnectionError("the server closed the live stream")
        return data

    def read_pieces(self, count):
        return [self.read_whole(PIECE_SIZE) for _ in range(count)]
