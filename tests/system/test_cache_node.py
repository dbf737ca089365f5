"""The server in the cache role, with the real Hoardel."""

import os
import signal
import socket
import struct

import pytest

from kit import coordinator as cache
from kit import player
from kit.admin import DELETE, AdminClient, player_target
from kit.peer import BLOCK, Peer, Torrent, scramble
from kit.services import is_running
from kit.server import PEER_PORT
from kit.tracker import ANNOUNCE, LOGIN, Tracker
from kit.waiting import wait_until

MORE_THAN_ANY_DISK = 1 << 20


@pytest.fixture
def coordinator(machine):
    return machine.own(cache.Coordinator())


def become_cache_node(server, tracker, **cache_settings):
    settings = {"runAsCacheServer": 1, "minReservedDisk_G": 1} | cache_settings
    return server.configure(MASTER=tracker.settings(), ZELKCACHE=settings)


def cache_name(info_hash):
    digits = info_hash.hex().upper()
    return f"zelkMedia/{digits[0]}/{digits[1]}/{digits}.cach"


def cache_files(machine):
    return sorted(machine.root.glob("drives/*/zelkMedia/*/*/*.cach"))


def scrambled(data, info_hash):
    seed = (struct.unpack_from("<I", info_hash)[0] + 1) & 0xFFFFFFFF
    return b"".join(scramble(data[start : start + BLOCK], seed) for start in range(0, len(data), BLOCK))


def table_file(server):
    (server.folder / "cacheData").mkdir(exist_ok=True)
    return server.folder / "cacheData/hashFileList.db"


def saved_table(server):
    entries = table_file(server).read_bytes()
    return {info_hash: (hits, added) for info_hash, hits, added in struct.iter_unpack("<20siq", entries)}


def run_node_until(machine, server, condition):
    """Starts the node, waits for the condition and stops it through its stop sequence, which saves the table."""
    # Only a service has a stop sequence.
    if machine.is_windows:
        machine.run("Ostrand", "--install")
        condition()
        assert machine.run("Ostrand", "--stop").returncode == 0
        wait_until(lambda: not is_running(machine, "Ostrand.exe"), "the service to end")
    else:
        server.start()
        condition()
        server.stop()


def fill_cache(admin, data):
    torrent = Torrent.make(data)
    assert admin.add_by_hash(torrent.hash)[0] == 0
    with Peer.join(torrent.hash).seed(torrent, data):
        wait_until(lambda: admin.task(torrent.hash).kind == 3, "the cache file")
    return torrent.hash


def test_a_peers_wish_is_fetched_from_another_server_stored_scrambled_and_served_clear(
    machine, server, other_server, coordinator
):
    origin = other_server()
    tracker = machine.own(Tracker(machine.address))
    data = os.urandom(700_001)
    with origin.machine.network.entered():
        origin.start(MASTER=tracker.settings())
        with AdminClient(origin.admin_port) as admin:
            link = admin.publish_file(origin.machine.put("D:\\film.zmv", data))
    tracker.wait_for(ANNOUNCE, link.hash)

    (server.folder / "bin").mkdir()
    fennick = machine.install_test_file(machine.program_file("stand_in_program"), machine.program_file("bin/Fennick"))
    become_cache_node(server, tracker).start()
    registration = coordinator.wait_for(cache.REGISTER)
    assert registration.node_id.startswith(b"ZELK") and registration.body[4:] == struct.pack(">H2x", PEER_PORT)

    Peer.join(link.hash).close()
    (stored,) = wait_until(lambda: cache_files(machine), "the cache file")
    assert stored.match(cache_name(link.hash)) and stored.read_bytes() == scrambled(data, link.hash)
    assert coordinator.wait_for(cache.FILE_ADDED, link.hash).node_id == registration.node_id

    with Peer.join(link.hash) as peer:
        torrent = Torrent.parse(peer.fetch_metainfo())
        assert peer.fetch(torrent) == data
    head, body = player.get(player_target(link.hash, len(data), "film.zmv"), "Range: bytes=600001-")
    assert " 206 " in head and body == data[600_001:]

    arguments = fennick.with_name(fennick.name + ".args")
    wait_until(arguments.exists, "Fennick to run")
    assert arguments.read_text().split("\n")[:-1] == [machine.windows_path(stored), str(torrent.piece_length), "700001"]


def test_reports_are_repeated_until_the_coordinator_itself_answers(machine, server, coordinator):
    coordinator.ignored = {cache.FILE_ADDED}
    become_cache_node(server, machine.own(Tracker())).start()
    with AdminClient(server.admin_port) as admin:
        info_hash = fill_cache(admin, b"content")
        report = coordinator.wait_for(cache.FILE_ADDED, info_hash)
        with socket.socket(type=socket.SOCK_DGRAM) as stranger:
            stranger.bind(("127.0.0.9", 80))
            stranger.sendto(cache.reply(cache.FILE_ADDED, report.sequence), coordinator.node)
        coordinator.socket.sendto(b"\xff" * 65000, coordinator.node)
        assert coordinator.wait_for(cache.FILE_ADDED, info_hash, count=2) == report

        admin.set_state(info_hash, DELETE)
    coordinator.wait_for(cache.FILE_DELETED, info_hash)


