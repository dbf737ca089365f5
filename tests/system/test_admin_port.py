"""The admin port: its frames, and what its commands do."""

import datetime
import hashlib
import os
import socket
import struct

import pytest

from kit import admin as protocol
from kit import player
from kit.admin import AdminClient, frame, hash_field, text
from kit.peer import Peer, Torrent
from kit.waiting import wait_until


@pytest.fixture
def admin(server):
    with AdminClient(server.start().admin_port) as client:
        yield client


def foreign_metafile(data, name, length=None):
    """(metafile, info-hash) of one piece, announced to another tracker."""
    length = length or len(data)
    pieces = hashlib.sha1(data).digest() * -(-length // 2**22)
    info = b"d6:lengthi%de4:name%d:%s12:piece lengthi%de6:pieces%d:%se"
    info %= (length, len(name), name, 2**22, len(pieces), pieces)
    return b"d8:announce19:http://127.0.0.1:9/4:info%se" % info, hashlib.sha1(info).digest()


def test_a_taken_port_is_replaced_by_the_one_in_the_settings(server):
    with socket.create_server(("127.0.0.1", protocol.ADMIN_PORT)):
        server.start()
    assert 4096 <= server.admin_port <= 8191
    with AdminClient(server.admin_port) as admin:
        assert admin.status().htp_port == 18680


def test_frames_are_answered_however_they_arrive(server, admin):
    count_tasks = frame(1025, bytes(3) + text("D:\\" + "x" * 1485))
    assert len(count_tasks) == 1500

    with AdminClient(server.admin_port) as stuck:
        stuck.socket.sendall(count_tasks[:700])
        for piece in (count_tasks[:2], count_tasks[2:1100], count_tasks[1100:] + frame(77, b"?") + frame(1366, b"!")):
            admin.socket.sendall(piece)
            with AdminClient(server.admin_port) as other:
                assert other.progress() == (0, 0)
        assert [admin.read_reply() for _ in range(3)] == [(1025, bytes(4)), (77, b""), (1366, bytes(8))]
        server.stop()


def test_a_command_that_lacks_a_field_does_nothing(machine, admin):
    link = admin.publish_file(machine.put("D:\\a\\a.mp4", b"a" * 100))
    before = admin.status()[5:], admin.task(link.hash), admin.progress()
    folder, digits = text("D:\\a\\"), hash_field(link.hash)
    whole = {
        1025: bytes(3) + folder,
        1026: bytes(3) + text("D:\\none\\"),
        1027: bytes(3) + folder,
        1029: b"\1" * 8 + text("password"),
        1030: bytes(4) + b"\1" * 5 + folder,
        1031: b"A" * 40 + text("new.mp4"),
        1032: bytes(2) + folder + folder,
        1033: digits + bytes([protocol.DELETE, 0]),
        1034: bytes(7) + folder,
        1036: bytes(11) + folder,
        1039: digits,
        1044: bytes(6) + folder + text("ad"),
        1046: bytes(4) + b"\3\3\0" + folder,
        1048: digits,
        1051: struct.pack(">I4x", 1000),
    }
    for command, payload in whole.items():
        for size in (0, len(payload) // 2, len(payload) - 1):
            assert admin.call(command, payload[:size]) == b"", (command, size)
    assert (admin.status()[5:], admin.task(link.hash), admin.progress()) == before


def test_global_settings_show_in_the_status_and_a_switch_leaves_them(admin):
    admin.set_limits(up=10, peers=20, sources=30, http=0x1234)
    admin.suspend()
    reply = admin.call(1037)
    assert reply[36:] == bytes(8) + bytes.fromhex("F848 3412 0A 14 1E 20") + bytes(24)


def test_tasks_are_changed_by_id_by_folder_and_by_hash(machine, admin):
    for name in ("a\\1.mp4", "a\\2.mp4", "b\\3.mp4"):
        machine.put(f"D:\\m\\{name}", name.encode() * 100)
    hashes = [link.hash for link in admin.publish_and_wait("D:\\m\\", 3)]

    def each(field):
        return [getattr(admin.task(one), field) for one in hashes]

    assert each("id") == [1000, 1001, 1002]
    assert admin.task_by_id(1001).path == "D:\\m\\a\\2.mp4"
    assert admin.call(1051, struct.pack(">I4x", 999)) == admin.call(1048, b"x" * 40) == b""
    assert [admin.count_tasks(folder) for folder in ("d:\\m\\a\\", "D:\\none\\")] == [2, 0]
    assert [task.path for task in admin.folder_tasks("d:\\m\\a\\")] == ["1.mp4", "2.mp4"]
    assert admin.call(1034, bytes(7) + text("D:\\none\\")) == bytes(4)
    assert [file.path for file in admin.files(hashes[2])] == ["D:\\m\\b\\3.mp4"]
    assert [link.name for link in admin.links("2.MP4", protocol.BY_NAME)] == ["2.mp4"]
    assert admin.links(options=protocol.BY_DATE, since=1, until=2) == []
    assert len(admin.links(options=protocol.BY_DATE, since=1, until=2**32 - 1)) == 3
    with Peer.join(hashes[0]):
        assert wait_until(lambda: admin.peers(hashes[0]))[0].address == "127.0.0.1"

    admin.set_task_limits(folder="d:\\m\\a\\", up=1)
    admin.set_task_limits(task_id=1001, up=2, anti_download=1)
    admin.set_task_limits(task_id=5000, folder="D:\\", up=3)  # no task
    assert each("up_limit") == [1, 2, 0]
    admin.set_task_flags(protocol.ANTI_LEECH, task_id=5000, folder="D:\\m\\b\\")  # the folder
    admin.set_task_flags(protocol.ANTI_LEECH, task_id=1001, mask=protocol.ANTI_LEECH)
    assert each("flags") == [0, 3, 1]
    admin.set_ad(0, "folder", "D:\\m\\a\\")
    admin.set_ad(1001, "one")
    assert each("ad") == ["folder", "one", ""]

    for target, operation, states in [
        (None, protocol.PAUSE, [2, 2, 2]),
        (hashes[0], protocol.START, [1, 2, 2]),
        (hashes[1], protocol.PLAY_ONLY, [2, 1, 2]),
        (None, protocol.DELETE, [2, 1, 2]),
        (None, protocol.START, [1, 1, 1]),
        (hashes[2], protocol.PAUSE, [1, 1, 2]),
    ]:
        admin.set_state(target, operation)
        assert each("state") == states
    admin.call(1365, b"x" * 40 + bytes([protocol.PLAY_ONLY, 0]))
    assert each("state") == [1, 1, 2]
    admin.call(1365, hashes[0].hex().encode() + bytes([protocol.DELETE, 0]))
    assert admin.task(hashes[0]) is None


# The path, with its colon and backslashes as underscores, names the stored metafile: at most 255
# bytes with ".torrent".
@pytest.mark.parametrize("length, answer", [(247, 0), (248, 7), (4000, 7)])
def test_adding_by_hash_refuses_a_path_too_long_to_name_its_metafile(admin, length, answer):
    folder = "D:\\zelkMedia\\"
    path = folder + "a" * (length - len(folder) - 4) + ".mp4"
    info_hash = os.urandom(20)
    status, task_id = admin.add_by_hash(info_hash, path)
    assert (status, task_id != 0) == (answer, answer == 0)
    assert (admin.task(info_hash) is not None) == (answer == 0)


def test_adding_by_hash_stays_in_the_media_folder(machine, server, admin):
    first, second = os.urandom(20), os.urandom(20)
    for name in ("", "..", "..\\a.mp4", "a/b.mp4", "ab:c.mp4"):
        assert admin.add_by_hash(first, name) == (7, 0), name
    assert admin.call(1031, b"..\\" * 13 + b"0" + text("a.mp4")) == struct.pack(">II", 7, 0)

    assert admin.add_by_hash(first, "bare.mp4") == (0, 1000)
    assert admin.add_by_hash(first, "again.mp4") == (0, 1000)
    assert admin.add_by_hash(second, "d:\\mine\\full.mp4") == (0, 1001)
    assert admin.task(first).path[1:] == ":\\zelkMedia\\bare.mp4"
    assert [task.hash for task in admin.folder_tasks("D:\\mine\\", 1042)] == [second]
    assert admin.call(1054) == admin.call(1038)

    server.stop()
    with AdminClient(server.start().admin_port) as again:
        assert {task.hash for task in again.downloads()} == {first, second}


def test_a_cache_node_chooses_the_path_itself(machine, server):
    server.start(ZELKCACHE={"runAsCacheServer": 1, "minReservedDisk_G": 2**20})
    new, present = b"\xab" + os.urandom(19), b"\x1f" + os.urandom(19)
    machine.put(f"E:\\zelkMedia\\1\\F\\{present.hex().upper()}.cach", b"x")
    with AdminClient(server.admin_port) as admin:
        assert admin.add_by_hash(new, "..\\ignored") == (0, 1000)
        assert admin.task(new).path[1:] == f":\\zelkMedia\\A\\B\\{new.hex().upper()}.cach"
        assert admin.add_by_hash(present) == (5, 0)

    server.stop()
    with AdminClient(server.start(ZELKCACHE={"autoCheckDelUnHot": 1}).admin_port) as admin:
        assert admin.add_by_hash(os.urandom(20)) == (2, 0)


def test_adding_a_metafile_never_harms_another_task(machine, server, admin):
    metafile, info_hash = foreign_metafile(b"one", b"one.mp4")
    assert admin.add_torrent(machine.put("D:\\in\\a.torrent", metafile), "e:\\out") == (0, info_hash)
    seeds = server.folder / "down_seeds"
    (seeds / "older.torrent").write_bytes(b"older")

    for result, path, content in [
        (-1, "D:\\in\\bad.torrent", b"d4:infoe"),
        (-1, "D:\\in\\huge.torrent", foreign_metafile(b"", b"huge.mp4", 2**31)[0]),
        (-4, "D:\\in\\same content.torrent", metafile),
        (-3, "D:\\same name\\a.torrent", foreign_metafile(b"two", b"two.mp4")[0]),
        (-3, "D:\\in\\ours.torrent", Torrent.make(b"three").metainfo),
    ]:
        assert admin.add_torrent(machine.put(path, content)) == (result, None), path
    clash = foreign_metafile(b"uno", b"one.mp4")[0]
    assert admin.add_torrent(machine.put("D:\\in\\clash.torrent", clash), "E:\\out") == (-3, None)
    assert admin.add_torrent(machine.put("D:\\in\\older.torrent", Torrent.make(b"4").metainfo)) == (-3, None)
    # A refused add takes back what it wrote, and only that.
    assert {file.name for file in seeds.iterdir()} - {"a.prc"} == {"a.torrent", "older.torrent"}
    assert (seeds / "a.torrent").read_bytes() == metafile
    assert (seeds / "older.torrent").read_bytes() == b"older"
    assert admin.call(1051, struct.pack(">I4x", 1001)) == b""

    server.stop()
    with AdminClient(server.start().admin_port) as again:
        assert [(task.hash, task.id) for task in again.folder_tasks("E:\\out\\", 1041)] == [(info_hash, 1000)]


def test_a_download_that_is_complete_when_added_outlasts_a_restart(machine, server, admin):
    data = os.urandom(5000)
    metafile, info_hash = foreign_metafile(data, b"done.mp4")
    path = machine.put("D:\\done.torrent", metafile)
    admin.add_torrent(path, "E:\\out\\")
    with Peer.join(info_hash).seed(Torrent(metafile, info_hash, len(data), 2**22), data):
        wait_until(lambda: admin.task(info_hash).kind == 3, "the download")
    server.stop()
    (server.folder / "fileList.dat").unlink()

    with AdminClient(server.start().admin_port) as again:
        assert again.add_torrent(path, "E:\\out\\") == (0, info_hash)
        assert again.task(info_hash).have == len(data)
    server.stop()
    with AdminClient(server.start().admin_port) as again:
        assert again.task(info_hash).id == 1000


def files_outside_the_seeds(machine, server):
    """Every file of the machine with its bytes, but for the server's own folders and database."""
    own = [server.folder / name for name in ("down_seeds", "log_file", "drives")]
    return {
        file: file.read_bytes()
        for file in (machine.root / "drives").rglob("*")
        if file.is_file() and not any(folder in file.parents for folder in own) and file.parent != server.folder
    } | {file: None for file in server.folder.iterdir() if file.suffix in (".torrent", ".prc")}


def test_a_path_that_leaves_its_folder_is_refused(machine, server, admin):
    metafile, _ = foreign_metafile(b"evil", b"evil.mp4")
    machine.put("D:\\evil.torrent", metafile)
    machine.put("D:\\probe.mp4", b"probe")
    machine.put("D:\\m\\sub\\other.mp4", b"other")
    for victim in ("C:\\victim.torrent", "C:\\victim.prc", "C:\\Vantrel Server\\victim.torrent"):
        machine.put(victim, b"victim")
    kept = admin.publish_file(machine.put("D:\\m\\kept.mp4", b"kept"))
    before = files_outside_the_seeds(machine, server)

    for path in ("D:\\a/../../../probe.mp4", "D:\\a\\..\\..\\..\\..\\probe.mp4", "D:\\a/../../../victim",
                 "D:\\a/../../victim", "D:\\a/../m\\", "D:\\m\\sub\\..\\"):
        admin.publish(path)
    for path in ("D:\\m/kept.mp4", "D:\\m\\sub\\..\\kept.mp4", "D:\\m/", "D:\\m\\sub\\.."):
        admin.withdraw(path)
    for metafile_path, folder, result in [
        ("D:\\in\\x/../../../evil.torrent", "", -1),
        ("D:\\in\\..\\evil.torrent", "", -1),
        ("D:\\evil.torrent", "E:\\out/../../..", -3),
        ("D:\\evil.torrent", "E:\\out\\..\\..", -3),
    ]:
        assert admin.add_torrent(metafile_path, folder) == (result, None), (metafile_path, folder)
    for path in ("D:\\x/../../y.mp4", "D:\\x\\..\\y.mp4"):
        assert admin.add_by_hash(os.urandom(20), path) == (7, 0), path

    # The queue is published in order.
    last = admin.publish_file(machine.put("D:\\last.mp4", b"last"))
    assert sorted(admin.links()) == sorted([kept, last])
    assert admin.downloads() == []
    assert files_outside_the_seeds(machine, server) == before | {machine.file("D:\\last.mp4"): b"last"}


def test_the_password_keeps_19_bytes_even_where_that_splits_a_character(machine, server):
    # Its 19th and 20th bytes are the two of 誠.
    password = "0123456789abcdefgh誠x"
    kept, cut_by_character = password.encode("gbk")[:19], password.encode("gbk")[:18]
    # Far enough from midnight, wherever that is, for the day's keycode to last through the test.
    machine.environment["TZ"] = f"TST{datetime.datetime.utcnow().hour - 12:+d}"

    def answer(link, secret):
        day = datetime.datetime.utcnow()
        keyed = secret + f"127.0.0.2{day.year}{day.month}{day.day}".encode()
        target = f"{link.target}?keycode={hashlib.md5(keyed).hexdigest().upper()}"
        return player.get(target, source="127.0.0.2", with_body=False)[0].partition("\r\n")[0]

    with AdminClient(server.start(ZELKSERVER={"protectPwd": password}).admin_port) as admin:
        link = admin.publish_file(machine.put("D:\\a.mp4", b"a" * 5000))
        admin.set_task_flags(protocol.ANTI_LEECH)
        assert [answer(link, kept), answer(link, cut_by_character)] == ["HTTP/1.1 200 OK", "HTTP/1.1 302 Found"]
        # With a sending limit of 0 nothing is streamed.
        admin.set_limits(http=255, password="")
        admin.set_limits(http=255, password=password)
        assert [answer(link, kept), answer(link, cut_by_character)] == ["HTTP/1.1 200 OK", "HTTP/1.1 302 Found"]
