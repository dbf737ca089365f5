"""The player port: who gets which answer, and how connections are admitted."""

import contextlib
import datetime
import hashlib
import os
import re
from pathlib import Path

import pytest

from kit import player, tracker
from kit.admin import ANTI_DOWNLOAD, ANTI_LEECH, AdminClient, player_target
from kit.server import PLAYER_PORT
from kit.waiting import wait_until

DATA = os.urandom(5000)
SERVER = "Server: Zelk Server/3.0\r\n"
NOT_FOUND = "HTTP/1.1 404 Not Found\r\n\r\n"
UNAUTHORIZED = "HTTP/1.1 401 Unauthorized\r\n\r\n"
BAD_RANGE = "HTTP/1.1 416 Requested Range Not Satisfiable\r\n\r\n"
CLOSED = ""
KEEP_ALIVE_TIMER = "02:"
WHOLE = (
    f"HTTP/1.1 200 OK\r\n{SERVER}Content-Type: application\r\nConnection: Keep-Alive\r\nCache-Control: no-cache\r\n"
    "pragma: no-cache\r\nAccept-Ranges: bytes\r\nContent-Length: 5000\r\n\r\n"
)
BROWSER, OWN, RMA = "User-Agent: Mozilla/5.0", "User-Agent: Vantrel 2.1", "User-Agent: RMA/1.0"


def partial(start, size=5000):
    return (
        f"HTTP/1.1 206 Partial content\r\n{SERVER}Content-Type: application/vnd.rn-realmedia\r\n"
        "Cache-Control: no-cache\r\npragma: no-cache\r\nConnection: Keep-Alive\r\n"
        f"Content-Length: {size - start}\r\nContent-Range: bytes {start}-{size - 1}/{size}\r\n\r\n"
    )


def error(number):
    return (
        f"HTTP/1.1 302 Found\r\n{SERVER}Connection: close\r\nCache-Control: no-cache\r\n"
        f"Location: http://www.vantrel.invalid/error{number}.htm\r\n\r\n"
    )


def md5(text):
    return hashlib.md5(text.encode()).hexdigest()


def local(target, ad=""):
    return (
        f"HTTP/1.1 302 Found\r\n{SERVER}Connection: close\r\nAdUrl: {ad}\r\nCache-Control: no-cache\r\n"
        f"Location: http://localhost:18680{target}{'&' if '?' in target else '?'}checksum={md5(target)}\r\n\r\n"
    )


def document(kind, length):
    return (
        f"HTTP/1.1 200 OK\r\n{SERVER}Content-Type: text/{kind}\r\nCache-Control: no-cache\r\npragma: no-cache\r\n"
        f"Content-Length: {length}\r\nConnection: close\r\n\r\n"
    )


@pytest.fixture
def admin(server):
    # Far enough from midnight, wherever that is, for the day's keycode to last through the test.
    server.machine.environment["TZ"] = f"TST{datetime.datetime.utcnow().hour - 12:+d}"
    with AdminClient(server.start().admin_port) as client:
        yield client


@pytest.fixture
def link(machine, admin):
    return admin.publish_file(machine.put("D:\\a.mp4", DATA), ad="http://own.invalid/")


