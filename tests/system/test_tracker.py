"""A running server and the central tracker. The long periods are in the unit tests, which own the clock."""

import contextlib
import random
import socket

import pytest

from kit import peer as wire
from kit import tracker as ts
from kit.admin import AdminClient
from kit.desktop import Desktop
from kit.peer import Peer, Torrent
from kit.reliable_udp import ReliableUdp
from kit.waiting import wait_until

CONTENT = random.Random(3).randbytes(3_000_001)
MOVIE = "D:\\media\\movie.mp4"


@pytest.fixture
def tracker(machine):
    return machine.own(ts.Tracker())


def start(server, tracker, **settings):
    port = server.start(MASTER=tracker.settings(), **settings).admin_port
    with server.machine.network.entered():
        return server.machine.own(AdminClient(port))


@pytest.mark.parametrize("protocol, framing", [(3, wire.ENVELOPED), (2, wire.TUNNELLED)])
def test_two_servers_exchange_a_file(server, other_server, protocol, framing):
    # Of the two, the build under test is once the origin and once the mirror.
    origin, mirror = (server, other_server())[:: 1 if protocol == 3 else -1]
    tracker = server.machine.own(ts.Tracker(server.machine.address))
    origin_admin = start(origin, tracker, MAIN={"srcLimit": 25})
    mirror_admin = start(mirror, tracker, NET_MOD={"protocol": protocol})
    info_hash = origin_admin.publish_file(origin.machine.put(MOVIE, CONTENT)).hash
    wait_until(lambda: origin_admin.task(info_hash).allowance, "the tracker to let peers in")

    with wire.listen(server.machine.address) as witness:
        tracker.add_peer(info_hash, witness.getsockname())
        mirror_admin.add_by_hash(info_hash, "D:\\zelkMedia\\copy.mp4")
        with Peer.accept(witness) as peer:
            assert peer.framing == framing

    copy = mirror.machine.file("D:\\zelkMedia\\copy.mp4")
    wait_until(copy.exists, "the download")
    assert copy.read_bytes() == CONTENT
    wait_until(
        lambda: mirror.machine.address in {seen.sender[0] for seen in tracker.received(ts.ANNOUNCE, info_hash)},
        "the mirror to offer its copy",
    )


def test_a_file_is_fetched_and_served_over_reliable_udp(server, tracker):
    content = CONTENT[:40_001]
    torrent = Torrent.make(content)
    admin = start(server, tracker, NET_MOD={"tcp_udp": 1})
    tracker.wait_for(ts.HOST_INFO)

    with ReliableUdp() as stream:
        tracker.add_peer(torrent.hash, stream.getsockname(), nat_type=1)
        admin.add_by_hash(torrent.hash, "D:\\zelkMedia\\copy.mp4")
        with Peer.accept(stream).seed(torrent, content) as seeder:
            assert seeder.framing == wire.PLAIN
            tracker.wait_for(ts.ANNOUNCE, torrent.hash)
    assert server.machine.file("D:\\zelkMedia\\copy.mp4").read_bytes() == content
    wait_until(lambda: not admin.peers(torrent.hash), "the reset to take the seeder away")

    with ReliableUdp() as stream:
        tracker.send(ts.connect_peer(torrent.hash, stream.getsockname(), nat_type=1))
        asker = Peer.accept(stream)
        assert asker.fetch(Torrent.parse(asker.fetch_metainfo())) == content


def test_a_failed_send_is_followed_by_a_new_socket_and_loses_no_request(server):
    address = "address {} 203.0.113.7/32 dev lo"
    server.machine.network.ip(address.format("add"))
    tracker = server.machine.own(ts.Tracker("203.0.113.7"))
    with socket.socket(type=socket.SOCK_DGRAM) as squatter:
        squatter.bind(("", 5200))
        admin = start(server, tracker)
        assert tracker.wait_for(ts.HOST_INFO).sender[1] == 5201

    server.machine.network.ip(address.format("delete"))
    info_hash = admin.publish_file(server.machine.put(MOVIE, CONTENT)).hash
    wait_until(lambda: "try rebind UDP socket" in server.log(), "the announce to fail")
    server.machine.network.ip(address.format("add"))
    assert tracker.wait_for(ts.ANNOUNCE, info_hash).sender[1] == 5200


def test_a_session_from_login_to_logout(server, tracker):
    tracker.ignored.add(ts.ANNOUNCE)
    tracker.keep_alive = 0
    # With the usual port taken, the client moves on to the next.
    with socket.socket(type=socket.SOCK_DGRAM) as squatter:
        squatter.bind(("", 5200))
        admin = start(server, tracker)
        assert tracker.wait_for(ts.LOGIN).sender[1] == 5201
    assert tracker.wait_for(ts.HOST_INFO).session == tracker.session
    assert admin.status().client_id.startswith(b"ZELK\1\3\6\0\x7f\0\0\1\x14\x51")

    info_hash = admin.publish_file(server.machine.put(MOVIE, CONTENT)).hash
    tracker.wait_for(ts.ANNOUNCE, info_hash, count=2)
    assert admin.status().registered_tasks == 0

    # Each datagram ends a round of the client, and every eleventh round looks at the keep-alive.
    wait_until(lambda: tracker.send(ts.datagram(114)) or len(tracker.received(ts.KEEPALIVE)) >= 2, "a keep-alive")

    # The logout forgets what is pending, so an announce in the next session is a new one.
    tracker.ignored.clear()
    tracker.session = b"session2"
    tracker.send(ts.error(1))
    tracker.wait_for(ts.LOGOUT)
    tracker.wait_for(ts.LOGIN, count=2)
    wait_until(lambda: tracker.received(ts.ANNOUNCE)[-1].session == b"session2", "a new announce")
    wait_until(lambda: admin.status().registered_tasks == 1, "the task to be registered")

    admin.withdraw(MOVIE)
    tracker.wait_for(ts.WITHDRAW, info_hash)
    assert len(tracker.received(ts.HOST_INFO)) == 1
    if not server.machine.is_windows:
        server.stop()
        tracker.wait_for(ts.LOGOUT, count=2)


