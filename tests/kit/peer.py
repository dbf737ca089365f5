"""A scripted peer of the peer port, in each of its three framings. It can fetch and it can seed.

    peer = Peer.join(link.hash)  # connect and shake hands
    assert peer.fetch(Torrent.parse(peer.fetch_metainfo())) == data

    torrent = Torrent.make(data)
    with Peer.join(torrent.hash).seed(torrent, data):   # fills a download of the server in the background
        wait_until(...)

`Peer.accept(listen())` takes a connection that the server opens.
"""

import contextlib
import hashlib
import os
import random
import re
import socket
import struct
import threading
from collections import namedtuple

from .network import reset
from .server import PEER_PORT
from .waiting import PATIENCE

PLAIN, ENVELOPED, TUNNELLED = FRAMINGS = "plain", "enveloped", "tunnelled"

(CHOKE, UNCHOKE, INTERESTED, NOT_INTERESTED, HAVE, BITFIELD, REQUEST, PIECE, CANCEL) = range(9)
METAINFO_REQUEST, METAINFO, REJECTED = 9, 10, 11

OWN_PROTOCOL, BITTORRENT = b"ZELK protocol", b"BitTorrent protocol"
MASTER_URL = b"http://tracker.vantrel.invalid/"
BLOCK = 16384

Handshake = namedtuple("Handshake", "protocol reserved hash peer_id")

_ROTATIONS = (11, 3, 29, 7, 17, 23, 5, 13, 31, 2, 19, 27, 9, 21, 14, 6)
_ROTATIONS += (25, 1, 18, 10, 30, 4, 22, 15, 8, 28, 12, 20, 26, 16, 24, 19)


def _rotate_right(value, count, bits=32):
    return (value >> count | value << (bits - count)) & ((1 << bits) - 1)


def scramble(data, seed, undo=False):
    out, chain, index = bytearray(), seed, 0
    whole = len(data) - len(data) % 4
    for (word,) in struct.iter_unpack("<I", data[:whole]):
        count = _ROTATIONS[index]
        result = _rotate_right(word ^ chain, 32 - count) if undo else _rotate_right(word, count) ^ chain
        out += struct.pack("<I", result)
        chain = word if undo else result
        index = chain >> 24 & 31
    for byte, key in zip(data[whole:], struct.pack("<I", seed)):
        count = index & 7
        out.append(_rotate_right(byte ^ key, 8 - count, 8) if undo else _rotate_right(byte, count, 8) ^ key)
        index = byte if undo else out[-1]
    return bytes(out)


def _with_layer(data, offset, undo=False):
    """Each layer of an envelope covers 100 bytes, and is keyed by the word in front of it."""
    seed = (struct.unpack_from("<I", data, offset - 4)[0] + 1) & 0xFFFFFFFF
    return data[:offset] + scramble(data[offset : offset + 100], seed, undo) + data[offset + 100 :]


def envelope(message, seeds=None, pad=None):
    seeds = struct.pack("<II", *seeds) if seeds else os.urandom(8)
    if pad is None:
        # An envelope below 108 bytes has to be whole words.
        pad = os.urandom(-(len(message) + 17) % 4 + 4 * random.randrange(4))
    return _with_layer(_with_layer(seeds + bytes([len(pad)]) + pad + seeds + message, 8), 4)


def _unscrambled(data):
    return _with_layer(_with_layer(data, 4, undo=True), 8, undo=True)


def tunnel(message):
    return b"POST /service HTTP/1.1\r\nContent-Length: %d\r\nHost: peer\r\n\r\n" % len(message) + message


def frame(message_id, payload=b""):
    return struct.pack(">IB", len(payload) + 1, message_id) + payload


def request_frame(index, begin, length):
    return frame(REQUEST, struct.pack(">III", index, begin, length))


def handshake(info_hash, peer_id, protocol=OWN_PROTOCOL):
    return b"\x13" + protocol.ljust(27, b"\0") + info_hash + peer_id


def new_peer_id(large_blocks=False):
    """Of an own client. The server asks one with `large_blocks` for 64 KiB at once."""
    return b"ZELK" + (b"\1\3\6\0" if large_blocks else b"0100") + os.urandom(12)


def listen(host="127.0.0.1", port=0):
    listener = socket.create_server((host, port))
    listener.settimeout(PATIENCE)
    return listener


