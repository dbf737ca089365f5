"""The server's tasks and their files: publishing, downloading, being killed, and being lied to."""

import contextlib
import hashlib
import random
import re
import sqlite3
import struct
import threading

import libtorrent
import pytest

from kit.admin import ADMIN_PORT, DELETE, PAUSE, AdminClient
from kit.content import MetafileDownload, Publication
from kit.peer import BLOCK, MASTER_URL, METAINFO, Peer, Torrent, frame, new_peer_id
from kit.server import PEER_PORT, STARTED_LINE
from kit.task_rows import store_vanished_downloads
from kit.waiting import wait_until

SHARE, DOWNLOAD, UPLOAD = 1, 2, 3
BAD_METAFILE = -1
TARGET = "D:\\down\\誠東.mp4"


def noise(size, seed=1):
    return random.Random(seed).randbytes(size)


def start(server):
    return server.machine.own(AdminClient(server.start().admin_port))


def restart(server):
    server.kill()
    return start(server)


def rows(server):
    """(path, kind) of each stored task."""
    with contextlib.closing(sqlite3.connect(server.folder / "fileList.dat", timeout=60)) as database:
        database.text_factory = lambda raw: raw.decode("gbk")
        return database.execute("select path, type from fileObj order by path").fetchall()


def hashes(server):
    """(hash, kind) of each stored task."""
    with contextlib.closing(sqlite3.connect(server.folder / "fileList.dat", timeout=60)) as database:
        return database.execute("select hash, type from fileObj").fetchall()


def seed_file(server, path, suffix):
    return server.folder / "down_seeds" / (re.sub(r"[:\\]", "_", path) + suffix)


def files_under(folder):
    return {str(file.relative_to(folder)): file.read_bytes() for file in folder.rglob("*") if file.is_file()}


def wait_complete(admin, info_hash):
    wait_until(lambda: admin.task(info_hash).kind == UPLOAD, "the download's end")


def wait_alone(admin, info_hash):
    """Wine keeps the port of a program that is killed just as one of its connections closes."""
    wait_until(lambda: not admin.peers(info_hash), "the peers to leave")


def test_a_published_file_is_hashed_once_and_outlives_its_task(machine, server):
    data = noise(5_000_000)
    path = machine.put("D:\\media\\誠東.mp4", data)
    admin = start(server)
    link = admin.publish_file(path, ad="http://ad.example/")

    expected = Torrent.make(data, "誠東.mp4", piece_length=32768)
    date = b"%d" % link.created
    tail = b"5:adurl18:http://ad.example/13:creation date%d:%se" % (len(date), date)
    metafile = seed_file(server, path, ".torrent")
    assert (link.hash, metafile.read_bytes()) == (expected.hash, expected.metainfo[:-1] + tail)

    # Hashing the file again would now give another hash.
    machine.put(path, data[::-1])
    admin = restart(server)
    assert admin.links() == [link] and rows(server) == [(path + "|http://ad.example/", UPLOAD)]

    admin.withdraw(path)
    assert admin.links() == [] and rows(server) == []
    assert machine.file(path).read_bytes() == data[::-1]


def test_a_file_that_changed_its_size_is_published_again_after_a_restart(machine, server):
    path = machine.put("D:\\media\\a.mp4", noise(1000))
    admin = start(server)
    admin.publish_file(path, ad="ad")
    machine.put(path, noise(2000))

    admin = restart(server)
    [link] = wait_until(admin.links, "the second publishing")
    assert (link.hash, admin.task(link.hash).ad) == (Torrent.make(noise(2000)).hash, "ad")


def test_empty_foreign_and_duplicate_files_are_passed_over(machine, server):
    contents = {"a.mp4": noise(100), "b.mp4": noise(100), "c.mp4": b"", "d.txt": b"text", "e.MKV": noise(200)}
    for name, content in contents.items():
        machine.put("D:\\media\\" + name, content)
    links = start(server).publish_and_wait("D:\\media\\", count=2)

    assert [link.name for link in links] == ["a.mp4", "e.MKV"]
    log = (server.folder / "shareFile.log").read_bytes()
    assert log.endswith(b"file have exist: old: D:\\media\\a.mp4, new: D:\\media\\b.mp4\r\n")
    assert files_under(machine.file("D:\\media")) == contents