def test_a_stop_unregisters_and_the_next_start_reports_the_saved_table(machine, server, coordinator):
    known = os.urandom(20)
    record = struct.pack("<20siq", known, 7, 1_600_000_000)
    table_file(server).write_bytes(record + b"cut short")
    become_cache_node(server, machine.own(Tracker()))

    run_node_until(machine, server, lambda: coordinator.wait_for(cache.FILE_ADDED, known))
    coordinator.wait_for(cache.UNREGISTER, count=6)
    assert table_file(server).read_bytes() == record

    coordinator.messages.clear()
    run_node_until(machine, server, lambda: coordinator.wait_for(cache.FILE_ADDED, known))


@pytest.mark.presets("windows")
def test_ctrl_c_ends_a_node_that_runs_in_the_foreground(machine, server, coordinator):
    become_cache_node(server, machine.own(Tracker())).start()
    coordinator.wait_for(cache.REGISTER)
    process, server.process = server.process, None
    process.send_signal(signal.SIGINT)
    wait_until(lambda: process.poll() is not None, "the server to end")


def test_a_full_disk_costs_the_least_popular_cache_files_first_and_never_a_published_one(machine, server, coordinator):
    tracker = machine.own(Tracker())
    become_cache_node(server, tracker).start()
    with AdminClient(server.admin_port) as admin:
        liked, ignored, middling = [fill_cache(admin, os.urandom(5000)) for _ in range(3)]
        published = admin.publish_file(machine.put("D:\\mine.mp4", b"the provider's own"))
    server.stop()

    hits = {liked: 90, ignored: 10, middling: 50, published.hash: 3}
    table_file(server).write_bytes(b"".join(struct.pack("<20siq", *entry, 1_600_000_000) for entry in hits.items()))
    coordinator.messages.clear()
    become_cache_node(server, tracker, minReservedDisk_G=MORE_THAN_ANY_DISK, autoCheckDelUnHot=1).start()
    coordinator.wait_for(cache.FILE_ADDED)

    with pytest.raises(ConnectionError):
        Peer.join(os.urandom(20))
    coordinator.wait_for(cache.FILE_DELETED, liked)
    assert list(dict.fromkeys(seen.body for seen in coordinator.received(cache.FILE_DELETED))) == [ignored, middling, liked]
    assert cache_files(machine) == []
    assert player.get(published.target)[1] == b"the provider's own"


def test_a_full_disk_passes_over_the_providers_files_and_they_keep_their_hits_and_age(machine, server, coordinator):
    tracker = machine.own(Tracker())
    become_cache_node(server, tracker).start()
    with AdminClient(server.admin_port) as admin:
        cached = fill_cache(admin, os.urandom(5000))
        published = admin.publish_file(machine.put("D:\\mine.mp4", b"the provider's own"))
    server.stop()

    # The provider's files are the least popular ones; the table knows more than the server has.
    strangers = [os.urandom(20) for _ in range(50)]
    hits = {published.hash: 3, **{stranger: 2 for stranger in strangers}, cached: 40}
    table_file(server).write_bytes(b"".join(struct.pack("<20siq", *entry, 1_600_000_000) for entry in hits.items()))
    coordinator.messages.clear()
    become_cache_node(server, tracker, minReservedDisk_G=MORE_THAN_ANY_DISK, autoCheckDelUnHot=1)

    def evict():
        coordinator.wait_for(cache.FILE_ADDED, cached)
        with pytest.raises(ConnectionError):
            Peer.join(os.urandom(20))
        coordinator.wait_for(cache.FILE_DELETED, cached)

    run_node_until(machine, server, evict)
    table = saved_table(server)
    # Each start adds a hit to every file that the server has.
    assert table.pop(published.hash) == (4, 1_600_000_000)
    assert table == {stranger: (2, 1_600_000_000) for stranger in strangers}
    assert [seen.body for seen in coordinator.received(cache.FILE_DELETED)] == [cached]
    assert cache_files(machine) == []


def test_a_table_too_big_to_read_is_set_aside_and_the_node_starts_afresh(machine, server, coordinator):
    forgotten = os.urandom(20)
    table = table_file(server)
    earlier = table.with_name(table.name + ".1")
    earlier.write_bytes(b"set aside before")
    with table.open("wb") as stored:
        stored.write(struct.pack("<20siq", forgotten, 7, 1_600_000_000))
        stored.truncate(64 << 20 | 32)
    become_cache_node(server, machine.own(Tracker()))

    def registered():
        coordinator.wait_for(cache.REGISTER)
        with AdminClient(server.admin_port) as admin:
            fill_cache(admin, b"content")

    run_node_until(machine, server, registered)
    assert table.with_name(table.name + ".2").stat().st_size == 64 << 20 | 32
    assert earlier.read_bytes() == b"set aside before"
    assert len(saved_table(server)) == 1 and not coordinator.received(cache.FILE_ADDED, forgotten)
    assert "hashFileList.db.2" in (server.folder / "cacheData/cacheLog.txt").read_text()


@pytest.mark.parametrize("library", ["missing", "incomplete"])
def test_without_a_whole_library_the_server_runs_without_the_role(machine, server, library):
    suffix = ".dll" if machine.is_windows else ".so"
    (server.folder / f"Hoardel{suffix}").unlink()
    if library == "incomplete":
        machine.install_test_file(f"incomplete_cache_library{suffix}", f"Hoardel{suffix}")
    tracker = machine.own(Tracker())
    become_cache_node(server, tracker).start()
    tracker.wait_for(LOGIN)

    with pytest.raises(ConnectionError):
        Peer.join(os.urandom(20))
    assert "maxDownTaskSameTime" not in server.settings["ZELKCACHE"] and not (server.folder / "cacheData").exists()
