"""A stand-in for the central tracker and its STUN server.

    tracker = machine.own(Tracker())
    server.start(MASTER=tracker.settings())
    tracker.wait_for(ANNOUNCE, info_hash)

It answers a login, an announce, a withdrawal, an announce list and a track request. The peers that it
names are the other nodes that have announced the hash, and those given to `add_peer`.
"""

import os
import socket
import struct
import threading
from collections import defaultdict, namedtuple

from .server import PEER_PORT
from .waiting import wait_until

LOGIN, LOGOUT, KEEPALIVE, ANNOUNCE, WITHDRAW, TEST, TRACK_REQUEST, ANNOUNCE_LIST = range(8)
STUN, HOST_INFO = 10, 11
LOGIN_ACK, ANNOUNCE_ACK, WITHDRAW_ACK, PEER_LIST, TASK_LIMITS = 100, 103, 104, 106, 107
ERROR, CONNECT_PEER, CONTROL = 110, 111, 115

# `session` is None for the two types that have none; `sender` is (address, port).
Datagram = namedtuple("Datagram", "type session body sender")
ListedPeer = namedtuple("ListedPeer", "address nat_type local_address", defaults=(0, None))


def datagram(message_type, body=b""):
    return struct.pack(">IB", 5 + len(body), message_type) + body


def _socket_address(address):
    return struct.pack(">HH4s", socket.AF_INET, address[1], socket.inet_aton(address[0]))


def peer_list(info_hash, peers):
    """`peers` are ListedPeers. One with a local address is marked as worth trying there too."""
    entries = [
        bytes([nat_type, 0x10 if local else 0, 0, 0]) + _socket_address(address) + _socket_address(local or address)
        for address, nat_type, local in peers
    ]
    return datagram(PEER_LIST, info_hash + bytes([0, len(entries)]) + b"".join(entries))


def task_limits(info_hash, allowance):
    return datagram(TASK_LIMITS, struct.pack(">B20sHH", 1, info_hash, allowance, 0))


def error(code, login_again=False):
    return datagram(ERROR, struct.pack(">HB", code, login_again))


def connect_peer(info_hash, address, nat_type=0):
    endpoint = socket.inet_aton(address[0]) + struct.pack(">H", address[1])
    return datagram(CONNECT_PEER, b"ZELK\1\3\6" + bytes([nat_type]) + 2 * endpoint + info_hash)


def control(session, redirect_flag):
    return datagram(CONTROL, session + b"cmd" + bytes([redirect_flag]))


class Tracker:
    """`host` is the address at which the servers reach it, in the calling thread's network."""

    def __init__(self, host="127.0.0.1", allowance=1, keep_alive=600):
        self.allowance, self.keep_alive = allowance, keep_alive
        self.ignored = set()  # the types that get no answer
        self.session = os.urandom(8)
        self.node = None  # (address, port) of the last to log in
        self._received = []
        self._peers = defaultdict(dict)
        self._socket = socket.socket(type=socket.SOCK_DGRAM)
        self._socket.bind((host, 0))
        self.address = self._socket.getsockname()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def close(self):
        self._socket.sendto(b"", self.address)
        self._thread.join()
        self._socket.close()

    def settings(self):
        """The section [MASTER] of a server that is to use this tracker."""
        host, port = self.address
        return {"masterIP": host, "masterPort": port, "stunHolePunchingIP": host, "stunHolePunchingPort": port}

    def add_peer(self, info_hash, address, **options):
        self._peers[info_hash][address] = ListedPeer(address, **options)

    def send(self, data, node=None):
        self._socket.sendto(data, node or self.node)

    def received(self, message_type, containing=b""):
        return [seen for seen in self._received if seen.type == message_type and containing in seen.body]

    def wait_for(self, message_type, containing=b"", count=1):
        """The `count`th datagram of that type that holds those bytes. It has been answered by then."""
        what = f"datagram {count} of type {message_type}"
        return wait_until(lambda: self.received(message_type, containing)[count - 1 :], what)[0]

    def _run(self):
        while True:
            data, sender = self._socket.recvfrom(65536)
            if not data:
                return
            length, message_type = struct.unpack_from(">IB", data)
            assert length == len(data)
            session, body = (None, data[5:]) if message_type in (LOGIN, STUN) else (data[5:13], data[13:])
            if message_type == LOGIN:
                self.node = sender
            if message_type not in self.ignored and (answer := self._answer(message_type, body, sender)):
                self.send(answer, sender)
            self._received.append(Datagram(message_type, session, body, sender))

    def _answer(self, message_type, body, sender):
        info_hash, node = body[:20], (sender[0], PEER_PORT)
        if message_type == LOGIN:
            if not (1 <= body[0] <= 250 and body[1] == (37 * body[0] + 11) % 251):
                return error(1003)
            fields = struct.pack(">8sI16s", self.session, self.keep_alive, _socket_address(sender))
            return datagram(LOGIN_ACK, fields)
        if message_type == ANNOUNCE:
            self.add_peer(info_hash, node)
            return datagram(ANNOUNCE_ACK, info_hash[:4] + b"\0")
        if message_type == WITHDRAW:
            self._peers[info_hash].pop(node, None)
            return datagram(WITHDRAW_ACK, info_hash[:4] + b"\0")
        if message_type == ANNOUNCE_LIST:
            return task_limits(body[1:21], self.allowance)
        if message_type == TRACK_REQUEST:
            return peer_list(info_hash, [peer for peer in self._peers[info_hash].values() if peer.address != node])
        return None