def test_each_request_takes_its_route(server, admin, link):
    url, base = link.target, link.target.rpartition("/")[0]
    tagged = f"{url}?tag={md5(base).upper()}"
    summed = f"{url}?x=1&checksum={md5(url + '?x=1')}"
    unknown, huge = player_target(bytes(20), 5000), player_target(link.hash, 2**32 - 1000)
    stored = next((server.folder / "down_seeds").glob("*.torrent")).read_bytes()
    metafile = (
        f"HTTP/1.1 200 OK\r\n{SERVER}Connection: close\r\nCache-Control: no-cache\r\n"
        f"Content-Length: {len(stored)}\r\n\r\n"
    )
    today = datetime.datetime.utcnow()

    def keyed(password, day=today):
        return url + "?keycode=" + md5(f"{password}127.0.0.2{day.year}{day.month}{day.day}").upper()

    def set_domain_rules(rules):
        (server.folder / "dn.rule").write_text(rules)
        admin.reload_domain_rules()

    # A row is a request and the head of its answer, or a change that holds for the rows below it.
    table = [
        (url, [], WHOLE),
        (url, [BROWSER], WHOLE),
        (url, [RMA], WHOLE),
        (url, ["User-Agent: curl ZELK"], WHOLE),
        (url, [OWN], local(url)),
        (url, ["User-Agent: NSPlayer/12"], local(url)),
        (url, ["User-Agent: Windows-Media-Player/12"], local(url)),
        (url, [RMA, "X: ZELK"], local(url)),
        (url, [BROWSER, "X: ZELK"], error(1)),
        (tagged, [BROWSER], local(tagged)),
        (f"{url}?at={md5(base)}", [RMA], local(f"{url}?at={md5(base)}")),
        (summed, [BROWSER], local(summed)),
        (summed.replace("x=1", "x=2"), [BROWSER], WHOLE),
        (tagged, [], WHOLE),
        (url + "?request=torrent", [OWN], metafile),
        (url + "?request=torrent", [BROWSER], WHOLE),
        (url, ["Range: bytes=1000-1999"], partial(1000)),
        (url, ["Range:bytes=4999-"], partial(4999)),
        (url, ["Range: bytes=5000-"], BAD_RANGE),
        (url, ["Range: bytes=-5"], BAD_RANGE),
        (huge, ["Range: bytes=3000000000-"], partial(3_000_000_000, 2**32 - 1000)),
        (unknown, [], NOT_FOUND),
        (unknown, [OWN], NOT_FOUND),
        (unknown, [RMA], NOT_FOUND),
        (f"/5000/{'x' * 40}/a.mp4", [], NOT_FOUND),
        (base + "/", [], NOT_FOUND),
        (base + "/?a=1", [], NOT_FOUND),
        (url + "?a&b=1", [], NOT_FOUND),
        (url + "x" * 1000, [], CLOSED),
        ("/index.html", [], CLOSED),
        ("/zelk.js", [], document("plain", 0)),
        ("/crossdomain.xml", [], document("xml", 117)),
        lambda: admin.set_ad(1, "http://global.invalid/\r\nInjected: 1"),
        (url, [OWN], local(url, "http://global.invalid/")),
        lambda: admin.set_ad(2),
        (url, [OWN], local(url, "http://own.invalid/")),
        lambda: admin.set_ad(1),
        lambda: admin.set_task_flags(ANTI_DOWNLOAD),
        (url, [BROWSER], error(2)),
        (url, [RMA], WHOLE),
        (url, [OWN], local(url + "?save=false")),
        (tagged, [BROWSER], local(tagged + "&save=false")),
        lambda: admin.set_task_flags(ANTI_LEECH),
        (url, [OWN], error(4)),
        (keyed(""), [], WHOLE),
        lambda: admin.set_limits(http=255, password="0123456789abcdefghijklmno"),
        (keyed(""), [], error(4)),
        (keyed("0123456789abcdefghi"), [], WHOLE),
        (keyed("0123456789abcdefghi", today - datetime.timedelta(days=1)), [], error(4)),
        lambda: admin.set_task_flags(0),
        lambda: set_domain_rules("isActive=1\nallow_deny=1\ndenyList:\nbegin\nBad.example\nend\n"),
        (url, [], UNAUTHORIZED),
        (url, ["Referer: https://good.example/bad.example"], WHOLE),
        (url, ["Referer: http://BAD.example/"], UNAUTHORIZED),
        (url, ["Referer: http://bad.example:80/"], UNAUTHORIZED),
        (url, ["Referer: http://bad.example./"], UNAUTHORIZED),
        (url, ["Referer: http://bad.example?x"], UNAUTHORIZED),
        (url, ["Referer: http://bad.example", "Accept: */*"], UNAUTHORIZED),
        (url + "?request=torrent", [BROWSER], UNAUTHORIZED),
        (url + "?request=torrent", [OWN], metafile),
        (unknown, [], NOT_FOUND),
        lambda: set_domain_rules("allow_deny=0\n"),
        (url, ["Referer: http://www.vantrel.invalid/"], WHOLE),
        (url, ["Referer: http://notvantrel.invalid/"], UNAUTHORIZED),
        lambda: set_domain_rules("isActive=0\n"),
        lambda: admin.set_limits(http=0),
        (url, [BROWSER], error(2)),
        (url, [RMA], error(3)),
        (unknown, [RMA], error(3)),
        (url, [OWN], local(url)),
        (url + "?request=torrent", [OWN], metafile),
    ]
    bodies = {WHOLE: DATA, partial(1000): DATA[1000:], partial(4999): DATA[4999:], metafile: stored}
    for row in table:
        if callable(row):
            row()
            continue
        target, headers, expected = row
        source = "127.0.0.2" if "keycode" in target else None
        head, body = player.get(target, *headers, source=source)
        assert head == expected, (target, headers)
        assert body == bodies.get(head, body), (target, headers)


def test_a_metafile_is_sent_whole_or_not_found(machine, server, admin):
    info_hash = os.urandom(20)
    admin.add_by_hash(info_hash, "waiting.mp4")
    assert player.get(player_target(info_hash, 1) + "?request=torrent", OWN)[0] == NOT_FOUND

    info = b"d6:lengthi%de4:name5:a.mp412:piece lengthi16384e6:pieces%d:%se"
    info %= (16384 * 100_000, 2_000_000, os.urandom(2_000_000))
    metafile = b"d8:announce19:http://127.0.0.1:9/4:info%se" % info
    _, info_hash = admin.add_torrent(machine.put("D:\\large.torrent", metafile))
    assert player.get(player_target(info_hash, 1) + "?request=torrent", OWN)[1] == metafile


