"""Live channels, from a source on the Tarvo wire to the players of the live port and to other peers."""

import contextlib
import socket

import pytest

from kit import live
from kit.admin import AdminClient
from kit.live import STREAM_HEAD, LivePeer, LivePlayer, new_channel, piece
from kit.peer import frame, listen
from kit.server import LIVE_PORT
from kit.tracker import WITHDRAW, Tracker
from kit.waiting import wait_until

PLAY_ONLY = 4


def assert_plays(player, first, last, generation=1):
    for number in range(first, last + 1):
        assert player.read_pieces(1) == [piece(number, generation)], f"piece {number}"


def test_a_stream_reaches_the_player_through_slides_damage_and_a_restart(machine, server):
    channel = new_channel()
    tracker = machine.own(Tracker())
    listener = machine.own(listen("127.0.0.2"))
    tracker.add_peer(channel, listener.getsockname())
    server.start(MASTER=tracker.settings())

    player = machine.own(LivePlayer(channel))
    assert player.head == STREAM_HEAD and len(player.head) == 84
    source = machine.own(LivePeer.accept(listener))
    assert source.greeting == live.live_handshake(channel, source.greeting[44:64])

    source.corrupt.add(1205)
    source.broadcast(1000, 1230)
    assert_plays(player, 1200, 1228)
    assert source.requests.count(1205) >= 2

    source.broadcast(1020, 1250)
    assert_plays(player, 1229, 1248)
    # These numbers take the slots of the first ones.
    source.broadcast(2200, 2420)
    assert_plays(player, 2400, 2418)

    source.broadcast(0, 215, generation=2)
    assert_plays(player, 200, 213, generation=2)


def test_a_second_peer_gets_the_map_and_the_blocks(machine, server):
    server.start()
    channel = new_channel()
    player = machine.own(LivePlayer(channel))
    machine.own(LivePeer.join(channel)).broadcast(1000, 1210)
    assert_plays(player, 1200, 1208)

    peer = machine.own(LivePeer.join(channel))
    assert peer.first_map == live.block_map(1000, 1209, 1, live.slot_bits(range(1200, 1210)))
    assert peer.ask(1209) == live.block(1209, piece(1209))
    assert peer.ask(1210) == live.numbered(live.BLOCK_MISSING, 1210)
    with pytest.raises(ConnectionError):
        LivePeer.join(new_channel())


def test_under_the_automatic_upload_limit_requests_are_served_in_turn_or_refused(machine, server):
    server.start()
    channel = new_channel()
    player = machine.own(LivePlayer(channel))
    machine.own(LivePeer.join(channel)).broadcast(1000, 1202)
    assert_plays(player, 1200, 1200)
    peer = machine.own(LivePeer.join(channel))
    # One running download beside a channel sets the limit to 40 KB/s, or 15 blocks before the rest expires.
    machine.own(AdminClient(server.admin_port)).add_by_hash(new_channel(), "D:\\zelkMedia\\movie.mp4")

    def answers_to_a_burst():
        peer.send(*25 * [live.numbered(live.BLOCK_REQUEST, 1200)])
        return {peer.read_message() for _ in range(25)}

    both = {live.block(1200, piece(1200)), live.numbered(live.BLOCK_MISSING, 1200)}
    wait_until(lambda: answers_to_a_burst() == both, "a burst that is served in part")


def test_a_slow_player_gets_an_unbroken_stream_and_holds_nobody_up(machine, server):
    server.start()
    channel = new_channel()
    slow = machine.own(LivePlayer(channel, receive_buffer=4096))
    fast = machine.own(LivePlayer(channel))
    machine.own(LivePeer.join(channel)).broadcast(1000, 1302)
    assert_plays(fast, 1200, 1300)
    assert_plays(slow, 1200, 1300)


