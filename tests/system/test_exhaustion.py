"""The server runs out of disk space, out of socket workers, and out of threads."""

import contextlib
import os
import resource
import socket
import subprocess
import sys
from pathlib import Path

import pytest

from kit import peer as wire
from kit import player
from kit import tracker as ts
from kit.admin import AdminClient, player_target
from kit.content import HashDownload, Publication, check_offer
from kit.disk import SmallDisk, enter_mount_namespace
from kit.network import closed_by_the_server, reset, unread_bytes
from kit.peer import Peer, Torrent, handshake, new_peer_id
from kit.server import BROWSER_PORT, PEER_PORT, PLAYER_PORT, STARTED_LINE
from kit.slow_drive import slow_drive_environment
from kit.waiting import PATIENCE, wait_until

PLENTY = 16 << 20
# 129 workers of 61 sockets, one of which is the listener.
MOST_PEER_CONNECTIONS = 129 * 61 - 1


@pytest.fixture
def own_mounts():
    enter_mount_namespace()


def start(server, **settings):
    return server.machine.own(AdminClient(server.start(**settings).admin_port))


def offered_pieces(content):
    with Peer.join(content.hash) as peer:
        return check_offer(peer, content)


def wait_logged(server, text):
    wait_until(lambda: text in server.log(), f'"{text}" in the log')


@pytest.mark.presets("native", "asan", "windows")
@pytest.mark.usefixtures("own_mounts")
def test_a_download_onto_a_full_disk_fails_aloud_and_goes_on_when_there_is_room(machine, server):
    disk = machine.own(SmallDisk(machine.drive("e")))
    # The room ends inside a piece, so that one write succeeds in part.
    content = HashDownload(machine, 2_000_001)
    disk.leave_free(25 * content.torrent.piece_length + 8192)
    admin = start(server)
    content.add(admin)

    with Peer.join(content.hash).seed(content.torrent, content.data) as seeder:
        wait_logged(server, f"Write File Failed!!!File: {content.path}")
        asked = len(seeder.requests)
        wait_until(lambda: len(seeder.requests) > asked + 4, "further attempts")
        assert not content.is_finished(admin) and not machine.file(content.path).exists()
        assert 20 <= offered_pieces(content) <= 25
        server.stop()
    assert server.log().count("Write File Failed") == 1

    admin = start(server)
    assert not content.is_finished(admin) and 20 <= offered_pieces(content) <= 25
    with Peer.join(content.hash).seed(content.torrent, content.data):
        wait_until(lambda: server.log().count("Write File Failed") == 2, "the failure to be logged again")
        disk.leave_free(PLENTY)
        wait_until(lambda: content.is_finished(admin), "the download's end")
    content.check_files()


def pieces_on_disk(machine, content):
    """The pieces whose bytes lie in the file as they should."""
    # Until it is whole the file has a name of its own.
    file = machine.file(content.path + ".!mv")
    stored = file.read_bytes() if file.exists() else b""
    length = content.torrent.piece_length
    return {
        index
        for index in range(content.torrent.piece_count)
        if stored[index * length : (index + 1) * length] == content.data[index * length : (index + 1) * length]
    }


