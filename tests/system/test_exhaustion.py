"""The server runs out of disk space, out of socket workers, and out of threads."""

import contextlib
import os
import resource
import socket
import subprocess
import sys
from pathlib import Path

import pytest

from kit import player
from kit.admin import AdminClient, player_target
from kit.content import HashDownload, Publication, check_offer
from kit.disk import SmallDisk, enter_mount_namespace
from kit.network import closed_by_the_server, reset, unread_bytes
from kit.peer import Peer
from kit.server import BROWSER_PORT, PEER_PORT, PLAYER_PORT
from kit.slow_drive import slow_drive_environment
from kit.waiting import PATIENCE, wait_until

PLENTY = 16 << 20
# 129 workers of 61 sockets, one of which is the listener.
MOST_PEER_CONNECTIONS = 129 * 61 - 1


@pytest.fixture
def own_mounts():
    enter_mount_namespace()


def start(server):
    return server.machine.own(AdminClient(server.start().admin_port))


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
    admin = start(server)
    assert recorded_pieces(content) == written
    with Peer.join(content.hash).seed(content.torrent, content.data) as seeder:
        wait_until(lambda: content.is_finished(admin), "the download's end")
        assert not {index for index, _, _ in seeder.requests} & written
    content.check_files()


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


def publish_for_crowds(machine, server):
    """Starts the server with a published file, and lets the test open more connections than it can take."""
    _, most_descriptors = resource.getrlimit(resource.RLIMIT_NOFILE)
    assert most_descriptors > MOST_PEER_CONNECTIONS + 1000, "raise the hard limit on open files"
    resource.setrlimit(resource.RLIMIT_NOFILE, (most_descriptors, most_descriptors))
    content = Publication(machine, 100_000)
    start(server).publish_file(content.path)
    return content


# Under the thread sanitizer a loaded machine takes nearly the minute after which idle connections are closed.
@pytest.mark.presets("native", "asan")
def test_connections_beyond_the_workers_are_refused_and_service_resumes(machine, server):
    content = publish_for_crowds(machine, server)

    early = machine.own(Peer.join(content.hash))
    descriptors = server.descriptor_count()
    # The start of a greeting tells the server what a connection speaks, and so it keeps its place.
    with peer_connections(MOST_PEER_CONNECTIONS - 1, b"\x13BitTorrent protocol") as admitted:
        wait_until(lambda: unread_bytes(PEER_PORT) == 0, "the greetings to be read")
        # Events are handled in the order of their reading, so every greeting has been classified now.
        early.fetch_metainfo()
        with peer_connections(200) as surplus:
            wait_until(lambda: closed_by_the_server(surplus) == len(surplus), "the surplus to be refused")
            assert closed_by_the_server(admitted) == 0
            assert 1 <= server.log().count("socket workers are full") < 10
            assert early.fetch(content.torrent) == content.data
            assert player.get(player_target(content.hash, len(content.data)))[1] == content.data

    # Each worker that was ever needed keeps the descriptor that wakes it.
    wait_until(lambda: server.descriptor_count() <= descriptors + 128, "the connections to be closed")
    # These need workers whose threads have ended, and are still there when the server stops.
    with peer_connections(200):
        assert offered_pieces(content) == content.torrent.piece_count
        server.stop()


@pytest.mark.presets("native", "asan")
def test_connections_that_never_say_what_they_speak_give_their_places_to_new_peers(machine, server):
    content = publish_for_crowds(machine, server)

    with peer_connections(MOST_PEER_CONNECTIONS - 1) as silent, contextlib.ExitStack() as newcomers:
        peers = [newcomers.enter_context(Peer.join(content.hash)) for _ in range(20)]
        wait_until(lambda: closed_by_the_server(silent) >= len(peers), "the oldest to give way")
        for peer in peers:
            assert peer.fetch(content.torrent) == content.data
        wait_until(lambda: closed_by_the_server(silent) == len(silent), "the silent connections to be closed")
        assert closed_by_the_server([peer.socket for peer in peers]) == 0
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