class Torrent(namedtuple("Torrent", "metainfo hash size piece_length")):
    """The metafile of a single file that announces the master host."""

    @classmethod
    def make(cls, data, name="movie.mp4", piece_length=2 * BLOCK):
        starts = range(0, len(data), piece_length)
        pieces = b"".join(hashlib.sha1(data[start : start + piece_length]).digest() for start in starts)
        return cls.of_hashes(pieces, len(data), name, piece_length)

    @classmethod
    def of_hashes(cls, pieces, size, name, piece_length):
        name = name.encode("gbk")
        return cls.parse(
            b"d8:encoding3:GBK4:infod6:lengthi%de4:name%d:%s12:piece lengthi%de6:pieces%d:%se8:announce%d:%se"
            % (size, len(name), name, piece_length, len(pieces), pieces, len(MASTER_URL), MASTER_URL)
        )

    @classmethod
    def parse(cls, metainfo):
        fields = re.search(rb"6:lengthi(\d+)e.*?12:piece lengthi(\d+)e6:pieces(\d+):", metainfo, re.DOTALL)
        size, piece_length, count = map(int, fields.groups())
        return cls(metainfo, hashlib.sha1(metainfo[fields.end() :][:count]).digest(), size, piece_length)

    @property
    def piece_count(self):
        return -(-self.size // self.piece_length)

    def bitfield(self, pieces=None):
        bits = bytearray(-(-self.piece_count // 8))
        for index in range(self.piece_count) if pieces is None else pieces:
            bits[index // 8] |= 0x80 >> index % 8
        return bytes(bits)

    def blocks(self, length=BLOCK):
        """(index, begin, length) of the requests that cover the content."""
        return [
            (*divmod(start, self.piece_length), min(length, self.size - start))
            for start in range(0, self.size, length)
        ]


class Peer:
    """One connection. Reading from one that the server has closed raises ConnectionError.
    With `fragment`, everything goes out in TCP segments of at most so many bytes."""

    def __init__(self, connection, framing=ENVELOPED, fragment=None):
        self.socket, self.framing, self.fragment = connection, framing, fragment
        self.socket.settimeout(PATIENCE)
        self.socket.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.greeting = None  # the server's Handshake
        self.bitfield = None  # the last that it sent
        self.requests = []  # (index, begin, length) of what it has asked `seed` for
        self.seeding = None  # the thread of `seed`
        self._buffer = bytearray()

    @classmethod
    def connect(cls, host="127.0.0.1", source="", **options):
        return cls(socket.create_connection((host, PEER_PORT), PATIENCE, (source, 0)), **options)

    @classmethod
    def join(cls, info_hash, peer_id=None, protocol=OWN_PROTOCOL, **options):
        """Connects and shakes hands; ConnectionError when the server refuses."""
        with contextlib.ExitStack() as on_failure:
            peer = on_failure.enter_context(cls.connect(**options))
            peer.send(handshake(info_hash, peer_id or new_peer_id(), protocol))
            peer.read_handshake()
            on_failure.pop_all()
        return peer

    @classmethod
    def accept(cls, listener, peer_id=None):
        """Takes a connection from the server, in whichever framing, and answers its handshake."""
        peer = cls(listener.accept()[0])
        start = peer._peek(14)
        peer.framing = {b"POST /service ": TUNNELLED, b"\x13" + OWN_PROTOCOL: PLAIN}.get(start, ENVELOPED)
        peer.send(handshake(peer.read_handshake().hash, peer_id or new_peer_id()))
        return peer

    def close(self):
        if self.seeding:
            with contextlib.suppress(OSError):
                self.socket.shutdown(socket.SHUT_RDWR)
            self.seeding.join()
        self.socket.close()

    def reset(self):
        """Leaves without a goodbye."""
        if self.seeding:
            # Wakes the thread, and sends nothing.
            with contextlib.suppress(OSError):
                self.socket.shutdown(socket.SHUT_RD)
            self.seeding.join()
        reset(self.socket)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def encode(self, message):
        return {PLAIN: bytes, ENVELOPED: envelope, TUNNELLED: tunnel}[self.framing](message)

    def send(self, *messages):
        data = b"".join(map(self.encode, messages))
        step = self.fragment or len(data)
        for start in range(0, len(data), step):
            self.socket.sendall(data[start : start + step])

    def _peek(self, count):
        while len(self._buffer) < count:
            more = self.socket.recv(1 << 18)
            if not more:
                raise ConnectionError("the server closed the peer connection")
            self._buffer += more
        return bytes(self._buffer[:count])

    def _take(self, count):
        data = self._peek(count)
        del self._buffer[:count]
        return data

    def read_message(self, size=None):
        """A whole frame, or a handshake of `size` bytes, without its framing."""
        if self.framing == ENVELOPED:
            start = _unscrambled(self._peek(12))[8] + 17
            opening = _unscrambled(self._peek((start + 7) // 4 * 4))
            assert opening[:8] == opening[start - 8 : start], "not an envelope"
            size = size or 4 + struct.unpack_from(">I", opening, start)[0]
            return _unscrambled(self._take(start + size))[start:]
        if self.framing == TUNNELLED:
            while (end := self._buffer.find(b"\r\n\r\n")) < 0:
                self._peek(len(self._buffer) + 1)
            head = self._take(end + 4)
            assert head.startswith(b"POST /service HTTP/1.1\r\n")
            return self._take(int(re.search(rb"Content-Length: (\d+)\r\n", head)[1]))
        return self._take(size or 4 + struct.unpack(">I", self._peek(4))[0])

    def read_handshake(self):
        mark, protocol, *fields = struct.unpack("B19s8s20s20s", self.read_message(68))
        assert mark == 19
        self.greeting = Handshake(protocol.rstrip(b"\0"), *fields)
        return self.greeting

    def read(self):
        """The next frame as (id, payload)."""
        message = self.read_message()
        assert struct.unpack_from(">I", message)[0] == len(message) - 4
        if message[4] == BITFIELD:
            self.bitfield = message[5:]
        return message[4], message[5:]

    def read_until(self, *message_ids):
        """Passes over the frames with other ids."""
        while (received := self.read())[0] not in message_ids:
            pass
        return received

    def drain(self):
        """The frames that the server sends before it answers a marker. Pieces may come after that."""
        self.send(frame(INTERESTED))
        return list(iter(self.read, (UNCHOKE, b"")))

    def wait_closed(self):
        with contextlib.suppress(ConnectionError):
            while self.socket.recv(1 << 18):
                pass

    def fetch_metainfo(self):
        self.send(frame(METAINFO_REQUEST, self.greeting.hash))
        return self.read_until(METAINFO)[1]

    def read_answer(self):
        """(index, begin, data) of the next piece; for a rejected request the data is None."""
        message_id, payload = self.read_until(PIECE, REJECTED)
        if message_id == REJECTED:
            assert payload[:5] == request_frame(0, 0, 0)[:5] and len(payload) == 17
            return *struct.unpack_from(">II", payload, 5), None
        return *struct.unpack_from(">II", payload), payload[8:]

    def fetch_block(self, index, begin, length):
        """None when the request is rejected."""
        self.send(request_frame(index, begin, length))
        *place, data = self.read_answer()
        assert place == [index, begin]
        return data

    def fetch(self, torrent, block=BLOCK, window=8):
        """The whole content, with `window` requests open."""
        blocks, received = torrent.blocks(block), {}
        for turn in range(len(blocks) + window):
            if turn >= window:
                index, begin, data = self.read_answer()
                assert data is not None, f"the request for piece {index} at {begin} was rejected"
                received[index, begin] = data
            if turn < len(blocks):
                self.send(request_frame(*blocks[turn]))
        return b"".join(received[index, begin] for index, begin, _ in blocks)

    def seed(self, torrent, data, pieces=None, alter=None):
        """Offers `pieces`, by default all, and serves them on a thread of its own until either side closes.
        `alter(index, begin, block)` gives what is sent in a block's place, or None to hold it back."""

        def serve():
            with contextlib.suppress(OSError):
                self.send(frame(BITFIELD, torrent.bitfield(pieces)))
                while True:
                    self._serve(*self.read(), torrent, data, alter)

        self.seeding = threading.Thread(target=serve, daemon=True)
        self.seeding.start()
        return self

    def _serve(self, message_id, payload, torrent, data, alter):
        if message_id == METAINFO_REQUEST:
            self.send(frame(METAINFO, torrent.metainfo))
        elif message_id == INTERESTED:
            self.send(frame(UNCHOKE))
        elif message_id == REQUEST:
            index, begin, length = struct.unpack(">III", payload)
            self.requests.append((index, begin, length))
            start = index * torrent.piece_length + begin
            block = data[start : start + length]
            if (block := alter(index, begin, block) if alter else block) is not None:
                self.send(frame(PIECE, payload[:8] + block))
