"""The peer port of a running server, seen from scripted peers."""

import collections
import contextlib
import random
import struct
import time

import pytest

from kit import peer as wire
from kit import tracker as ts
from kit.admin import AdminClient
from kit.network import closed_by_the_server
from kit.peer import BLOCK, Peer, Torrent
from kit.waiting import wait_until

CONTENT = random.Random(1).randbytes(1_200_001)


def publish(server, **settings):
    """Starts the server and gives it CONTENT. Returns an admin client and the hash."""
    admin = server.machine.own(AdminClient(server.start(**settings).admin_port))
    return admin, admin.publish_file(server.machine.put("D:\\media\\movie.mp4", CONTENT)).hash


def is_admitted(info_hash, keep=None, **options):
    """The connection stays open when `keep` is an ExitStack."""
    try:
        peer = Peer.join(info_hash, **options)
    except ConnectionError:
        return False
    keep.enter_context(peer) if keep else peer.close()
    return True


@pytest.mark.parametrize("memory_pool", [1, 0])
def test_a_peer_fetches_metainfo_and_content_in_every_framing(server, memory_pool):
    _, info_hash = publish(server, MemPool={"isUseMemPoolMode": memory_pool})
    for framing in wire.FRAMINGS:
        for fragment, block in (None, BLOCK), (None, 4 * BLOCK), (3, BLOCK), (7, 4 * BLOCK):
            with Peer.join(info_hash, framing=framing, fragment=fragment) as peer:
                torrent = Torrent.parse(peer.fetch_metainfo())
                assert (torrent.hash, peer.bitfield) == (info_hash, torrent.bitfield())
                assert peer.fetch(torrent, block) == CONTENT, (framing, fragment, block)

                index, begin, length = torrent.blocks()[-1]
                assert peer.fetch_block(index, begin, length + 1) is None
                assert peer.fetch_block(2**32 // torrent.piece_length, 0, BLOCK) is None


def test_admission(server):
    tracker = server.machine.own(ts.Tracker(allowance=0))
    server.machine.network.ip("address add 203.0.113.7/32 dev lo")
    (server.folder / "ip.rule").write_text("isActive=1\ndenyList:\nbegin\n203.0.113.7-203.0.113.7\nend\n")
    admin, info_hash = publish(server, MASTER=tracker.settings(), MAIN={"srcLimit": 25, "npLimit": 2})
    tracker.wait_for(ts.ANNOUNCE_LIST, info_hash)
    first_id = wire.new_peer_id()

    def grant():
        tracker.send(ts.task_limits(info_hash, 1))
        wait_until(lambda: admin.task(info_hash).allowance == 1)

    def let_all_leave():
        connections.close()
        wait_until(lambda: not admin.peers(info_hash))

    steps = [
        ("allowance 0", None, {}, False),
        ("allowance granted", grant, {"peer_id": first_id}, True),
        ("unknown hash", None, {"info_hash": bytes(20)}, False),
        ("denied address", None, {"source": "203.0.113.7"}, False),
        ("service off", admin.suspend, {}, False),
        ("duplicate id", lambda: admin.suspend(False), {"peer_id": first_id}, False),
        ("at the peer limit", None, {}, True),
        ("one above it", None, {}, True),
        ("two above it", None, {}, False),
        ("the same id after it has left", let_all_leave, {"peer_id": first_id}, True),
    ]
    with contextlib.ExitStack() as connections:
        for name, prepare, options, admitted in steps:
            if prepare:
                prepare()
            assert is_admitted(**{"info_hash": info_hash, "keep": connections} | options) == admitted, name


@pytest.mark.parametrize("limit", [{"dnLimit": 8}, {"upLimit": 40}], ids=["global", "of the task"])
def test_a_limit_holds_and_the_surplus_is_rejected(server, limit):
    _, info_hash = publish(server, MAIN=limit)
    with Peer.join(info_hash) as peer:
        start = time.monotonic()
        peer.send(*[wire.request_frame(0, 0, BLOCK)] * 40)
        answers = [peer.read_answer()[2] for _ in range(40)]
        # Either limit is 40 KB/s. A slow machine may serve less; the unit tests have the exact pace.
        assert 1 <= answers.count(CONTENT[:BLOCK]) <= (time.monotonic() - start) * 40_000 / BLOCK + 3
        assert set(answers) == {CONTENT[:BLOCK], None}
        wait_until(lambda: peer.fetch_block(0, 0, BLOCK), "a later request to be served")


def test_hostile_peers_cost_bounded_memory_while_a_good_one_is_served(server):
    admin, info_hash = publish(server)
    wanted = random.Random(2).randbytes(100_001)
    genuine, forged = Torrent.make(wanted), Torrent.make(wanted[::-1])
    admin.add_by_hash(genuine.hash, "D:\\zelkMedia\\wanted.mp4")
    good = server.machine.own(Peer.join(info_hash))
    torrent = Torrent.parse(good.fetch_metainfo())
    assert good.fetch(torrent) == CONTENT
    memory = [server.resident_bytes()]

    def send_until_closed(peer, data):
        with peer, pytest.raises(ConnectionError):
            for _ in range(1000):
                peer.socket.sendall(data)
                assert good.fetch_block(0, 0, BLOCK) == CONTENT[:BLOCK]
                memory.append(server.resident_bytes())

    with Peer.join(genuine.hash) as forger:
        forger.send(wire.frame(wire.METAINFO, forged.metainfo))
        forger.wait_closed()
    assert admin.task(genuine.hash).size == 0

    endless = Peer.join(info_hash, framing=wire.PLAIN)
    endless.send(struct.pack(">IB", 0x7FFFFFFF, wire.PIECE))
    send_until_closed(endless, b"x" * 100_000)
    send_until_closed(Peer.connect(), b"x" * 100_000)
    # These draw no answer, so it is not a backlog that ends their connection.
    send_until_closed(Peer.join(info_hash, framing=wire.PLAIN), wire.frame(wire.NOT_INTERESTED) * 200_000)
    for request in wire.request_frame(0, 0, 4 * BLOCK), wire.frame(wire.METAINFO_REQUEST, info_hash):
        deaf = Peer.join(info_hash, framing=wire.TUNNELLED)
        send_until_closed(deaf, wire.tunnel(request + wire.frame(wire.INTERESTED)) * 1000)

    # The sanitizers keep freed memory.
    if server.machine.preset in ("native", "windows"):
        assert max(memory) - memory[0] < 64 << 20
    assert good.fetch(torrent) == CONTENT
    wait_until(lambda: len(admin.peers(info_hash)) == 1, "the hostile peers to be gone")
    with Peer.join(genuine.hash).seed(genuine, wanted):
        wait_until(server.machine.file("D:\\zelkMedia\\wanted.mp4").exists, "the download")
    assert server.machine.file("D:\\zelkMedia\\wanted.mp4").read_bytes() == wanted


def test_strangers_that_do_not_say_what_they_speak_are_closed_while_peers_are_served(server):
    _, info_hash = publish(server)
    # Each poll sends them a byte more, so that they are never silent.
    strangers = {
        "says nothing": (b"", b""),
        "dribbles noise": (b"", b"x"),
        "dribbles a tunnel head": (b"POST /service HTTP/1.1\r\n", b"X"),
        "sends more than any opening": (b"x" * 8192, b"x"),
        # Until a task has taken its handshake, the start of a greeting holds no place.
        "begins a greeting": (b"\x13BitTorrent protocol", b""),
    }
    connections = {name: server.machine.own(Peer.connect()) for name in strangers}
    for name, (start, _) in strangers.items():
        connections[name].socket.sendall(start)
    good = server.machine.own(Peer.join(info_hash))
    torrent = Torrent.parse(good.fetch_metainfo())

    def is_closed(name):
        connection = connections[name].socket
        try:
            connection.sendall(strangers[name][1])
            connection.setblocking(False)
            return connection.recv(1) == b""
        except BlockingIOError:
            return False
        except ConnectionError:
            return True
        finally:
            connection.setblocking(True)

    for name in strangers:
        wait_until(lambda: is_closed(name), f"the stranger that {name} to be closed")
    assert good.fetch(torrent) == CONTENT
    assert closed_by_the_server([good.socket]) == 0


KEEP_ALIVE = bytes(4)


@pytest.mark.parametrize("framing", wire.FRAMINGS)
def test_one_address_at_a_tasks_peer_limit_gives_way_to_others(server, framing):
    admin, info_hash = publish(server, MAIN={"npLimit": 35})

    def held_by_address():
        return collections.Counter(peer.address for peer in admin.peers(info_hash))

    with contextlib.ExitStack() as connections:
        # The task takes one peer beyond its limit.
        crowd = [connections.enter_context(Peer.join(info_hash, framing=framing)) for _ in range(36)]
        assert not is_admitted(info_hash, framing=framing)
        for peer in crowd:
            peer.send(KEEP_ALIVE)

        good = [connections.enter_context(Peer.join(info_hash, framing=framing, source=f"127.0.0.{n}")) for n in (2, 3)]
        for peer in good:
            assert peer.fetch(Torrent.parse(peer.fetch_metainfo())) == CONTENT
        wait_until(lambda: held_by_address() == {"127.0.0.1": 34, "127.0.0.2": 1, "127.0.0.3": 1}, "two to give way")
        # A newcomer of the crowd's address finds none: no other address holds more than one peer.
        assert not is_admitted(info_hash, framing=framing)
