"""Lintrove's side of the admin protocol, against a scripted peer in the server's place."""

import hashlib
import re
import socket
import struct
from concurrent.futures import ThreadPoolExecutor

import pytest

from kit.admin import ADMIN_PORT, frame, text
from kit.lintrove import DIR_TASK, HTTP, PEER, TASK_FILE, TASK_INFO, UNTOUCHED, Lintrove, buffer, u32, value_of
from kit.scripted import AdminPeer
from kit.waiting import PATIENCE, wait_until

HASH = b"0123456789ABCDEF0123456789ABCDEF01234567"
PATH = "D:\\电影\\"
SUMMARY = HASH + struct.pack(">9I8BH", 1000, *range(1, 9), 11, 12, 13, 1, 14, 15, 2, 1, 300)


def dir_record(name="影|ad"):
    return SUMMARY + b"\0\1\2" + text(name)


def status_record(name="影|ad"):
    return SUMMARY + struct.pack(">BI", 3, 1700000000) + text(name)


def file_record(name="影"):
    return struct.pack(">IIHx", 4096, 1024, 7) + text(name)


def export_record(name="D:\\影.mp4"):
    return struct.pack(">II43s", 4096, 0, HASH) + text(name)


PEER_RECORD = b"P" * 20 + struct.pack(">4I", 1, 2, 3, 4) + bytes([20, 1, 168, 192, 0x50, 0x14, 5, 6])


def count(number):
    return struct.pack(">I", number)


def room(layout):
    """The last three arguments of a list operation, with room for one entry."""
    return [buffer(layout.size), u32(layout.size), u32()]


# For each operation: its arguments, the command and payload that it must send, a good reply's payload, and
# its results when no head arrives, when the head names another command, and when the payload is cut.
OPERATIONS = {
    "ReloadIpRules": ([], 1028, b"", count(0), (-1, -1, -3)),
    "ReloadDomainRules": ([], 1052, b"", count(0), (-1, -1, -3)),
    "SetGlobalConfig": (["pw", 1, 2, 3, 80, 5], 1029, b"\1\2\3\0\x50\0\5\0pw\0", count(0), (-1, -1, -3)),
    "SetTaskLimits": ([7, PATH, 1, 2, 3, 1, 2], 1030, count(7) + b"\1\2\3\1\2" + text(PATH), count(0), (-3, 0, -3)),
    "SetAdPath": ([1, PATH, "ad"], 1044, b"\1\0\0\0\0\0" + text(PATH) + b"ad\0", b"", (-3, 0, None)),
    "SetTaskFlags": ([7, PATH, 3, 1], 1046, b"\7\0\0\0\3\1\0" + text(PATH), count(0), (-1, -1, -3)),
    "PublishPath": ([PATH, "ad"], 1026, bytes(3) + text(PATH + "|ad"), b"", (-3, 0, None)),
    "UnpublishPath": ([PATH], 1027, bytes(3) + text(PATH), b"", (-3, 0, None)),
    "GetPublishProgress": ([u32(), u32()], 1366, b"", count(5) + count(2), (-3, -1, -3)),
    "ExportLinks": (
        ["k", 1, 5, 6, 4, HTTP, 0], 1036, count(5) + count(6) + b"\4\0\0k\0", export_record(), (-1, -1, -1)
    ),
    "GetServerStatus": ([buffer(76)], 1037, b"", bytes(76), (-3, -1, -3)),
    "ListTaskFiles": ([HASH, *room(TASK_FILE)], 1039, HASH, count(1) + file_record(), (-3, -1, -1)),
    "ListDirActiveTasks": ([0, None, *room(DIR_TASK)], 1034, bytes(8), dir_record() + count(1), (-3, -1, -1)),
    "ListDirDownloads": ([0, PATH], 1041, bytes(7) + text(PATH), count(0), (-1, -1, -1)),
    "ListDirShares": ([0, PATH], 1042, bytes(7) + text(PATH), count(0), (-1, -1, -1)),
    "SetTaskState": ([HASH, 2, 9], 1365, bytes(40) + b"\2\1", b"", (-3, -1, None)),
    "AddTaskByLink": (
        ["D:\\a.torrent", buffer(40), None], 1032, b"\0\0D:\\a.torrent\0\0", count(0) + HASH, (-3, -1, -3)
    ),
    "DeleteTask": ([HASH], 1033, HASH + b"\3\0", b"", (-3, -1, None)),
    "PauseTask": ([None, 1], 1033, bytes(40) + b"\2\1", b"", (-3, -1, None)),
    "StartTask": ([HASH, 0], 1033, HASH + b"\1\0", b"", (-3, -1, None)),
    "PlayTask": ([HASH, 0], 1033, HASH + b"\4\0", b"", (-3, -1, None)),
    "CountDirTasks": ([PATH, u32()], 1025, bytes(3) + text(PATH), count(3), (-1, -1, -3)),
    "ListTasks": (room(TASK_INFO), 1038, b"", count(1) + status_record(), (-3, -1, -1)),
    "ListTaskPeers": ([HASH, *room(PEER)], 1035, HASH, PEER_RECORD, (-3, -1, -1)),
    "GetTaskInfo": ([HASH, buffer(1108)], 1048, HASH, status_record(), (-3, -1, -3)),
}

