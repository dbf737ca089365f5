"""Lintrove against the real server."""

import hashlib
import random
import re
import socket
import struct
import time

import pytest

from kit.admin import ADMIN_PORT, BY_NAME, AdminClient, hash_field, unscramble_link_hash
from kit.lintrove import DIR_TASK, HTTP, PEER, REZO, TASK_FILE, TASK_INFO, ZELK, Lintrove, u32, value_of
from kit.network import listening_ports
from kit.peer import BLOCK, Peer, Torrent, new_peer_id
from kit.player import get
from kit.scripted import FixedHttpServer
from kit.server import PLAYER_PORT
from kit.services import process_ids
from kit.waiting import wait_until

FOLDER = "D:\\电影誠\\"
FILES = {name: random.Random(name).randbytes(70_000 + len(name)) for name in ["東京.mp4", "第二集誠.flv"]}
ANSWER = b"A1" * 20


@pytest.fixture
def lib(machine, server):
    server.start(ZELKSERVER={"AddrStyle": 1, "IP": "127.0.0.1"}, GLOBAL_AD={"bUseGlobalAdPath": 0})
    return Lintrove(machine).connect()


def publish(lib, files=FILES, ad=None):
    """Gives the folder's entries by file name."""
    for name, content in files.items():
        lib.machine.put(FOLDER + name, content)
    assert lib.PublishPath(FOLDER, ad) == 0
    wait_until(lambda: count_tasks(lib) == len(files), "the files to be published")
    return {entry.name.partition("|")[0]: entry for entry in lib.entries("ListDirActiveTasks", DIR_TASK, 0, FOLDER)}


def count_tasks(lib):
    count = u32()
    assert lib.CountDirTasks(FOLDER, count) == 0
    return value_of(count)


def fetch(link, *headers, source=None):
    """(status, body); the status is None when the server turns the connection away."""
    host, port, target = re.fullmatch(r"HTTP://(.*?):(\d+)(/.*)", link).groups()
    try:
        head, body = get(target, *headers, source=source, host=host, port=int(port))
    except ConnectionError:
        head, body = "", b""
    return int(head.split()[1]) if head else None, body


def foreign_torrent(data, name, ad=b""):
    """The server takes no metafile of its own tracker as a download."""
    own = Torrent.make(data, name)
    info = own.metainfo[own.metainfo.index(b"4:info") + 6 : own.metainfo.rindex(b"8:announce")]
    return own._replace(metainfo=b"d5:adurl%d:%s4:info%se" % (len(ad), ad, info), hash=hashlib.sha1(info).digest())


@pytest.fixture
def player(machine, lib):
    """Stands in for the player. The server has the usual port, so the library is told of another."""
    player = machine.own(FixedHttpServer(b"HTTP/1.1 200 OK\r\ntaskHash=" + ANSWER + b"\r\n\r\n"))
    settings = machine.folder / "main.ini"
    usual = settings.read_bytes()
    settings.write_bytes(usual.replace(b"htpPort=%d" % PLAYER_PORT, b"htpPort=%d" % player.port))
    lib.connect()
    settings.write_bytes(usual)
    return player


def import_link(lib, link):
    """(result, ad address)"""
    ad = bytearray(2048)
    # The server sees the last connection from this address end a moment after the library has closed it.
    result = wait_until(lambda: (added := lib.add(link, ad))[0] not in (-2, -3) and added, "an answer")
    assert result[0] != 0 or result[1] == ANSWER
    return result[0], ad.rstrip(b"\0").decode("gbk")


def test_it_finds_a_server_that_had_to_move(machine, server):
    with socket.create_server(("127.0.0.1", ADMIN_PORT)):
        server.start(MAIN={"upLimit": 400, "npLimit": 21, "htpLimit": 77})
        lib = Lintrove(machine).connect()
        status = lib.status()
    assert server.admin_port != ADMIN_PORT
    assert (status.htp_port, status.htp_limit, status.up_limit, status.np_limit) == (PLAYER_PORT, 77, 100, 21)

    server.stop()
    assert lib.GetServerStatus(bytearray(76)) in (-2, -3)
    server.start()
    assert lib.connect().status().tasks == 0