def test_hostile_peers_and_players_leave_the_stream_running(machine, server):
    server.start(NET_MOD={"PeerType": 2})
    channel = new_channel()
    player = machine.own(LivePlayer(channel))
    source = machine.own(LivePeer.join(channel)).broadcast(1000, 1210)
    assert_plays(player, 1200, 1208)
    before = server.resident_bytes()

    with LivePeer.join(channel) as vandal:
        vandal.send(*[frame(message_id, b"\xff" * size) for message_id in range(201, 207) for size in (0, 3)])
        vandal.send(*[live.block_map(start, 2**31 - 1, 7) for start in (-1, -(2**31), 2**31 - 1200)])
        vandal.send(live.block(1210, piece(0)))
        assert vandal.ask(-1) == live.numbered(live.BLOCK_MISSING, -1)

    for turn in range(300):
        visitor = wait_until(lambda: (trying := machine.own(LivePlayer(new_channel()))).head and trying)
        visitor.socket.sendall(b"GET /half a request")
        visitor.reset() if turn % 2 else visitor.close()

    source.broadcast(1005, 1220)
    assert_plays(player, 1209, 1218)
    # The sanitizers hold freed memory back, and Wine adds its own.
    if machine.preset == "native":
        assert server.resident_bytes() - before < 8 << 20


@pytest.mark.presets("native")
def test_endless_requests_for_new_hashes_leave_memory_level(machine, server):
    server.start()
    player = machine.own(LivePlayer(new_channel()))
    before = server.resident_bytes()
    for _ in range(40_000):
        # The 501 page shows that the request has been read, so no two share a read.
        player.socket.sendall(b"GET /" + new_channel() + b" OPTIONS \r\n\r\n")
        assert len(player.read(373)) == 373
    assert server.resident_bytes() - before < 1 << 20


def test_the_live_port_has_63_places_and_answers_options(machine, server):
    server.start()
    channel = new_channel()
    players = [machine.own(LivePlayer()) for _ in range(63)]
    assert machine.own(LivePlayer()).read(1) == b""

    players[0].socket.sendall(b"OPTIONS * HTTP/1.1\r\n\r\n")
    head = b"HTTP/1.0 501 Not implemented\r\nContent-Length: 320\r\n\r\n"
    assert players[0].read(len(head)) == head
    assert b"<h1>501 Not implemented</h1>" in players[0].read(320)
    players[0].ask(channel)
    assert players[0].read(84) == STREAM_HEAD

    players[1].reset()
    wait_until(lambda: machine.own(LivePlayer(channel)).head == STREAM_HEAD, "the freed place")


def test_a_live_port_that_is_taken_is_logged_as_taken_and_the_server_goes_on(machine, server):
    with socket.create_server(("", LIVE_PORT)):
        admin = machine.own(AdminClient(server.start().admin_port))
        log = server.log()
        assert "Port 18780 is taken.\r\n" in log and "thread could not be made" not in log
        assert log.index("Port 18780 is taken.") < log.index("There are no live channels on port 18780.")
        assert server.is_running() and admin.downloads() == []


NOT_IMPLEMENTED = 373


def test_connections_that_ask_for_no_channel_give_their_places_up_and_players_play_on(machine, server):
    server.start()
    channel = new_channel()
    player = machine.own(LivePlayer(channel))
    source = machine.own(LivePeer.join(channel)).broadcast(1000, 1210)
    assert_plays(player, 1200, 1205)

    # A row: what a stranger sends, and the bytes of the answer before the server closes.
    table = [(b"", 0), (b"GET /" + channel[:10], 0), (b"OPTIONS * HTTP/1.1\r\n\r\n", NOT_IMPLEMENTED)]
    strangers = [(machine.own(LivePlayer()), *table[number % len(table)]) for number in range(70)]
    for stranger, sent, _ in strangers:
        with contextlib.suppress(ConnectionError):
            stranger.socket.sendall(sent)
    for stranger, sent, answered in strangers:
        assert len(stranger.read(NOT_IMPLEMENTED + 1)) in {0, answered}, sent

    source.broadcast(1005, 1230)
    assert_plays(player, 1206, 1228)
    assert machine.own(LivePlayer(channel)).head == STREAM_HEAD