# Whole frames whose content is wrong or tells of a failure.
BAD_PAYLOADS = [
    ("ReloadIpRules", b"", -3),
    ("GetPublishProgress", bytes(7), -3),
    ("GetServerStatus", bytes(75), -3),
    ("CountDirTasks", bytes(3), -3),
    ("ExportLinks", b"", -23),
    ("ExportLinks", export_record() + export_record()[:-1], -1),
    ("ListTaskFiles", b"", -11),
    ("ListTaskFiles", b"\0\0", -1),
    ("ListTaskFiles", count(1) + file_record()[:-1], -1),
    ("ListTaskFiles", count(1) + file_record() * 3, 0),
    ("ListTaskFiles", count(2) + file_record() * 2, -15),
    ("ListTaskFiles", count(2**32 // 520 + 1) + file_record() * 255, -1),
    ("ListDirActiveTasks", b"", -11),
    ("ListDirActiveTasks", b"\0", -1),
    ("ListDirActiveTasks", count(0), 0),
    ("ListDirActiveTasks", dir_record()[:-1] + b"x" + count(1), -1),
    ("ListDirActiveTasks", dir_record() * 2 + count(1), 0),
    ("ListDirActiveTasks", dir_record() * 2 + count(2**29), -1),
    ("ListTasks", b"", -11),
    ("ListTasks", count(1) + status_record()[:60], -1),
    ("ListTasks", count(2) + status_record(), -1),
    ("ListTasks", count(2) + status_record() * 2, -15),
    ("ListTaskPeers", b"", 0),
    ("ListTaskPeers", PEER_RECORD[:43], -1),
    ("ListTaskPeers", PEER_RECORD * 2, -15),
    ("GetTaskInfo", b"", -11),
    ("GetTaskInfo", status_record()[:-1], -1),
    ("AddTaskByLink", count(0) + HASH[:39], -3),
    *[
        ("AddTaskByLink", struct.pack(">i40x", status), result)
        for status, result in {-1: -12, -2: -13, -3: -14, -4: -17, 9: -1}.items()
    ],
]


@pytest.fixture
def peer(machine):
    return machine.own(AdminPeer())


@pytest.fixture
def lib(machine, peer):
    return Lintrove(machine).connect()


def call(lib, operation):
    """After a failure the buffers must be as they were; only the numbers may change."""
    template = OPERATIONS[operation][0]
    arguments = [a.copy() if isinstance(a, bytearray) else a for a in template]
    result = getattr(lib, operation)(*arguments)
    if result != 0:
        assert all(a == t for a, t in zip(arguments, template) if isinstance(a, bytearray) and len(a) > 4)
    return result


def test_every_operation_sends_its_request_and_judges_every_reply(lib, peer):
    for operation, (_, command, request, payload, (no_head, other, cut)) in OPERATIONS.items():
        good = frame(command, payload)
        lib.connect()
        peer.answer = lambda connection, _: connection.trickle(good)
        assert call(lib, operation) == 0, operation
        assert peer.requests[-1] == (command, request)

        peer.answer = lambda connection, _: connection.send(frame(9999, payload))
        assert call(lib, operation) == other, operation
        peer.reply_with(payload)
        assert call(lib, operation) == 0, f"{operation} left bytes in the stream"

        broken = [(b"", no_head), (good[:7], no_head), (count(7) + good[4:], -1), (b"\xff" * 4 + good[4:], -1)]
        for data, result in broken + [(good[:-1], cut)] * bool(payload):
            peer.hang_up_after(data)
            assert call(lib.connect(), operation) == result, (operation, data)

    lib.connect()
    for operation, payload, result in BAD_PAYLOADS:
        peer.reply_with(payload)
        assert call(lib, operation) == result, (operation, payload)


def test_a_withheld_reply_and_a_missing_server_time_out(machine, peer):
    sent = {"PublishPath": 0, "ReloadIpRules": 3, "ListTasks": 20, "GetServerStatus": 83}
    starts = {OPERATIONS[o][1]: frame(OPERATIONS[o][1], OPERATIONS[o][3])[:size] for o, size in sent.items()}
    peer.answer = lambda connection, command: connection.send(starts[command])
    libs = [Lintrove(machine).connect() for _ in sent]
    late = Lintrove(machine).connect()
    wait_until(lambda: peer.connections >= len(libs) + 1)
    peer.close()
    with ThreadPoolExecutor(len(libs)) as pool:
        results = pool.map(call, libs, sent)
        assert not late.export("_Net_ConnectRemoteSever")
        assert late.ReloadIpRules() == -10
        assert list(results) == [-3, -1, -1, -3]


def test_connecting_gives_up_on_a_port_that_neither_accepts_nor_refuses(machine):
    """So a closed port looks on Windows, for seconds at a time. Here a full backlog has that effect."""
    lib = Lintrove(machine)
    address = "127.0.0.1", ADMIN_PORT
    with ThreadPoolExecutor(1) as pool, socket.create_server(address, backlog=0), socket.create_connection(address):
        assert not pool.submit(lib.export, "_Net_ConnectRemoteSever").result(PATIENCE)


def test_nothing_is_sent_without_a_connection_or_with_bad_arguments(lib, peer):
    for operation, (arguments, *_) in OPERATIONS.items():
        if operation not in ("ReloadIpRules", "ReloadDomainRules"):
            assert getattr(lib, operation)(*[None] * len(arguments)) == -5, operation
    assert lib.DeleteTask("too short") == -5
    assert lib.PlayTask(HASH, -1) == -5
    assert lib.PublishPath("x" * (65536 - 11), None) == -5

    assert lib.export("_Net_DisConnectRemoteSever") and lib.export("_Net_DisConnectRemoteSever")
    assert {call(lib, operation) for operation in OPERATIONS} == {-10}
    assert (lib.SetSource("s"), lib.CheckPlayTask(HASH), lib.read(HASH, 0, 1)[0]) == (-10, -10, -10)
    assert lib.Reserved(1, 2, 3) == 0
    assert peer.requests == []

    peer.reply_with(b"")
    assert lib.connect().PublishPath("x" * (65536 - 12), None) == 0


def test_entries_have_every_field_in_its_place(lib, peer):
    counters = tuple(range(1, 9))
    long_name = "x" * 508 + "影"

    peer.reply_with(dir_record() + dir_record(long_name) + count(2))
    first, second = lib.entries("ListDirActiveTasks", DIR_TASK, 0, PATH)
    assert first == (HASH, *counters, 11, 12, 13, 1, 14, 15, 2, 300, "影|ad")
    assert second.name == "x" * 508
    entries = buffer(1200)
    assert lib.ListDirActiveTasks(0, PATH, entries, u32(1200), u32()) == 0
    assert {*entries[40:44], entries[83], *entries[86:89]} == {UNTOUCHED}

    peer.reply_with(count(2) + status_record() + status_record(long_name))
    first, second = lib.entries("ListTasks", TASK_INFO)
    assert first == (HASH, *counters, 11, 1, 15, 2, 1700000000, 300, 3, "影|ad")
    assert second.name == "x" * 508
    size, number = u32(1107), u32()
    assert (lib.ListTasks(buffer(1107), size, number), value_of(size), value_of(number)) == (-15, 2216, 2)

    peer.reply_with(count(300) + file_record("影" * 150) * 255)
    assert lib.entries("ListTaskFiles", TASK_FILE, HASH) == [(4096, 1024, 7, "影" * 126)] * 255

    peer.reply_with(PEER_RECORD * 3)
    endpoint = socket.inet_aton("192.168.1.20"), struct.pack(">H", 5200)
    assert lib.entries("ListTaskPeers", PEER, HASH) == [(b"P" * 20, 1, 2, 3, 4, *endpoint, 5, 6)] * 3

    peer.reply_with(b"I" * 20 + struct.pack(">6I", *range(1, 7)) + struct.pack("<2H4B24x", 18680, 7, 8, 9, 10, 11))
    assert lib.status() == (b"I" * 20, *range(1, 7), 18680, 7, 8, 9, 10, 11)


def test_export_reports_a_file_that_cannot_be_made(machine, lib, peer):
    (machine.folder / "export").write_bytes(b"")
    peer.reply_with(export_record())
    assert call(lib, "ExportLinks") == -22


def test_metafiles_are_listed_without_a_connection(machine):
    def metafile(info, announce=b"http://other.invalid/"):
        return b"d4:info%s8:announce%d:%se" % (info, len(announce), announce)

    def parse(content, entry_count):
        digits, entries, number = buffer(40), buffer(520 * entry_count), u32(entry_count)
        result = lib.ParseTorrentFile(machine.put("D:\\a.torrent", content), digits, entries, number)
        files = [TASK_FILE.read(entries, i) for i in range(value_of(number) if result == 0 else 0)]
        return result, value_of(number), digits, [(file.size, file.index, file.name) for file in files]

    def digest(info):
        return hashlib.sha1(info).hexdigest().upper().encode()

    lib = Lintrove(machine)
    rest = b"4:name4:" + "电影".encode("gbk") + b"12:piece lengthi16384e6:pieces20:" + bytes(20) + b"e"
    single = b"d6:lengthi9e" + rest
    several = b"d5:filesld6:lengthi4e4:pathl1:a1:beed6:lengthi5e4:pathl1:ceee" + rest

    assert parse(metafile(single), 2) == (0, 1, digest(single), [(9, 0, "电影")])
    assert parse(metafile(several), 2) == (0, 2, digest(several), [(4, 0, "\\a\\b"), (5, 1, "\\c")])
    assert parse(metafile(several), 1)[:2] == (-15, 2)
    for refused in [metafile(single, b"http://tracker.vantrel.invalid/"), b"", b"d1:a" * 100_000]:
        assert parse(refused, 1)[0] == -12
    assert lib.ParseTorrentFile("D:\\missing.torrent", buffer(40), buffer(520), u32(1)) == -6


def test_version_and_error_texts(machine):
    lib = Lintrove(machine)
    assert lib.export("_Version") == 2000001
    assert lib.error_text(0) == "0 , 操作成功"
    assert all(lib.error_text(code).startswith(f"-{abs(code)}, ") for code in [*range(-22, 0), 3])
    assert lib.error_text(-23).count("\r\n") == 4
    assert {lib.error_text(code) for code in (24, -24, 1000, -(2**31))} == {"未定义网络错误类型"}


@pytest.mark.presets("windows")
def test_the_local_address_has_no_terminator(machine):
    lib, address = Lintrove(machine), buffer(16)
    assert (lib.GetLocalIp(None), lib.GetLocalIp(address)) == (-5, 0)
    assert re.fullmatch(rb"\d+\.\d+\.\d+\.\d+\xaa+", address)


@pytest.mark.presets("windows")
def test_the_users_own_settings_come_first(machine):
    own, beside = machine.own(AdminPeer(0)), machine.own(AdminPeer(0))
    (machine.folder / "main.ini").write_text(f"[NET_MOD]\ncmdPort={beside.port}\n")
    for peer in own, beside:
        peer.reply_with(count(0))
    lib = Lintrove(machine).connect()
    assert lib.ReloadIpRules() == 0

    [folder] = machine.drive("c").glob("users/*/AppData/Roaming/Vantrel")
    (folder / "main.ini").write_text(f"[NET_MOD]\ncmdPort={own.port}\n")
    assert lib.connect().ReloadDomainRules() == 0
    assert (beside.requests, own.requests) == ([(1028, b"")], [(1052, b"")])