def test_the_tracker_can_switch_the_ad_off(machine, server):
    central = machine.own(tracker.Tracker())
    server.start(MASTER=central.settings(), GLOBAL_AD={"bUseGlobalAdPath": 1, "strGlobalAdPath": "ad"})
    with AdminClient(server.admin_port) as admin:
        url = admin.publish_file(machine.put("D:\\a.mp4", DATA)).target
        wait_until(lambda: admin.status().logged_in, "the login")
    assert player.get(url, OWN)[0] == local(url, "ad")
    central.send(tracker.control(central.session, True))
    wait_until(lambda: player.get(url, OWN)[0] == local(url), "a redirect without the ad")


def test_an_address_has_one_connection_and_more_clients_get_more_servers(link):
    with contextlib.ExitStack() as stack:
        held = [stack.enter_context(player.connect("127.0.0.2"))]
        held[0].sendall(player.request_text("/zelk.pac"))
        assert player.read_reply(held[0])[1].startswith(b"function FindProxyForURL(url,host)")
        assert player.get(link.target, source="127.0.0.2")[0] == CLOSED

        held += [stack.enter_context(player.connect()) for _ in range(140)]
        request = player.request_text(link.target, "Range: bytes=1000-")
        for connection in held:
            connection.sendall(request)
        for index, connection in enumerate(held):
            assert player.read_reply(connection) == (partial(1000), DATA[1000:]), index


def test_an_idle_connection_is_probed(admin):
    def is_probed():
        rows = [line.split() for line in Path("/proc/thread-self/net/tcp").read_text().splitlines()[1:]]
        return any(row[1].endswith(f":{PLAYER_PORT:04X}") and row[5].startswith(KEEP_ALIVE_TIMER) for row in rows)

    with player.connect():
        wait_until(is_probed, "the keep-alive timer")


def test_only_a_sound_media_request_of_the_local_browser_is_taken(machine, admin):
    machine.network.ip("address add 203.0.113.1/24 dev lo")
    host = ["Host: 127.0.0.1:9"]
    for target, headers, source, taken in [
        ("http://127.0.0.1:9/a.flv", host, None, True),
        ("http://127.0.0.1:9/b.flv", host, "203.0.113.9", False),
        ("http://127.0.0.1:9/play?file=c.flv", host, None, False),
        ("/d.flv", [], None, False),  # the agent refuses a request without a host
    ]:
        # A request that was taken is closed too, after 50 s without data. Only a second one tells them apart.
        with player.connect(source) as connection:
            connection.sendall(player.request_text(target, *headers))
            player.get("/zelk.js")
            with contextlib.suppress(ConnectionError):
                connection.sendall(player.request_text("/zelk.js"))
            assert (player.read_reply(connection)[0] != CLOSED) == taken, target


def test_outsiders_meet_the_address_rules(machine, server, admin, link):
    machine.network.ip("address add 203.0.113.1/24 dev lo")
    (server.folder / "ip.rule").write_text("isActive=1\ndenyList:\nbegin\n203.0.113.7-203.0.113.7\nend\n")
    assert player.get(link.target, source="203.0.113.7")[0] == WHOLE
    admin.reload_ip_rules()
    for _ in range(2):
        assert player.get(link.target, source="203.0.113.7")[0] == CLOSED
        assert player.get(link.target, source="203.0.113.8")[0] == WHOLE
        server.stop()
        server.start()


def _stalled_player(target):
    """A player that asks and then reads nothing, whose small receive buffer is soon full."""
    connection = player.connect(receive_buffer=4096)
    connection.sendall(player.request_text(target))
    return connection


def _bytes_read_by(server):
    return int(re.search(r"rchar: (\d+)", Path(f"/proc/{server.process.pid}/io").read_text())[1])


def test_a_stalled_stream_is_not_read_again_and_resumes_with_every_byte(machine, server):
    content = os.urandom(4 << 20)
    server.start(MAIN={"htpLimit": 16000})
    with AdminClient(server.admin_port) as admin:
        link = admin.publish_file(machine.put("D:\\paused.mp4", content))
    head = WHOLE.replace("Content-Length: 5000", f"Content-Length: {len(content)}")

    with contextlib.ExitStack() as stack:
        stalled = [stack.enter_context(_stalled_player(link.target)) for _ in range(8)]
        connection = stack.enter_context(player.connect())
        connection.sendall(player.request_text(link.target))
        reader = stack.enter_context(connection.makefile("rb"))
        assert reader.readline() == b"HTTP/1.1 200 OK\r\n"
        # While the reader takes its first MiB the sender runs 64 times, which fills the stalled sockets.
        reader.read(1 << 20)
        before = _bytes_read_by(server)
        assert len(reader.read(2 << 20)) == 2 << 20
        # What is read of the file is what the reader gets, and nothing again and again for the others.
        assert _bytes_read_by(server) - before < 4 << 20

        for number, stalled_player in enumerate(stalled):
            assert player.read_reply(stalled_player) == (head, content), number