@pytest.mark.presets("windows")
def test_it_stops_the_service_and_starts_it_again(machine, server):
    lib = Lintrove(machine)
    assert not lib.export("_Net_StopRemoteService")
    assert machine.run("Ostrand", "--install").returncode == 0
    wait_until(lambda: lib.export("_Net_ConnectRemoteSever"), "the installed service")

    for start, success in [("_Net_StartRemoteService", True), ("_ReInitLintrove", 0)]:
        # The program that started the service has the same name, and must not be ended in its place.
        wait_until(lambda: len(process_ids(machine, "Ostrand.exe")) == 1, "the starter to end")
        assert lib.export("_Net_StopRemoteService")
        assert lib.ReloadIpRules() == -10
        wait_until(lambda: ADMIN_PORT not in listening_ports(), "the service to stop")
        # On a busy machine the start can outlast the library's five seconds.
        wait_until(lambda: lib.export(start) == success, "the service to start")
        assert lib.status().htp_port == PLAYER_PORT


def test_all_three_link_forms_name_the_published_files(lib, player):
    assert lib.ExportLinks("", False, 0, 0, 0, HTTP, 0) == -23
    tasks = publish(lib, ad="广告")
    batch, queued = u32(), u32(9)
    assert (lib.GetPublishProgress(batch, queued), value_of(batch), value_of(queued)) == (0, 2, 0)

    forms = [lib.exported_links(form) for form in (HTTP, REZO, ZELK)]
    assert [len(links) for links in forms] == [2, 2, 2]
    for http_link, rezo_link, zelk_link in zip(*forms):
        _, _, host, size, link_hash, name = http_link.split("/")
        assert (http_link[:7], host, int(size)) == ("HTTP://", "127.0.0.1:18680", len(FILES[name]))
        assert hash_field(unscramble_link_hash(bytes.fromhex(link_hash))) == tasks[name].hash
        assert fetch(http_link) == (200, FILES[name])

        assert import_link(lib, http_link) == import_link(lib, rezo_link) == (0, "广告")
        assert import_link(lib, zelk_link) == (0, "")
        assert [head.partition("?")[0] for head in player.requests[-3:]] == [f"GET /{size}/{link_hash}/{name}"] * 3

    [found] = lib.exported_links(HTTP, name_form=1, text="東京", condition=BY_NAME)
    assert found.endswith("/电影誠\\東京.mp4")
    assert lib.UnpublishPath(FOLDER) == 0
    assert count_tasks(lib) == 0


def test_a_rezo_link_is_imported_only_with_the_key_that_made_it(machine, lib, player):
    publish(lib, {"a.mp4": b"content"})
    [usual] = lib.exported_links(REZO)
    with open(machine.folder / "main.ini", "a") as settings:
        settings.write("\n[LINTROVE]\nrezoKey=0123456789\n")
    [own] = lib.exported_links(REZO)
    assert (import_link(lib, usual)[0], import_link(lib, own)[0]) == (-5, 0)


def test_limits_rules_and_the_global_ad_take_effect(machine, lib, player):
    [task] = publish(lib, {"a.mp4": b"content"}).values()
    [link] = lib.exported_links(HTTP)

    ad = "|".join(["广" * 127 + "a"] * 5) + "b"
    assert len(ad.encode("gbk")) == 1280
    assert lib.SetAdPath(socket.htonl(1), "", ad) == 0
    assert import_link(lib, link) == (0, ad)
    assert lib.SetAdPath(socket.htonl(2), "", "") == lib.SetAdPath(0, FOLDER, "own") == 0
    assert import_link(lib, link) == (0, "own")

    assert lib.SetGlobalConfig("secret", 10, 20, 30, 80, 0) == 0
    status = lib.status()
    assert (status.up_limit, status.np_limit, status.src_limit, status.htp_limit) == (10, 20, 30, 0)
    assert fetch(link)[0] == 302
    assert lib.SetGlobalConfig("", 0, 20, 30, 80, 255) == 0
    assert fetch(link) == (200, b"content")

    assert lib.SetTaskLimits(0, FOLDER, 4, 5, 6, 1, 2) == 0
    [limited] = lib.entries("ListDirActiveTasks", DIR_TASK, 0, FOLDER)
    assert (limited.up_limit, limited.np_limit, limited.src_limit, lib.task_info(task.hash).flags) == (4, 5, 6, 1)
    assert import_link(lib, link)[0] == -20
    assert lib.SetTaskFlags(0, FOLDER, 1, 0) == 0

    rules = "isActive=1\nallow_deny=1\nallowList:\nbegin\nend\ndenyList:\nbegin\n{}\nend\n"
    (machine.folder / "ip.rule").write_text(rules.format("203.0.113.4-203.0.113.4"), newline="\r\n")
    (machine.folder / "dn.rule").write_text(rules.format("bad.example"), newline="\r\n")
    assert lib.ReloadIpRules() == lib.ReloadDomainRules() == 0
    machine.network.ip("address add 203.0.113.4/32 dev lo")
    assert fetch(link, "Referer: http://good.example/", source="203.0.113.4")[0] is None
    assert fetch(link, "Referer: http://bad.example/")[0] == 401
    assert fetch(link, "Referer: http://good.example/") == (200, b"content")