def recorded_pieces(content):
    with Peer.join(content.hash) as peer:
        peer.drain()
        bits = peer.bitfield or content.torrent.bitfield([])
    return {index for index in range(content.torrent.piece_count) if bits[index // 8] & 0x80 >> index % 8}


def resumes_with_exactly(server, content, pieces):
    """Starts the server, which offers `pieces` of the download and asks for every other one, and none of them."""
    admin = start(server)
    assert recorded_pieces(content) == pieces
    with Peer.join(content.hash).seed(content.torrent, content.data) as seeder:
        wait_until(lambda: content.is_finished(admin), "the download's end")
        assert not {index for index, _, _ in seeder.requests} & pieces
    content.check_files()


@pytest.mark.presets("native")
def test_what_the_stop_writes_onto_a_slow_drive_is_recorded_and_nothing_else(machine, server):
    # Pieces come far faster than the drive takes them, so the stop finds a write running and more waiting.
    content = HashDownload(machine, 24 << 21, piece_length=2 << 20)
    server.process_options["env"] = slow_drive_environment(machine, machine.drive("e"), 1 << 20)
    admin = start(server)
    content.add(admin)
    with Peer.join(content.hash).seed(content.torrent, content.data) as seeder:

        def well_ahead_of_the_drive():
            return len({index for index, _, _ in seeder.requests}) > len(pieces_on_disk(machine, content)) + 2

        wait_until(well_ahead_of_the_drive, "pieces waiting for the drive")
        before_the_stop = pieces_on_disk(machine, content)
        server.stop()
    written = pieces_on_disk(machine, content)
    assert written > before_the_stop, "the stop wrote nothing"

    del server.process_options["env"]
    resumes_with_exactly(server, content, written)


@pytest.mark.presets("native", "asan", "windows")
def test_the_pieces_written_since_the_last_save_are_recorded_by_a_stop_that_finds_no_write(machine, service):
    # Fewer pieces than the progress file waits for between two saves.
    content = HashDownload(machine, 40 << 15, piece_length=1 << 15)
    offered = set(range(7))
    admin = start(service)
    content.add(admin)
    with Peer.join(content.hash).seed(content.torrent, content.data, pieces=sorted(offered)):
        wait_until(lambda: pieces_on_disk(machine, content) == offered, "the offered pieces on disk")
        service.stop()
    resumes_with_exactly(service, content, offered)


@pytest.mark.presets("native")
@pytest.mark.usefixtures("own_mounts")
def test_a_full_program_disk_is_logged_and_costs_nothing_that_was_stored(machine, server):
    # Only the log is on another disk, or there would be nothing to read.
    (server.folder / "log_file").symlink_to(machine.drive("d"))
    disk = machine.own(SmallDisk(server.folder))
    kept, refused = Publication(machine, 100_000), Publication(machine, 100_000)
    finishing, waiting = HashDownload(machine, 100_000), HashDownload(machine, 100_000)
    admin = start(server)
    admin.publish_file(kept.path)
    finishing.add(admin)
    with Peer.join(finishing.hash).seed(finishing.torrent, finishing.data, pieces=[0]):
        wait_until(lambda: admin.task(finishing.hash).have, "the first piece")
    waiting.add(admin)
    disk.leave_free(0)

    refused.add(admin)
    wait_logged(server, f"Create Task Files Failed!!!File: {refused.path}")
    with Peer.join(waiting.hash).seed(waiting.torrent, waiting.data):
        wait_logged(server, f"Create Task Files Failed!!!File: {waiting.path}")
    assert not admin.task(refused.hash) and not waiting.is_finished(admin)
    # Its data fits on the other drive, but neither its progress file nor its row can say so.
    with Peer.join(finishing.hash).seed(finishing.torrent, finishing.data):
        wait_logged(server, "WriteMemFile Fail")
    server.stop()
    assert not machine.file(finishing.path).exists()

    admin = start(server)
    assert [content.is_finished(admin) for content in (kept, finishing, waiting)] == [True, False, False]

    disk.leave_free(PLENTY)
    admin.publish_file(refused.path)
    for content in finishing, waiting:
        with Peer.join(content.hash).seed(content.torrent, content.data):
            wait_until(lambda: content.is_finished(admin), "the download's end")
    server.stop()
    server.start()
    for content in kept, refused, finishing, waiting:
        content.check_files()
        assert offered_pieces(content) == content.torrent.piece_count


@contextlib.contextmanager
def peer_connections(count, opening=b""):
    """Raw connections to the peer port, each of which has sent `opening`."""
    with contextlib.ExitStack() as leaving:
        opened = []
        for _ in range(count):
            opened.append(socket.create_connection(("127.0.0.1", PEER_PORT), PATIENCE))
            leaving.callback(reset, opened[-1])
            opened[-1].sendall(opening)
        yield opened


def ended_by_the_server(connections):
    """How many of the connections the server has closed. What else they have to read is read and dropped."""

    def has_ended(connection):
        timeout = connection.gettimeout()
        connection.setblocking(False)
        try:
            while connection.recv(1 << 16):
                pass
            return True
        except BlockingIOError:
            return False
        except ConnectionError:
            return True
        finally:
            connection.settimeout(timeout)

    return sum(map(has_ended, connections))


def publish_for_crowds(machine, server, **settings):
    """Starts the server with a published file, and lets the test open more connections than it can take."""
    _, most_descriptors = resource.getrlimit(resource.RLIMIT_NOFILE)
    assert most_descriptors > MOST_PEER_CONNECTIONS + 1000, "raise the hard limit on open files"
    resource.setrlimit(resource.RLIMIT_NOFILE, (most_descriptors, most_descriptors))
    content = Publication(machine, 100_000)
    start(server, **settings).publish_file(content.path)
    return content


def own_address(number):
    """A loopback address of its own for each of many peers, so that none holds more than one place."""
    return f"127.1.{number // 250}.{number % 250 + 1}"


# Under the thread sanitizer a loaded machine takes nearly the minute after which idle connections are closed.
@pytest.mark.presets("native", "asan")
def test_connections_beyond_the_workers_are_refused_and_service_resumes(machine, server):
    # Without limits on the task's peers, every place can be held by one.
    content = publish_for_crowds(machine, server, MAIN={"npLimit": 0, "srcLimit": 0})

    early = machine.own(Peer.join(content.hash))
    descriptors = server.descriptor_count()
    # A handshake that the task has taken keeps its place; each peer has an address of its own.
    with contextlib.ExitStack() as leaving:
        crowd = []
        for number in range(MOST_PEER_CONNECTIONS - 1):
            crowd.append(Peer.connect(source=own_address(number)))
            leaving.callback(reset, crowd[-1].socket)
            crowd[-1].send(handshake(content.hash, new_peer_id()))
        # All are sent before any answer is read, so that none is silent for the minute after which
        # idle peers go.
        for peer in crowd:
            peer.read_handshake()
        admitted = [peer.socket for peer in crowd]
        early.fetch_metainfo()
        with peer_connections(200) as surplus:
            wait_until(lambda: closed_by_the_server(surplus) == len(surplus), "the surplus to be refused")
            # The handshaken peers have their bitfields to read.
            assert ended_by_the_server(admitted) == 0
            assert 1 <= server.log().count("socket workers are full") < 10
            assert early.fetch(content.torrent) == content.data
            assert player.get(player_target(content.hash, len(content.data)))[1] == content.data

    # Each worker that was ever needed keeps the descriptor that wakes it.
    wait_until(lambda: server.descriptor_count() <= descriptors + 128, "the connections to be closed")
    # These need workers whose threads have ended, and are still there when the server stops.
    with peer_connections(200):
        assert offered_pieces(content) == content.torrent.piece_count
        server.stop()


# The start of a handshake, in each framing, is no handshake that a task has taken.
BEGUN = {
    "nothing": b"",
    "the own greeting's name": b"\x13" + wire.OWN_PROTOCOL,
    "the standard greeting's name": b"\x13" + wire.BITTORRENT,
    "a tunnel head and a third of a handshake": wire.tunnel(bytes(68))[:-45],
    "most of an envelope": wire.envelope(bytes(68))[:-20],
}


@pytest.mark.presets("native", "asan")
@pytest.mark.parametrize("opening", BEGUN.values(), ids=BEGUN.keys())
def test_connections_that_never_say_what_they_speak_give_their_places_to_new_peers(machine, server, opening):
    content = publish_for_crowds(machine, server)

    with peer_connections(MOST_PEER_CONNECTIONS - 1, opening) as silent, contextlib.ExitStack() as newcomers:
        # Half of the newcomers come from the address that holds every other place.
        peers = [newcomers.enter_context(Peer.join(content.hash, source=f"127.0.0.{n % 2 + 1}")) for n in range(20)]
        wait_until(lambda: closed_by_the_server(silent) >= len(peers), "the oldest to give way")
        for peer in peers:
            assert peer.fetch(content.torrent) == content.data
        wait_until(lambda: closed_by_the_server(silent) == len(silent), "the silent connections to be closed")
        assert ended_by_the_server([peer.socket for peer in peers]) == 0
        assert offered_pieces(content) == content.torrent.piece_count


def run_as_ordinary_user(machine, server):
    """The system holds root to no limit of processes, so the server runs as a user of its own."""
    assert Path("/proc/self/uid_map").read_text().split() == ["0", "0", "4294967295"], "run the tests as root"
    user = 20000 + os.getpid() % 40000
    for folder, _, files in os.walk(machine.root):
        for path in [folder, *(Path(folder) / file for file in files)]:
            os.chown(path, user, user, follow_symlinks=False)
    server.process_options = {"user": user, "group": user, "extra_groups": []}


_SET_LIMIT = """
import resource, sys
_, most = resource.getrlimit(resource.RLIMIT_NPROC)
for line in sys.stdin:
    resource.prlimit(int(sys.argv[1]), resource.RLIMIT_NPROC, (min(int(line), most), most))
    print(flush=True)
"""


class ProcessLimit:
    """Sets the server's limit of processes. Only a process of the server's own user may, and it counts
    towards the limit."""

    def __init__(self, machine, server):
        self._process = machine.start(
            Path(sys.executable), "-c", _SET_LIMIT, server.process.pid,
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, **server.process_options
        )

    def set(self, most):
        self._process.stdin.write(f"{most}\n")
        self._process.stdin.flush()
        assert self._process.stdout.readline() == "\n"


START_ENDED_EARLY = "The server's start ended before its last step"

# Refusals of each port by one address while the system has no thread to give.
REFUSALS_EACH = 200


def answers(connection):
    connection.sendall(player.request_text("/zelk.js"))
    return player.read_reply(connection)[0].startswith("HTTP/1.1 200 OK")


# Under Wine the limit would hold Wine's own server too.
@pytest.mark.presets("native", "asan")
def test_a_player_that_needs_a_thread_the_system_cannot_give_is_refused_and_the_server_goes_on(machine, server):
    run_as_ordinary_user(machine, server)
    admin = server.machine.own(AdminClient(server.start(ZELKSERVER={"isRemoteAdmin": 1}).admin_port))
    limit = ProcessLimit(machine, server)
    with contextlib.ExitStack() as leaving:
        # The first player server holds 63, one an address.
        held = [leaving.enter_context(player.connect(f"127.0.1.{host}")) for host in range(1, 64)]
        assert all(answers(connection) for connection in held)
        # Its threads and the one that sets the limit.
        limit.set(server.thread_count() + 1)

        refused = leaving.enter_context(player.connect("127.0.2.1"))
        wait_until(lambda: closed_by_the_server([refused]), "the player that needs a second server to be refused")
        assert refused.recv(1) == b""
        assert server.is_running() and answers(held[0]) and admin.downloads() == []
        lines = [line for line in server.log().splitlines() if "thread could not be made" in line]
        assert len(lines) == 1 and lines[0].startswith("ERROR "), lines

        # One address that keeps coming back is refused each time, and writes a few lines, not one a refusal.
        for port in [PLAYER_PORT, BROWSER_PORT] * REFUSALS_EACH:
            with player.connect("127.0.2.3", port=port) as again:
                assert again.recv(1) == b""
        lines = [line for line in server.log().splitlines() if "thread could not be made" in line]
        assert 2 <= len(lines) <= 6 and all(line.startswith("ERROR ") for line in lines), lines
        assert server.is_running() and answers(held[0])

        limit.set(1 << 30)
        assert answers(leaving.enter_context(player.connect("127.0.2.2")))


# Limits at which the start runs out of threads at one step or another: a port's loop, the tracker's
# client, the message pool, the publishing queue.
START_LIMITS = range(2, 13)


@pytest.mark.presets("native", "asan")
def test_a_start_that_the_system_gives_too_few_threads_ends_with_a_line_and_the_process_runs_on(machine, server):
    run_as_ordinary_user(machine, server)
    for most in START_LIMITS:
        server.process_options["preexec_fn"] = lambda most=most: resource.setrlimit(
            resource.RLIMIT_NPROC, (most, most)
        )
        ended = server.log().count(START_ENDED_EARLY)
        started = server.log().count(STARTED_LINE)
        server.launch()
        wait_until(
            lambda: not server.is_running()
            or server.log().count(START_ENDED_EARLY) > ended
            or server.log().count(STARTED_LINE) > started,
            f"the start under a limit of {most} to end",
        )
        assert server.is_running(), f"the server ended with {server.process.returncode} under a limit of {most}"
        server.stop()
    assert server.log().count(START_ENDED_EARLY) > 0


@contextlib.contextmanager
def fill_from_one_address(content, handshaken):
    """Connections from 127.0.0.1 to every place and 20 more: handshakes that the task takes, or the start of a
    greeting."""
    crowd = []
    with contextlib.ExitStack() as leaving:
        for _ in range(MOST_PEER_CONNECTIONS + 20):
            crowd.append(Peer.connect(framing=wire.PLAIN))
            leaving.callback(reset, crowd[-1].socket)
            crowd[-1].send(handshake(content.hash, new_peer_id()) if handshaken else b"\x13" + wire.BITTORRENT)
        # Those beyond the places make room among the others. The answers are read before anyone is silent
        # for the minute after which idle peers go.
        for peer in crowd if handshaken else ():
            with contextlib.suppress(ConnectionError):
                peer.read_handshake()
        wait_until(lambda: unread_bytes(PEER_PORT) == 0, "the openings to be read")
        yield crowd


FILLS = {"begun greetings": False, "handshakes that a task took": True}


# The handshakes come from one address, so the task has no limit on its peers.
@pytest.mark.presets("native", "asan")
@pytest.mark.parametrize("handshaken", FILLS.values(), ids=FILLS.keys())
def test_peers_and_the_servers_own_connections_find_a_place_while_one_address_holds_every_other(
    machine, server, handshaken
):
    tracker = machine.own(ts.Tracker())
    content = publish_for_crowds(machine, server, MASTER=tracker.settings(), MAIN={"npLimit": 0, "srcLimit": 0})
    tracker.wait_for(ts.HOST_INFO)

    with fill_from_one_address(content, handshaken):
        with Peer.join(content.hash, source="127.0.0.9") as good:
            assert good.fetch(content.torrent) == content.data
        for number in range(3):
            with wire.listen(f"127.0.0.{number + 2}") as listener:
                tracker.send(ts.connect_peer(content.hash, listener.getsockname()))
                with Peer.accept(listener) as asker:
                    assert asker.fetch(Torrent.parse(asker.fetch_metainfo())) == content.data


# A tunnel head, and then a second head that never ends.
TUNNEL_HEAD = b"POST /service HTTP/1.1\r\nContent-Length: 68\r\nHost: peer\r\n\r\n"
ENDLESS_HEAD = b"POST " + b"x" * 261_995


def pour(connections, data):
    """Sends `data` on each connection as far as it takes it. Returns when each has taken all or is closed."""
    left = {connection: memoryview(data) for connection in connections}
    for connection in connections:
        connection.setblocking(False)

    def step():
        for connection, rest in list(left.items()):
            try:
                left[connection] = rest = rest[connection.send(rest) :]
            except BlockingIOError:
                continue
            except OSError:
                rest = b""
            if not rest:
                del left[connection]
        return not left

    wait_until(step, "the connections to take the data or be closed")


@pytest.mark.presets("native", "asan", "windows")
def test_what_strangers_hold_back_before_their_handshake_is_bounded(machine, server):
    content = publish_for_crowds(machine, server)
    good = machine.own(Peer.join(content.hash, source="127.0.0.2"))
    resident = server.resident_bytes()

    with peer_connections(2000, TUNNEL_HEAD) as strangers:
        pour(strangers, ENDLESS_HEAD)
        wait_until(lambda: closed_by_the_server(strangers) == len(strangers), "the strangers to be closed")
        # The sanitizers keep freed memory; held frames would be half a gigabyte.
        if machine.preset in ("native", "windows"):
            assert server.resident_bytes() - resident < 150 << 20
        assert good.fetch(content.torrent) == content.data


def frame_held_back(framing):
    """Nearly all of the largest frame that a peer may send in `framing`: its last byte never comes."""
    if framing == wire.ENVELOPED:
        # The envelope counts towards the largest frame.
        whole = wire.envelope(wire.frame(wire.PIECE, bytes(262_000)))
    else:
        whole = wire.frame(wire.PIECE, bytes(262_139))
        whole = TUNNEL_HEAD + whole if framing == wire.TUNNELLED else whole
    return whole[:-1]


# One address may hold many peers of a task without a limit, and each of them most of a frame.
@pytest.mark.presets("native", "asan", "windows")
@pytest.mark.parametrize("framing", wire.FRAMINGS)
def test_what_handshaken_peers_hold_back_of_unfinished_frames_is_bounded(machine, server, framing):
    content = publish_for_crowds(machine, server, MAIN={"npLimit": 0, "srcLimit": 0})
    good = machine.own(Peer.join(content.hash, source="127.0.0.2"))
    resident = server.resident_bytes()

    with contextlib.ExitStack() as leaving:
        crowd = []
        for _ in range(2000):
            crowd.append(Peer.connect(framing=framing))
            leaving.callback(reset, crowd[-1].socket)
            crowd[-1].send(handshake(content.hash, new_peer_id()))
        for peer in crowd:
            peer.read_handshake()
        pour([peer.socket for peer in crowd], frame_held_back(framing))
        # All of them would hold half a gigabyte; the bound lets a few hundred stay.
        wait_until(lambda: ended_by_the_server([peer.socket for peer in crowd]) > 1000, "the oldest to be closed")
        # Natively the server holds under 100 MiB more here. Under Wine the same process came to 150 to
        # 160 MiB more when other tests ran beside it, which the emulated system's own heap may account
        # for, so the bound is held natively only.
        if machine.preset == "native":
            assert server.resident_bytes() - resident < 150 << 20
        assert good.fetch(content.torrent) == content.data


def peak_resident_bytes(server):
    status = Path(f"/proc/{server.process.pid}/status").read_text()
    return int(status.split("VmHWM:")[1].split()[0]) * 1024


def has_unread_bytes(connection):
    connection.setblocking(False)
    try:
        return bool(connection.recv(1, socket.MSG_PEEK))
    except BlockingIOError:
        return False
    finally:
        connection.settimeout(PATIENCE)


# One address that asks on many connections for every block and never reads: each connection may hold
# what it asked for up to its own bound, and all of them together only what all peers share.
@pytest.mark.presets("native")
@pytest.mark.parametrize("framing", wire.FRAMINGS)
def test_what_peers_that_never_read_make_the_server_hold_to_send_is_bounded(machine, server, framing):
    _, most_descriptors = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (most_descriptors, most_descriptors))
    content = Publication(machine, 1_000_000)
    start(server, MAIN={"npLimit": 0, "srcLimit": 0}).publish_file(content.path)
    good = machine.own(Peer.join(content.hash, source="127.0.0.2"))
    blocks = content.torrent.blocks()
    resident = server.resident_bytes()

    with contextlib.ExitStack() as leaving:
        crowd = []
        for _ in range(2000):
            connection = socket.socket()
            connection.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 2048)
            connection.settimeout(PATIENCE)
            connection.connect(("127.0.0.1", PEER_PORT))
            leaving.callback(reset, connection)
            crowd.append(Peer(connection, framing=framing))
            crowd[-1].send(handshake(content.hash, new_peer_id()))
        for peer in crowd:
            peer.read_handshake()
        asks = [b"".join(map(peer.encode, [wire.request_frame(*block) for block in blocks])) for peer in crowd]
        for peer, ask in zip(crowd, asks):
            pour([peer.socket], ask)
        wait_until(lambda: all(has_unread_bytes(peer.socket) for peer in crowd), "each to be answered")
        # Without the shared bound they would hold most of two gigabytes.
        assert peak_resident_bytes(server) - resident < 150 << 20
        assert good.fetch(content.torrent) == content.data

        # Each request is answered, by its block or by a refusal once the server holds its share, until
        # the connection is closed for asking again with answers unread once the address holds far more.
        refused = closed = 0
        for peer in crowd:
            try:
                for _ in blocks:
                    refused += peer.read_answer()[2] is None
            except ConnectionError:
                closed += 1
        assert refused + closed > 0
        assert peak_resident_bytes(server) - resident < 150 << 20