def test_players_that_never_read_give_their_places_up_and_players_that_read_play_on(machine, server):
    server.start()
    channel = new_channel()
    reader = machine.own(LivePlayer(channel))
    source = machine.own(LivePeer.join(channel)).broadcast(1000, 1600)
    # They read the head and nothing more, so that their sockets fill with the channel's pieces.
    for _ in range(62):
        assert machine.own(LivePlayer(channel, receive_buffer=4096)).head == STREAM_HEAD
    assert machine.own(LivePlayer(channel)).head == b""
    assert_plays(reader, 1200, 1598)

    # The reader, caught up, waits for the channel while the others give their places up.
    newcomer = wait_until(lambda: (trying := machine.own(LivePlayer(channel))).head and trying, "a free place")
    assert newcomer.head == STREAM_HEAD
    source.broadcast(1400, 1650)
    assert_plays(reader, 1599, 1648)


@pytest.mark.parametrize("crowding", ["asks for a channel that nobody feeds", "takes a piece and no more"])
def test_an_address_that_fills_the_port_gives_way_to_others_and_lone_players_play_on(machine, server, crowding):
    server.start(NET_MOD={"PeerType": 2})
    channel, idle = new_channel(), new_channel()
    reader = machine.own(LivePlayer(channel, source="127.0.0.3"))
    # A viewer behind the crowding address, which has read far more than the crowd will.
    neighbour = machine.own(LivePlayer(channel, source="127.0.0.2"))
    source = machine.own(LivePeer.join(channel)).broadcast(1000, 1600)
    assert_plays(reader, 1200, 1598)
    assert_plays(neighbour, 1200, 1598)

    crowd = []
    for _ in range(61):
        if crowding == "asks for a channel that nobody feeds":
            crowd.append(machine.own(LivePlayer(idle, source="127.0.0.2")))
        else:
            crowd.append(machine.own(LivePlayer(channel, receive_buffer=4096, source="127.0.0.2")))
            assert_plays(crowd[-1], 1200, 1200)
    assert [member.head for member in crowd] == [STREAM_HEAD] * 61
    assert machine.own(LivePlayer(channel, source="127.0.0.2")).head == b""

    stranger = machine.own(LivePlayer(channel, source="127.0.0.4"))
    assert stranger.head == STREAM_HEAD
    assert_plays(stranger, 1200, 1202)
    for number in range(1, 61):
        assert machine.own(LivePlayer(idle, source=f"127.0.1.{number}")).head == STREAM_HEAD, number
    for member in crowd:
        assert len(member.read(1 << 22)) < 1 << 22
    # Every address holds one place now, and none gives it up.
    assert machine.own(LivePlayer(channel, source="127.0.2.1")).head == b""

    source.broadcast(1400, 1650)
    assert_plays(reader, 1599, 1648)
    assert_plays(neighbour, 1599, 1648)


def test_a_channel_ends_with_the_next_one_or_with_play_only_and_leaves_tasks_alone(machine, server):
    tracker = machine.own(Tracker())
    server.start(MASTER=tracker.settings())
    admin = machine.own(AdminClient(server.admin_port))
    task = new_channel()
    admin.add_by_hash(task, "D:\\zelkMedia\\movie.mp4")
    assert machine.own(LivePlayer(task)).head == b""

    first, second = new_channel(), new_channel()
    player = machine.own(LivePlayer(first))
    source = machine.own(LivePeer.join(first))

    # A player that changes its channel keeps its connection and gets no second head.
    switcher = machine.own(LivePlayer(first))
    switcher.ask(second)
    assert player.read(1) == b""
    source.wait_closed()
    tracker.wait_for(WITHDRAW, first)
    machine.own(LivePlayer(second))
    source = machine.own(LivePeer.join(second)).broadcast(0, 202)
    assert_plays(switcher, 200, 200)

    admin.set_state(task, PLAY_ONLY)
    assert switcher.read(1) == b""
    assert not tracker.received(WITHDRAW, task)