def test_the_tracker_steers_the_server_and_nobody_else_does(server, tracker):
    admin = start(server, tracker)
    tracker.wait_for(ts.HOST_INFO)
    torrent = Torrent.make(CONTENT)
    admin.add_by_hash(torrent.hash, "D:\\zelkMedia\\copy.mp4")
    tracker.wait_for(ts.TRACK_REQUEST, torrent.hash)

    with contextlib.ExitStack() as stack:
        listener, decoy = (stack.enter_context(wire.listen()) for _ in range(2))
        stranger = stack.enter_context(socket.socket(type=socket.SOCK_DGRAM))
        stranger.bind(("127.0.0.2", 0))
        for whole in (
            ts.error(0, login_again=True),
            ts.control(b"hijacked", 1),
            ts.peer_list(torrent.hash, [ts.ListedPeer(decoy.getsockname())]),
            ts.connect_peer(torrent.hash, decoy.getsockname()),
        ):
            stranger.sendto(whole, tracker.node)
            tracker.send(ts.datagram(whole[4], whole[5:-1]))

        tracker.send(ts.peer_list(torrent.hash, [ts.ListedPeer(listener.getsockname())]))
        with Peer.accept(listener, wire.new_peer_id(large_blocks=True)).seed(torrent, CONTENT) as seeder:
            assert tracker.wait_for(ts.ANNOUNCE, torrent.hash).session == tracker.session
            assert max(length for _, _, length in seeder.requests) == torrent.piece_length

        tracker.send(ts.control(b"session2", 0))
        tracker.send(ts.connect_peer(torrent.hash, listener.getsockname()))
        with Peer.accept(listener) as asker:
            assert asker.greeting.peer_id == admin.status().client_id
            assert asker.fetch(torrent) == CONTENT

        # A peer that only takes reliable UDP is told, through the STUN server, to come by itself.
        tracker.send(ts.connect_peer(torrent.hash, ("127.0.0.9", 7000), nat_type=1))
        assert tracker.wait_for(ts.STUN, torrent.hash).body.startswith(b"\x7f\0\0\x09\x1b\x58ZELK")

        decoy.setblocking(False)
        with pytest.raises(BlockingIOError):
            decoy.accept()

    admin.withdraw("D:\\zelkMedia\\copy.mp4")
    assert tracker.wait_for(ts.WITHDRAW, torrent.hash).session == b"session2"
    assert len(tracker.received(ts.LOGIN)) == 1


class SilentResolver(contextlib.AbstractContextManager):
    """The machine's name server, in the test's network, reading every question and answering none."""

    def __init__(self, machine):
        nameserver = next(
            line.split()[1] for line in open("/etc/resolv.conf") if line.startswith("nameserver")
        )
        machine.network.ip(f"address add {nameserver}/32 dev lo")
        with machine.network.entered():
            self._socket = socket.socket(type=socket.SOCK_DGRAM)
            self._socket.bind((nameserver, 53))
        self._socket.setblocking(False)
        self._questions = []

    def questions(self, name):
        """The questions for the addresses of `name` so far. The resolver asks again after a while."""
        with contextlib.suppress(BlockingIOError):
            while True:
                self._questions.append(self._socket.recv(512))
        wire_name = b"".join(bytes([len(label)]) + label.encode() for label in name.split(".")) + b"\0"
        return [question for question in self._questions if question[12:].startswith(wire_name + b"\0\1")]

    def __exit__(self, *_):
        self._socket.close()


def test_a_hanging_resolver_holds_up_no_message_of_the_tracker(server, tracker):
    stun = "stun.vantrel.test"
    with SilentResolver(server.machine) as resolver:
        server.start(MASTER=tracker.settings() | {"stunHolePunchingIP": stun})
        tracker.wait_for(ts.HOST_INFO)
        wait_until(lambda: resolver.questions(stun), "the STUN server's name to be asked for")

        # The resolver sits on its question, and asks again only after seconds; the client answers
        # the tracker in the meantime.
        tracker.send(ts.error(1))
        tracker.wait_for(ts.LOGIN, count=2)
        tracker.send(ts.error(2))
        tracker.wait_for(ts.LOGIN, count=3)
        assert len(resolver.questions(stun)) == 1


@pytest.mark.desktop
@pytest.mark.presets("windows")
def test_a_version_that_is_too_low_is_shown_in_one_box_at_a_time(server, tracker):
    start(server, tracker)
    tracker.wait_for(ts.HOST_INFO)
    for _ in range(5):
        tracker.send(ts.error(1000))
    wait_until(lambda: server.log().count("ERR_LOW_VERSION") == 10, "the client and the hub to log each error")

    desktop = Desktop(server.machine)
    caption, text = desktop.answer()
    assert caption == "Vantrel Vantrel" and text.startswith("版本太低")
    assert not desktop.look_for(caption)