def test_task_file_and_peer_lists_carry_the_true_values(machine, lib):
    data = random.Random(1).randbytes(6 * BLOCK)
    torrent = foreign_torrent(data, "電影.mp4")
    started = int(time.time()) - 1  # the server's clock may be a tick behind
    result, hash_text = lib.add(machine.put("D:\\种子.torrent", torrent.metainfo))
    assert (result, hash_text) == (0, hash_field(torrent.hash))
    assert lib.add(machine.put("D:\\bad.torrent", b"d4:info"))[0] == -12

    peer_id = new_peer_id()
    with Peer.join(torrent.hash, peer_id, source="127.0.0.9").seed(torrent, data, pieces=[0]) as seeder:
        wait_until(lambda: lib.task_info(hash_text).have == torrent.piece_length, "the first piece")
        [task] = lib.entries("ListTasks", TASK_INFO)
        [active] = lib.entries("ListDirActiveTasks", DIR_TASK, 0, None)
        [file] = lib.entries("ListTaskFiles", TASK_FILE, hash_text)
        [peer] = lib.entries("ListTaskPeers", PEER, hash_text)
        address, port = seeder.socket.getsockname()
        # The server may ask for a block more than once, and counts each answer's 13 bytes of framing.
        sent = lambda: len(seeder.requests) * (BLOCK + 13)
        wait_until(lambda: lib.entries("ListTaskPeers", PEER, hash_text)[0].downloaded == sent(), "the count")

    for entry in task, active:
        assert (entry.hash, entry.size_high, entry.size, entry.have) == (hash_text, 0, len(data), 2 * BLOCK)
        assert (entry.kind, entry.state, entry.peers, entry.files) == (2, 1, 1, 1)
    assert task.name == "D:\\zelkMedia\\電影.mp4|" and started <= task.created <= time.time()
    assert file == (len(data), 2 * BLOCK, 0, "D:\\zelkMedia\\電影.mp4.!mv")
    assert (peer.id, peer.address, peer.port) == (peer_id, socket.inet_aton(address), struct.pack(">H", port))

    assert (lib.PauseTask(hash_text, 0), lib.task_info(hash_text).state) == (0, 2)
    assert (lib.StartTask(None, 1), lib.task_info(hash_text).state) == (0, 1)
    assert lib.DeleteTask(hash_text) == 0
    assert lib.ListTaskFiles(hash_text, bytearray(520), u32(520), u32()) == -11


def test_a_reply_of_megabytes_arrives_whole(machine, lib):
    hashes = []
    for number in range(50):
        metafile = foreign_torrent(b"%d" % number, f"{number}.mp4", ad=b"x" * 60_000).metainfo
        hashes.append(lib.add(machine.put(f"D:\\{number}.torrent", metafile))[1])
    with AdminClient() as admin:
        assert len(admin.call(1038)) > 3_000_000

    tasks = lib.entries("ListTasks", TASK_INFO)
    assert {task.hash: task.name for task in tasks} == {
        hash_text: f"D:\\zelkMedia\\{number}.mp4|".ljust(509, "x") for number, hash_text in enumerate(hashes)
    }
