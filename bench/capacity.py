"""What many players, many files and many peers cost, and what doing nothing does."""

import contextlib
import os
import selectors
import socket
import sqlite3
import struct
import threading
import time
from pathlib import Path

from kit import player
from kit import tracker as ts
from kit.admin import AdminClient
from kit.network import listening_ports, reset, unread_bytes
from kit.peer import BLOCK, Peer, Torrent, request_frame
from kit.server import LIVE_PORT, PEER_PORT, STARTED_LINE
from rig import KIB, MIB, MOVIE, Row, moment_of, peak_resident_bytes, share_of_core

HTP_LIMIT = 255
# A pace at which the sender runs every millisecond, so that what it spends on a stalled stream shows.
FAST_LIMIT = 16000
PAUSED_PLAYERS = 60
# So many requests from each peer fill the queue of requests that wait for their turn.
QUEUED_PEERS, QUEUED_EACH = 128, 256
# A task's upload limit in the admin's units of 4 KB/s: 200 KB/s, about twelve blocks a second.
SHARED_UP_LIMIT = 50
# The requests that a peer which only wants its blocks keeps open.
MODEST_WINDOW = 8
# Reliable-UDP streams of one address, each of which sends so many full segments, none of them next.
EARLY_STREAMS, EARLY_SEGMENTS, EARLY_BATCH = 300, 1100, 32


def _receive_for(seconds, selector):
    """The rate of each connection."""
    totals = dict.fromkeys(selector.get_map(), 0)
    buffer = bytearray(MIB)
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        for key, _ in selector.select(seconds):
            count = key.fileobj.recv_into(buffer)
            assert count, "the server closed a player's connection"
            totals[key.fd] += count
    return [total / seconds for total in totals.values()]


def players(rig):
    with rig.server() as server, selectors.DefaultSelector() as selector:
        link = rig.publish_movie(server, MAIN={"htpLimit": HTP_LIMIT})
        for number in range(rig.scale.players):
            connection = server.machine.own(player.connect())
            start = link.size // 2 * number // rig.scale.players
            connection.sendall(player.request_text(link.target, f"Range: bytes={start}-"))
            selector.register(connection, selectors.EVENT_READ)
        _receive_for(rig.scale.seconds, selector)

        def measure():
            rates = []
            cpu = share_of_core(server, lambda: rates.extend(_receive_for(rig.scale.long_seconds, selector)))
            return min(rates) / (HTP_LIMIT * KIB), max(rates) / (HTP_LIMIT * KIB), cpu

        slowest, fastest, cpu = rig.medians(measure)
    return [
        Row(
            f"{rig.scale.players} HTTP players at htpLimit {HTP_LIMIT}",
            f"{slowest:.0%} to {fastest:.0%} of the pace, on {cpu:.0%} of a core",
            f"{HTP_LIMIT} KiB/s each",
            "90% to 105%, under 50% of a core",
            slowest >= 0.9 and fastest <= 1.05 and cpu < 0.5,
        )
    ]


def _paused_player(target, start):
    """A player with a small receive buffer, which is soon full, that asks and then reads nothing."""
    connection = player.connect(receive_buffer=4096)
    connection.sendall(player.request_text(target, f"Range: bytes={start}-"))
    return connection


def _rate_alone(connection, seconds):
    buffer = bytearray(MIB)
    total, end = 0, time.monotonic() + seconds
    while time.monotonic() < end:
        count = connection.recv_into(buffer)
        assert count, "the server closed a paused player's connection"
        total += count
    return total / seconds


