"""Link import, with stand-ins for the link's server and for the player on this machine."""

import hashlib

import pytest

from kit.admin import PLAYER_PORT, scramble_link_hash
from kit.lintrove import Lintrove, buffer
from kit.scripted import AdminPeer, FixedHttpServer

PLAIN = bytes(range(1, 21))
TASK = "/4096/" + scramble_link_hash(PLAIN).hex().upper()
TAG = hashlib.md5(TASK.encode()).hexdigest()
CHECKSUM = "c" * 32
ANSWER = b"A1" * 20
UNSET = bytes(buffer(40))
ZELK_LINK = f"ZELK://4096|{PLAIN.hex()}{'x' * 30}|東.mp4|"

ACCEPT = "Accept: application/vnd.ms-powerpoint, application/msword, */*\r\nAccept-Language: zh-cn\r\n"
AGENT = "User-Agent: Vantrel 2.0\r\n"
END = "Connection: Keep-Alive\r\n\r\n"


def redirect(ad="AdUrl: 广告\r\n", server="Zelk Server/3.0", checksum=CHECKSUM):
    location = f"http://localhost:1{TASK}/東.mp4?tag=x&save=false&checksum={checksum}"
    head = f"HTTP/1.1 302 Found\r\nServer: {server}\r\nHttpUrl: u\r\n{ad}Location: {location}\r\n\r\n"
    return head.encode("gbk")


@pytest.fixture
def lib(machine):
    machine.own(AdminPeer())
    return Lintrove(machine).connect()


@pytest.fixture
def player(machine):
    return machine.own(FixedHttpServer(b"HTTP/1.1 200 OK\r\ntaskHash=" + ANSWER + b"\r\n\r\n", PLAYER_PORT))


@pytest.fixture
def source(machine):
    return machine.own(FixedHttpServer(redirect()))


def http_link(source):
    return f"HTTP://127.0.0.1:{source.port}{TASK}/東.mp4"


def test_a_zelk_link_goes_straight_to_the_player(lib, player):
    assert lib.SetSource("a\r\nX: y") == -5
    assert lib.add(ZELK_LINK) == (0, ANSWER)
    assert lib.SetSource("site") == 0
    assert lib.add(ZELK_LINK) == (0, ANSWER)
    start = f"GET {TASK}/東.mp4?at={TAG} HTTP/1.1\r\n{ACCEPT}Accept-Encoding: gzip, deflate\r\n{AGENT}"
    start += "Host: 127.0.0.1:18680\r\n"
    assert player.requests == [start + END, start + "Source: site\r\n" + END]


def test_an_http_link_goes_to_its_server_and_then_to_the_player(lib, source, player):
    link, ad = http_link(source), bytearray(2048)
    assert lib.add(link, ad) == (0, ANSWER)
    assert ad.rstrip(b"\0").decode("gbk") == "广告"
    assert lib.SetSource("site") == 0
    assert lib.add(link) == (0, ANSWER)

    headers = f" HTTP/1.1\r\n{ACCEPT}Accept-Encoding: gzip,deflate\r\n{AGENT}"
    first = f"GET {TASK}/東.mp4?tag={TAG}{headers}Host:127.0.0.1:{source.port}\r\n"
    with_source = "Referer: site\r\nZelkServer: unknown\r\nSource: site\r\n"
    assert source.requests == [first + END, first + with_source + END]
    second = f"GET {TASK}/東.mp4?tag={TAG}&save=false&checksum={CHECKSUM}{headers}Host: localhost:18680\r\n"
    second += f"Referer: Referer: {link}?tag={TAG}\r\nZelkServer: Zelk Server/3.0\r\n"
    assert player.requests == [second + END, second + "HttpUrl: u\r\nSource: site\r\n" + END]


def test_a_long_ad_address_is_cut_to_its_buffer(lib, source, player):
    source.reply = redirect(ad="AdUrl: " + "广" * 4000 + "\r\n")
    ad = bytearray(2048)
    assert lib.add(http_link(source), ad) == (0, ANSWER)
    assert ad == "广".encode("gbk") * 1023 + bytes(2)


def test_each_failure_has_its_code(lib, source, player):
    good_answer = player.reply
    for reply, result in [
        (b"", -3),
        (b"HTTP/1.1 302 Found\r\nLocation: http://www.vantrel.invalid/error4.htm\r\n\r\n", -20),
        (b"HTTP/1.1 404 Not Found\r\n\r\n", -1),
        (redirect(ad=""), -11),
        (b"HTTP/1.1 302 Found\r\nAdUrl: \r\n\r\n", -11),
        (redirect(checksum=CHECKSUM[1:]), -5),
        (redirect(server="a\nX: y"), -2),
    ]:
        source.reply = reply
        assert lib.add(http_link(source)) == (result, UNSET), reply
    for link, result in [
        (ZELK_LINK[:-1], -1),
        (ZELK_LINK.replace("0102", "01z2"), -1),
        (ZELK_LINK.replace("mp4", "\r\nX: y"), -5),
        ("REZO://short|a.mp4", -5),
        (f"http://nowhere.invalid{TASK}/a.mp4", -5),
        (f"http://127.0.0.1:1{TASK}/a.mp4", -2),
    ]:
        assert lib.add(link) == (result, UNSET), link
    assert player.requests == []

    source.reply = redirect()
    for reply, zelk_result, http_result in [
        (b"", -3, -3),
        (b"HTTP/1.1 504 Disk not enough\r\n\r\n", -1, -13),
        (good_answer[:-5], -1, -11),
        (good_answer[:-10] + b"\r\nConnection: close\r\n\r\n", -1, -11),
    ]:
        player.reply = reply
        assert (lib.add(ZELK_LINK), lib.add(http_link(source))) == ((zelk_result, UNSET), (http_result, UNSET))
    player.close()
    assert (lib.add(ZELK_LINK)[0], lib.add(http_link(source))[0]) == (-4, -2)