def test_a_killed_download_asks_only_for_what_it_had_not_saved(machine, server):
    data = noise(60 * 2 * BLOCK + 1234)
    torrent = Torrent.make(data)
    admin = start(server)
    admin.add_by_hash(torrent.hash, TARGET)
    with Peer.join(torrent.hash).seed(torrent, data, pieces=range(30)):
        wait_until(lambda: admin.task(torrent.hash).have == 30 * torrent.piece_length, "half of the pieces")
        admin = restart(server)

    size, bitmap, have = struct.unpack("<Q8sQ", seed_file(server, TARGET, ".prc").read_bytes())
    unsaved = {index for index in range(torrent.piece_count) if not bitmap[index // 8] & 0x80 >> index % 8}
    assert (size, have, len(unsaved)) == (len(data), 20 * torrent.piece_length, 41)
    assert not machine.file(TARGET).exists()

    with Peer.join(torrent.hash).seed(torrent, data) as peer:
        wait_complete(admin, torrent.hash)
    assert {index for index, _, _ in peer.requests} == unsaved
    assert files_under(machine.file("D:\\down")) == {"誠東.mp4": data}

    wait_alone(admin, torrent.hash)
    assert [link.hash for link in restart(server).links()] == [torrent.hash]
    assert rows(server) == [(TARGET, UPLOAD)]


LOCKED = "database is locked"
NOT_CREATED, ALREADY_EXISTS = -3, -4


@contextlib.contextmanager
def task_list_held(server):
    """SQLite's own read transaction on the task list, which keeps the server from committing."""
    with contextlib.closing(sqlite3.connect(server.folder / "fileList.dat", isolation_level=None)) as database:
        database.execute("begin")
        database.execute("select count(*) from fileObj").fetchall()
        try:
            yield
        finally:
            database.execute("rollback")


def admin_client():
    with contextlib.suppress(OSError):
        return AdminClient(ADMIN_PORT)


def test_every_add_answered_while_a_reader_holds_the_task_list_is_there_after_a_restart(machine, server):
    admin = start(server)
    download = MetafileDownload(machine, 6 * BLOCK)
    metafile = machine.put(f"D:\\metafiles\\{download.name}.torrent", download.torrent.metainfo)
    publication = Publication(machine, 5000)
    by_hash = hashlib.sha1(b"by hash").digest()
    with task_list_held(server):
        answers = {
            download.hash: admin.add_torrent(metafile, download.folder)[0],
            by_hash: admin.add_by_hash(by_hash, "E:\\down\\by hash.mp4")[0],
        }
        admin.publish(publication.path)
        failure = f"[Add Task], Failed!!Hash:{publication.hash.hex()}".lower()
        wait_until(lambda: failure in server.log().lower(), "the publication's row to fail")
        listed = [link.hash for link in admin.links(publication.path)]

    admin = restart(server)
    for info_hash, answer in answers.items():
        assert (answer == 0) == (admin.task(info_hash) is not None), f"{info_hash.hex()} answered {answer}"
    assert [link.hash for link in admin.links(publication.path)] == listed


def test_limits_and_a_pause_answered_while_a_reader_holds_the_task_list_outlast_a_stop_that_it_lets_go(
    machine, server
):
    if machine.is_windows:
        pytest.skip("under Wine in the foreground the stop is a kill, which keeps no uncommitted change")
    admin = start(server)
    publication = Publication(machine, 5000)
    admin.publish(publication.path)
    wait_until(lambda: admin.task(publication.hash), "the publication")
    with task_list_held(server):
        admin.set_task_limits(folder="D:\\media\\", up=7, peers=3)
        admin.set_state(None, PAUSE)
        task = admin.task(publication.hash)
        listed = (task.state, task.up_limit, task.np_limit)
        admin.close()
        stopping = threading.Thread(target=server.stop)
        stopping.start()

        def stop_met_the_reader():
            log = server.log()
            closing = log.rfind("Progress files saved!")
            return closing >= 0 and "[Commit], Postponed" in log[closing:]

        # The reader lets go once the stop has found the file held, or when the stop has given up.
        wait_until(lambda: stop_met_the_reader() or not stopping.is_alive(), "the stop to meet the reader")
    stopping.join()
    # A published file runs again at every start, so its row tells what the stop stored.
    with contextlib.closing(sqlite3.connect(server.folder / "fileList.dat")) as database:
        stored = database.execute(
            "select state, uplimit, nplimit from fileObj where hash=?", (publication.hash.hex().upper(),)
        ).fetchone()
    assert stored == listed
    assert start(server).task(publication.hash).up_limit == 7


def test_an_add_by_hash_leaves_alone_the_data_of_a_download_whose_deletion_was_not_stored(machine, server):
    admin = start(server)
    download = MetafileDownload(machine, 6 * BLOCK)
    download.add(admin)
    with task_list_held(server):
        admin.set_state(download.hash, DELETE)
        wait_until(lambda: admin.task(download.hash) is None, "the download to leave the list")
    assert (download.hash.hex().upper(), DOWNLOAD) in {(info_hash, kind) for info_hash, kind in hashes(server)}
    # What the download had fetched, whole under one name and partial under another.
    first, second = list(download.files)[:2]
    machine.put(first, download.files[first])
    machine.put(second + ".!mv", download.files[second])
    other = hashlib.sha1(b"another task").digest()
    for path in (first, second):
        assert admin.add_by_hash(other, path) == (7, 0), path
    assert machine.file(first).read_bytes() == download.files[first]
    assert machine.file(second + ".!mv").read_bytes() == download.files[second]


def put_behind_vanished_rows(server):
    """The one stored row goes behind rows of vanished downloads, which the start's load deletes one by one."""
    with contextlib.closing(sqlite3.connect(server.folder / "fileList.dat")) as database:
        row = database.execute("select * from fileObj").fetchone()
        database.execute("delete from fileObj")
        database.commit()
    store_vanished_downloads(server.folder, 20000)
    with contextlib.closing(sqlite3.connect(server.folder / "fileList.dat")) as database:
        database.execute(f"insert into fileObj values({','.join('?' * len(row))})", row)
        database.commit()


def test_an_add_during_the_start_of_a_task_whose_row_comes_later_stands_after_a_restart(machine, server):
    download = MetafileDownload(machine, 6 * BLOCK, folder="E:\\old\\")
    metafile = machine.put(f"D:\\metafiles\\{download.name}.torrent", download.torrent.metainfo)
    assert start(server).add_torrent(metafile, download.folder) == (0, download.hash)
    server.stop()
    put_behind_vanished_rows(server)

    starts = server.log().count(STARTED_LINE)
    server.launch()
    with wait_until(admin_client, "the admin port") as admin:
        answer = admin.add_torrent(metafile, "E:\\new\\")
    assert server.log().count(STARTED_LINE) == starts, "the start ended before the add; give it more rows"
    wait_until(lambda: server.log().count(STARTED_LINE) > starts, "the server's start")

    folder = "E:\\new\\" if answer == (0, download.hash) else "E:\\old\\"
    assert answer in {(0, download.hash), (ALREADY_EXISTS, None)}
    def paths_in_folder(admin):
        return [file.path.startswith(folder) for file in admin.files(download.hash)] == [True] * 3

    with AdminClient(server.admin_port) as admin:
        assert paths_in_folder(admin), "before the restart"
    assert paths_in_folder(restart(server)), "after the restart"


# Two metafiles of one file name give one stored metafile. While the load has yet to reach the stored
# download, the second is refused as it is once that download is loaded, and writes over nothing.
def test_a_metafile_of_a_stored_downloads_name_added_during_the_start_leaves_that_download_alone(machine, server):
    stored = MetafileDownload(machine, 6 * BLOCK, folder="E:\\one\\")
    first = machine.put("D:\\in\\a\\movie.torrent", stored.torrent.metainfo)
    assert start(server).add_torrent(first, stored.folder) == (0, stored.hash)
    server.stop()
    put_behind_vanished_rows(server)
    kept = seed_file(server, "movie", ".torrent").read_bytes()
    other = MetafileDownload(machine, 4 * BLOCK, folder="E:\\two\\")
    second = machine.put("D:\\in\\b\\movie.torrent", other.torrent.metainfo)

    starts = server.log().count(STARTED_LINE)
    server.launch()
    with wait_until(admin_client, "the admin port") as admin:
        answer = admin.add_torrent(second, other.folder)
    assert server.log().count(STARTED_LINE) == starts, "the start ended before the add; give it more rows"
    assert seed_file(server, "movie", ".torrent").read_bytes() == kept
    wait_until(lambda: server.log().count(STARTED_LINE) > starts, "the server's start")

    assert answer == (NOT_CREATED, None)
    with AdminClient(server.admin_port) as admin:
        assert admin.add_torrent(second, other.folder) == answer, "after the load"
        assert admin.task(stored.hash) is not None
    admin = restart(server)
    assert admin.task(stored.hash) is not None and admin.task(other.hash) is None
    assert seed_file(server, "movie", ".torrent").read_bytes() == kept


def test_a_stock_bittorrent_seeder_fills_a_download_of_several_files(machine, server):
    contents = {"第一集.mp4": noise(300_001), "花絮/誠.avi": noise(70_000, 2), "花絮/空.txt": b"", "z.bin": b"z"}
    for name, content in contents.items():
        machine.put("E:\\剧集\\" + name, content)
    storage = libtorrent.file_storage()
    libtorrent.add_files(storage, str(machine.file("E:\\剧集")))
    maker = libtorrent.create_torrent(storage, 2 * BLOCK, libtorrent.create_torrent.v1_only)
    libtorrent.set_piece_hashes(maker, str(machine.drive("e")))
    metainfo = maker.generate() | {b"encoding": b"UTF-8"}
    metafile = machine.put("E:\\剧集.torrent", libtorrent.bencode(metainfo))

    admin = start(server)
    result, info_hash = admin.add_torrent(metafile, "D:\\down")
    assert (result, info_hash) == (0, hashlib.sha1(libtorrent.bencode(metainfo[b"info"])).digest())

    off = ("enable_dht", "enable_lsd", "enable_upnp", "enable_natpmp", "enable_outgoing_utp")
    plain = {"listen_interfaces": "127.0.0.1:0", "out_enc_policy": int(libtorrent.enc_policy.disabled)}
    session = libtorrent.session(dict.fromkeys(off, False) | plain)
    seeder = session.add_torrent({"ti": libtorrent.torrent_info(metainfo), "save_path": str(machine.drive("e"))})
    wait_until(lambda: seeder.status().is_seeding and not seeder.status().paused, "the seeder's own check")
    seeder.connect_peer(("127.0.0.1", PEER_PORT))
    wait_complete(admin, info_hash)
    del seeder, session
    assert files_under(machine.file("D:\\down\\剧集")) == contents

    wait_alone(admin, info_hash)
    task = restart(server).task(info_hash)
    assert (task.kind, task.have, task.files) == (UPLOAD, sum(map(len, contents.values())), 4)
    assert rows(server) == [("D:\\down\\剧集.torrent", DOWNLOAD)]
    assert files_under(machine.file("D:\\down\\剧集")) == contents


@pytest.mark.parametrize("in_the_way, gives_way", [("the same", True), ("other", False)])
def test_a_download_whose_final_name_is_taken_gives_way_only_to_the_same_bytes(machine, server, in_the_way, gives_way):
    data = noise(3_000_000)
    torrent = Torrent.make(data)
    admin = start(server)
    admin.add_by_hash(torrent.hash, TARGET)
    found = data if in_the_way == "the same" else noise(len(data), 2)
    machine.put(TARGET, found)

    def compared():
        return admin.task(torrent.hash).kind == UPLOAD if gives_way else "Rename File Failed" in server.log()

    with Peer.join(torrent.hash).seed(torrent, data):
        wait_until(compared, "the end of the comparison")
    assert machine.file(TARGET).read_bytes() == found
    partial = machine.file(TARGET + ".!mv")
    assert (partial.exists(), gives_way or partial.read_bytes() == data) == (not gives_way, True)


def hostile_metafiles(torrent):
    """All but the first have the piece hashes, and so the info-hash, of the torrent."""
    good = torrent.metainfo
    entry = b"5:filesld6:lengthi%de4:pathl2:..2:..8:evil.mp4eee" % torrent.size
    return [
        Torrent.make(noise(1000, 2)).metainfo,
        good[:-1] + b"1:x" + b"l" * 100_000 + b"e" * 100_001,
        good.replace(b"6:lengthi%de" % torrent.size, b"6:lengthi%de" % (2 * torrent.size)),
        good.replace(b"12:piece lengthi32768e", b"12:piece lengthi0e"),
        good.replace(b"4:name9:movie.mp4", b"4:name2:.."),
        good.replace(b"6:lengthi%de" % torrent.size, entry),
    ]


def test_lying_peers_and_metafiles_write_nothing_and_an_honest_peer_completes_the_task(machine, server):
    data = noise(5 * 2 * BLOCK + 1)
    torrent = Torrent.make(data)
    admin = start(server)
    admin.add_by_hash(torrent.hash, TARGET)
    hostile = hostile_metafiles(torrent)

    for metainfo in hostile:
        with Peer.join(torrent.hash) as peer:
            peer.send(frame(METAINFO, metainfo))
            peer.wait_closed()
    assert admin.task(torrent.hash).size == 0 and not any((server.folder / "down_seeds").iterdir())

    for metainfo in hostile[1:]:
        foreign = metainfo.replace(MASTER_URL, MASTER_URL.replace(b"vantrel", b"another"))
        assert admin.add_torrent(machine.put("E:\\bad.torrent", foreign), "D:\\down")[0] == BAD_METAFILE
    assert files_under(machine.drive("d")) == {}

    def spoil(index, _, block):
        return bytes(len(block)) if index == 2 else block

    with Peer.join(torrent.hash, new_peer_id(large_blocks=True)).seed(torrent, data, alter=spoil) as peer:
        wait_until(lambda: sum(index == 2 for index, _, _ in peer.requests) > 30, "ten spoilt pieces")
    assert admin.task(torrent.hash).kind == SHARE

    with Peer.join(torrent.hash).seed(torrent, data):
        wait_complete(admin, torrent.hash)
    assert files_under(machine.drive("d")) == {"down/誠東.mp4": data}
    assert not list(machine.root.glob("drives/*/**/evil*")) + list(machine.root.glob("drives/evil*"))


@pytest.mark.presets("native", "asan", "tsan")
def test_a_cache_node_hands_a_finished_zmv_file_to_fennick(machine, server):
    fennick = server.folder / "bin" / "Fennick"
    fennick.parent.mkdir()
    fennick.write_text('#!/bin/sh\nprintf "%s\\n" "$@" > "$0.tmp" && mv "$0.tmp" "$0.arguments"\n')
    fennick.chmod(0o755)
    data = noise(100_000)
    torrent = Torrent.make(data, "film.zmv")
    admin = start(server.configure(ZELKCACHE={"runAsCacheServer": 1, "minReservedDisk_G": 1}))
    admin.add_by_hash(torrent.hash)

    with Peer.join(torrent.hash).seed(torrent, data):
        wait_until(fennick.with_suffix(".arguments").exists, "Fennick's start")
    arguments = fennick.with_suffix(".arguments").read_text().splitlines()
    assert arguments == [admin.task(torrent.hash).path, "32768", "100000"]