def paused_players(rig):
    """The players stop reading together. Then a few of them, one after another, read again on their own."""
    with rig.server() as server:
        link = rig.publish_movie(server, MAIN={"htpLimit": FAST_LIMIT})

        def measure():
            with contextlib.ExitStack() as stack:
                connections = [
                    stack.enter_context(_paused_player(link.target, link.size // 2 * number // PAUSED_PLAYERS))
                    for number in range(PAUSED_PLAYERS)
                ]
                # A few runs of the sender fill their sockets. A stalled stream ends after 50 s, so every
                # measurement has players of its own.
                time.sleep(rig.scale.seconds)
                cpu = share_of_core(server, lambda: time.sleep(rig.scale.long_seconds))
                rates = [_rate_alone(connection, rig.scale.seconds) for connection in connections[::15]]
            return cpu, min(rates) / (FAST_LIMIT * KIB), max(rates) / (FAST_LIMIT * KIB)

        cpu, slowest, fastest = rig.medians(measure)
    return [
        Row(
            f"{PAUSED_PLAYERS} HTTP players at htpLimit {FAST_LIMIT} that stop reading",
            f"{cpu:.1%} of a core; once reading again {slowest:.0%} to {fastest:.0%} of the pace",
            f"{FAST_LIMIT} KiB/s each",
            "under 10% of a core; 90%",
            cpu < 0.1 and slowest >= 0.9,
        )
    ]


def _store_published_files(server, count):
    """Leaves behind what publishing would, which takes a second a file. A start does not read the content,
    so the files are holes and the piece hashes noise. Gives the size of a metafile."""
    size, piece_length = 256 * MIB, 256 * KIB
    server.start().stop()
    server.machine.file("D:\\media").mkdir()
    with contextlib.closing(sqlite3.connect(server.folder / "fileList.dat")) as database, database:
        for number in range(count):
            name = f"{number:05}.mp4"
            with open(server.machine.file(f"D:\\media\\{name}"), "wb") as file:
                file.truncate(size)
            torrent = Torrent.of_hashes(os.urandom(20 * size // piece_length), size, name, piece_length)
            (server.folder / "down_seeds" / f"D__media_{name}.torrent").write_bytes(torrent.metainfo)
            row = torrent.hash.hex().upper(), f"D:\\media\\{name}"
            database.execute("insert into fileObj values(?, 0, 0, 0, 0, 1, 3, 0, '', ?, '')", row)
    return len(torrent.metainfo)


def _restart(server, count):
    """(seconds, resident bytes)"""
    starts = server.log().count(STARTED_LINE)
    start = time.monotonic()
    server.launch()
    seconds = moment_of(lambda: server.log().count(STARTED_LINE) > starts, "the start") - start
    resident = server.resident_bytes()
    with server.machine.network.entered(), AdminClient(server.admin_port) as admin:
        assert admin.status().tasks == count
    server.stop()
    return seconds, resident


def restart(rig):
    few, many = rig.scale.tasks // 10, rig.scale.tasks
    with rig.server() as small, rig.server() as large:
        _store_published_files(small, few)
        metafile_size = _store_published_files(large, many)
        short, less, long, more = rig.medians(lambda: _restart(small, few) + _restart(large, many))
    each = (more - less) / (many - few) - metafile_size
    return [
        Row(
            f"restart with {many:,} published files",
            f"{long:.2f} s, {long / short:.1f} times as long; {each / KIB:.1f} KiB a task beyond its metafile",
            f"{short:.2f} s with {few:,}",
            "12 times; 20 KiB",
            long <= 12 * short and each <= 20 * KIB,
        )
    ]


def _serve_crowd(rig):
    """(peers that got the right bytes, growth of the server's memory at its peak). All ask at once, for
    two blocks each as a player does."""
    with rig.server() as server:
        # The pool's pages cannot be told from the others, so it is kept small and counted in.
        link = rig.publish_movie(server, MemPool={"memPoolBlockNum": 4})
        before = server.resident_bytes()
        peers = [server.machine.own(Peer.join(link.hash)) for _ in range(rig.scale.peers)]
        torrent = Torrent.parse(peers[0].fetch_metainfo())
        blocks = torrent.blocks()
        for number, peer in enumerate(peers):
            peer.send(*(request_frame(*block) for block in blocks[2 * number : 2 * number + 2]))

        with open(server.machine.file(MOVIE), "rb") as file:

            def is_right(index, begin, data):
                return data == os.pread(file.fileno(), BLOCK, index * torrent.piece_length + begin)

            served = sum(is_right(*peer.read_answer()) and is_right(*peer.read_answer()) for peer in peers)
        return served, peak_resident_bytes(server) - before


def crowd(rig):
    count = rig.scale.peers
    served, growth = rig.medians(lambda: _serve_crowd(rig))
    measured = f"{served:,.0f} served, in {growth / count / KIB:.1f} KiB each"
    met = served == count and growth <= count * 100 * KIB
    return [Row(f"{count:,} connected peers", measured, "", "all; 100 KiB", met)]


def _share_while_waiting(server, link, peers):
    """The share of a core that the server takes while every peer's requests wait, before the first expire."""
    connections = [server.machine.own(Peer.join(link.hash)) for _ in range(peers)]
    for connection in connections:
        connection.send(*[request_frame(0, 0, BLOCK)] * QUEUED_EACH)
    # Their requests are in before the rest of the three seconds that a request may wait is measured.
    time.sleep(0.5)
    cpu = share_of_core(server, lambda: time.sleep(2))
    for connection in connections:
        connection.close()
    return cpu


def waiting(rig):
    """Requests that wait under a task's upload limit of 4 KiB/s cost the server little more than a few."""
    with rig.server() as server:
        link = rig.publish_movie(server)
        with AdminClient(server.admin_port) as admin:
            admin.set_task_limits(task_id=admin.task(link.hash).id, up=1)
        few, many = rig.medians(
            lambda: (_share_while_waiting(server, link, 1), _share_while_waiting(server, link, QUEUED_PEERS))
        )
    count = QUEUED_PEERS * QUEUED_EACH
    return [
        Row(
            f"{count:,} peer requests waiting under a task's limit",
            f"{many:.1%} of a core",
            f"{few:.1%} with {QUEUED_EACH}",
            "under 10% of a core",
            many < 0.1,
        )
    ]


def _blocks_within(peer, seconds, window):
    """The blocks that a peer which keeps `window` requests open is sent within so many seconds."""
    peer.send(*[request_frame(0, 0, BLOCK)] * window)
    received, end = 0, time.monotonic() + seconds
    while True:
        *_, data = peer.read_answer()
        if time.monotonic() > end:
            return received
        received += data is not None
        peer.send(request_frame(0, 0, BLOCK))


@contextlib.contextmanager
def _hog(link, length=BLOCK):
    """A connection from an address of its own that keeps as many requests waiting as the server takes
    of one, each for `length` bytes, and asks again for each answer, piece or refusal. Yields once its
    first answer has come. Requests of one address are served in the order in which they came, so
    beside a hog of the same address a peer would have nothing."""
    peer = Peer.join(link.hash, source="127.0.0.2")
    answered, leaving = threading.Event(), threading.Event()

    def ask_again():
        with contextlib.suppress(OSError, ConnectionError):
            while not leaving.is_set():
                peer.read_answer()
                answered.set()
                peer.send(request_frame(0, 0, length))

    peer.send(*[request_frame(0, 0, length)] * QUEUED_EACH)
    asking = threading.Thread(target=ask_again)
    asking.start()
    try:
        assert answered.wait(10), "the hog was never answered"
        yield
    finally:
        leaving.set()
        reset(peer.socket)
        asking.join()


# The hog's requests: whole blocks, and a byte each, which costs a turn as much and sends next to nothing.
HOG_LENGTHS = {"": BLOCK, " of a byte each": 1}


def _modest_share(server, link, seconds):
    """(blocks alone, then blocks beside the hog for each of HOG_LENGTHS) of a modest peer of the task,
    each over `seconds`."""
    with server.machine.own(Peer.join(link.hash)) as alone:
        blocks = [_blocks_within(alone, seconds, MODEST_WINDOW)]
    for length in HOG_LENGTHS.values():
        with _hog(link, length), server.machine.own(Peer.join(link.hash)) as beside:
            blocks.append(_blocks_within(beside, seconds, MODEST_WINDOW))
    return blocks


def turns(rig):
    """Within a task, one connection that keeps its requests waiting leaves another its share of the limit,
    whether it asks for whole blocks or for a byte at a time."""
    with rig.server() as server:
        link = rig.publish_movie(server)
        with AdminClient(server.admin_port) as admin:
            admin.set_task_limits(task_id=admin.task(link.hash).id, up=SHARED_UP_LIMIT)
        seconds = rig.scale.long_seconds
        alone, *besides = rig.medians(lambda: _modest_share(server, link, seconds))
    rows = []
    for kind, beside in zip(HOG_LENGTHS, besides):
        share = beside / alone if alone else 0
        rows.append(
            Row(
                f"a peer of a task at upLimit {SHARED_UP_LIMIT * 4} beside one connection with {QUEUED_EACH} "
                f"requests{kind} waiting",
                f"{share:.0%} of its blocks alone ({beside:.0f} in {seconds:g} s)",
                f"{alone:.0f} blocks alone",
                "at least 50%",
                share >= 0.5,
            )
        )
    return rows


def idle(rig):
    with rig.server() as server:
        (server.folder / "main.ini").unlink()
        server.launch()
        moment_of(lambda: LIVE_PORT in listening_ports(), "the start")
        cpu, resident = rig.medians(
            lambda: (share_of_core(server, lambda: time.sleep(rig.scale.long_seconds)), server.resident_bytes())
        )
    measured = f"{cpu:.1%} of a core, {resident / MIB:.1f} MiB resident"
    return [Row("idle, default settings", measured, "", "3%; 32 MiB", cpu <= 0.03 and resident <= 32 * MIB)]


@contextlib.contextmanager
def _strangers(count, sending=b""):
    """Connections to the peer port from this host, each of which sends `sending` and nothing that a peer
    would. The server may close them meanwhile."""
    with contextlib.ExitStack() as leaving:
        for _ in range(count):
            connection = socket.create_connection(("127.0.0.1", PEER_PORT))
            leaving.callback(reset, connection)
            with contextlib.suppress(ConnectionError):
                connection.sendall(sending)
        yield


def _first_service(link):
    """Seconds until a peer that tries again at once whenever it is refused is given the metafile."""
    start = time.monotonic()
    while time.monotonic() - start < 600:
        with contextlib.suppress(ConnectionError, TimeoutError, OSError):
            with Peer.join(link.hash) as peer:
                peer.fetch_metainfo()
                return time.monotonic() - start
        time.sleep(0.05)
    return float("inf")


def _flooded(rig, count, sending):
    """(seconds until a new peer is served after `count` strangers, growth of the resident size)"""
    with rig.server() as server:
        link = rig.publish_movie(server)
        before = server.resident_bytes()
        with _strangers(count, sending):
            moment_of(lambda: unread_bytes(PEER_PORT) == 0, "the strangers' bytes to be read", 0.05)
            growth = server.resident_bytes() - before
            seconds = _first_service(link)
        return seconds, growth


def strangers(rig):
    silent, noisy = rig.scale.strangers, rig.scale.strangers * 2 // 9
    waited, _ = rig.medians(lambda: _flooded(rig, silent, b""))
    _, growth = rig.medians(lambda: _flooded(rig, noisy, b"x" * 262_000))
    return [
        Row(
            f"{silent:,} connections to port 5200 that send nothing",
            f"a new peer served after {waited:.2f} s",
            "",
            "within 25 s",
            waited <= 25,
        ),
        Row(
            f"{noisy:,} connections to port 5200 that send 262,000 bytes each and no opening",
            f"{growth / MIB:.0f} MiB more resident",
            "",
            "under 150 MiB",
            growth < 150 * MIB,
        ),
    ]


def _udp_unread(ports):
    """What the local UDP sockets that are connected to these ports have received and not read yet."""
    rows = [line.split() for line in Path("/proc/thread-self/net/udp").read_text().splitlines()[1:]]
    return sum(int(row[4].split(":")[1], 16) for row in rows if int(row[2].split(":")[1], 16) in ports)


def _tudp(kind, sequence, acknowledgement, payload=b""):
    return struct.pack(">I", 13 + len(payload)) + struct.pack("<IIB", sequence, acknowledgement, kind) + payload


def _hold_early_segments(rig):
    """Growth of the resident size while streams that the server opened send only early segments."""
    with rig.server() as server, contextlib.ExitStack() as leaving:
        tracker = server.machine.own(ts.Tracker())
        link = rig.publish_movie(server, MASTER=tracker.settings(), NET_MOD={"tcp_udp": 1})
        tracker.wait_for(ts.HOST_INFO)
        before = server.resident_bytes()
        streams = []
        for _ in range(EARLY_STREAMS):
            stream = leaving.enter_context(socket.socket(type=socket.SOCK_DGRAM))
            stream.bind(("127.0.0.1", 0))
            stream.settimeout(30)
            tracker.send(ts.connect_peer(link.hash, stream.getsockname(), nat_type=1))
            streams.append(stream)
        ports = {stream.getsockname()[1] for stream in streams}
        for stream in streams:
            _, server_end = stream.recvfrom(2048)
            stream.connect(server_end)
            stream.send(_tudp(3, 0, 1))
        # In batches that the server's receive buffers hold, and within the minute after which the
        # server gives up a stream that has not moved on.
        payload = os.urandom(1024)
        for first in range(1, EARLY_SEGMENTS + 1, EARLY_BATCH):
            for stream in streams:
                for segment in range(first, min(first + EARLY_BATCH, EARLY_SEGMENTS + 1)):
                    stream.send(_tudp(4, 1 + segment * 1024, 1, payload))
            moment_of(lambda: _udp_unread(ports) == 0, "the segments to be taken", 0.001)
        return (server.resident_bytes() - before,)


def early_segments(rig):
    (growth,) = rig.medians(lambda: _hold_early_segments(rig))
    return [
        Row(
            f"{EARLY_STREAMS} reliable-UDP streams of one address that send {EARLY_SEGMENTS:,} early segments each",
            f"{growth / MIB:.0f} MiB more resident",
            "",
            "under 100 MiB",
            growth < 100 * MIB,
        )
    ]
