"""The downloads that Lintrove makes itself."""

import hashlib
import random
import re
import threading

import pytest
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.ioloop import IOLoop
from pyftpdlib.servers import FTPServer

from kit.lintrove import Lintrove
from kit.scripted import AdminPeer, ScriptedServer
from kit.waiting import wait_until

CONTENT = random.Random(8).randbytes(2_000_000)
FOLDER = "D:\\下载\\新\\"


@pytest.fixture
def peer(machine):
    return machine.own(AdminPeer())


@pytest.fixture
def lib(machine, peer):
    (machine.folder / "main.ini").write_text(f"[NET_MOD]\ndownPath={FOLDER}\n", encoding="gbk")
    return Lintrove(machine).connect()


def start(lib, address):
    result, key = lib.add(address)
    assert (result, key) == (0, hashlib.sha1(address.encode("gbk")).hexdigest().upper().encode())
    return key


def assert_arrives(machine, name, folder=FOLDER):
    wait_until(machine.file(folder + name).exists, name)
    assert machine.file(folder + name).read_bytes() == CONTENT, name
    assert not machine.file(folder + name + ".!mv").exists()


def read_when_there(lib, key, offset, size=1):
    return wait_until(lambda: lib.read(key, offset, size)[1], f"the byte at {offset}")


def count_idle_threads(lib):
    """A sanitizer adds a thread of its own when the first is started, so one download has to run first."""
    key = start(lib, lib.machine.own(Origin(lambda connection, _: connection.wait_for_close())).url("none"))
    idle_threads = lib.thread_count() - 1
    assert lib.DeleteTask(key) == 0
    wait_until(lambda: lib.thread_count() == idle_threads, "the download's thread to end")
    return idle_threads


def assert_given_up(lib, name, idle_threads):
    wait_until(lambda: lib.thread_count() == idle_threads, "the download's thread to end")
    assert not lib.machine.file(FOLDER + name).exists()


class Origin(ScriptedServer):
    """Serves CONTENT with `script(connection, offset asked for)`."""

    def __init__(self, script):
        self.heads, self.offsets = [], []

        def serve(connection):
            self.heads.append(connection.read_head().decode("gbk"))
            asked = re.search(r"\r\nRange: bytes=(\d+)-\r\n", self.heads[-1])
            self.offsets.append(int(asked[1]) if asked else 0)
            script(connection, self.offsets[-1])

        super().__init__(serve)

    def url(self, name="a.mp4"):
        return f"http://127.0.0.1:{self.port}/{name}"


def head(offset=0, end=len(CONTENT)):
    if (offset, end) == (0, len(CONTENT)):
        return b"HTTP/1.1 200 OK\r\ncontent-LENGTH: %d\r\n\r\n" % end
    return b"HTTP/1.1 206 Partial\r\ncontent-range: bytes %d-%d/%d\r\n\r\n" % (offset, end - 1, len(CONTENT))


def chunks(data):
    parts = [data[i : i + 70_001] for i in range(0, len(data), 70_001)]
    return b"".join(b"%x\r\n%s\r\n" % (len(part), part) for part in parts + [b""])


def splits_its_head(connection, offset):
    connection.trickle(head())
    connection.send(CONTENT, b"and more than it announced")
    connection.wait_for_close()


def drops_twenty_times(connection, offset):
    connection.send(head(offset), CONTENT[offset : offset + 100_000])


def drops_and_ignores_ranges(connection, offset):
    connection.send(head(), CONTENT[: 700_000 * (connection.number + 1)])


def sends_chunks(connection, offset):
    connection.send(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", chunks(CONTENT))
    connection.wait_for_close()


def drops_and_then_sends_chunks_from_the_start(connection, offset):
    (sends_chunks if offset else drops_twenty_times)(connection, offset)


def states_no_length(connection, offset):
    connection.send(b"HTTP/1.0 200 OK\r\n\r\n", CONTENT)


def sends_short_ranges_and_starts_late(connection, offset):
    offset = offset if connection.number else 1000
    end = min(offset + 900_000, len(CONTENT))
    connection.send(head(offset, end), CONTENT[offset:end])
    connection.wait_for_close()


def sends_a_start_and_waits(connection, offset):
    connection.send(head(offset), CONTENT[offset : offset + 1000])
    connection.wait_for_close()


def test_http_downloads_end_byte_identical(machine, lib, peer):
    def redirects(connection, offset):
        connection.send(b"HTTP/1.1 302 Found\r\nlocation: %s\r\n\r\n" % origins[1].url("moved").encode())

    scripts = [splits_its_head, drops_twenty_times, drops_and_ignores_ranges, sends_chunks, states_no_length]
    scripts += [drops_and_then_sends_chunks_from_the_start, sends_short_ranges_and_starts_late, redirects]
    origins = [machine.own(Origin(script)) for script in scripts]
    for script, origin in zip(scripts, origins):
        start(lib, origin.url(script.__name__ + "誠"))
    for script in scripts:
        assert_arrives(machine, script.__name__ + "誠")

    assert origins[2].heads[1] == (
        "GET /drops_and_ignores_ranges誠 HTTP/1.1\r\nAccept: */*\r\nAccept-Language: zh-cn\r\n"
        "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.2; SV1; .NET CLR 1.1.4322)\r\n"
        f"Host: 127.0.0.1:{origins[2].port}\r\nRange: bytes=700000-\r\nConnection: Keep-Alive\r\n\r\n"
    )
    assert peer.requests == [(1033, bytes(40) + b"\2\1")] * len(scripts)


def test_a_reader_far_ahead_moves_the_download(machine, lib, peer):
    def script(connection, offset):
        if connection.number == 0:
            return sends_a_start_and_waits(connection, offset)
        connection.send(head(offset), CONTENT[offset:])

    origin = machine.own(Origin(script))
    old_file = machine.file(machine.put(FOLDER + "a.mp4", b"old"))
    key = start(lib, origin.url())
    read_when_there(lib, key, 999)
    assert lib.read(key, 990, 100) == (0, CONTENT[990:1000])
    assert lib.read(key, 1000, 1) == lib.read(key, 100_000, 1) == lib.read(key, 1 << 32, 1) == (-11, b"")
    assert (lib.PlayTask(key, 0), lib.CheckPlayTask(key)) == (0, -21)
    assert start(lib, origin.url()) == key

    assert lib.read(key, 600_000, 1) == (-11, b"")
    wait_until(lambda: not machine.file(FOLDER + "a.mp4.!mv").exists(), "the download's end")
    assert old_file.read_bytes() == CONTENT
    assert origin.offsets == [0, 600_000, 1000]
    assert lib.read(key, len(CONTENT) - 5, 100) == (0, CONTENT[-5:])
    assert lib.read(key, len(CONTENT), 1) == (0, b"")

    assert lib.DeleteTask(key) == 0
    assert lib.read(key, 0, 1) == (-6, b"")
    assert len(peer.requests) == 2

    other = b"A" * 40
    assert (lib.read(other, 0, 1, play_value=3)[0], lib.CheckPlayTask(other)) == (-5, -5)
    assert lib.PlayTask(other, 3) == 0
    assert (lib.read(other, 0, 1, play_value=3), lib.CheckPlayTask(other)) == ((0, b""), 0)


def test_a_body_without_length_that_breaks_off_is_not_taken_for_whole(machine, lib):
    stored = threading.Event()

    def script(connection, offset):
        connection.send(b"HTTP/1.0 200 OK\r\n\r\nabc")
        stored.wait()
        connection.reset()

    idle_threads = count_idle_threads(lib)
    read_when_there(lib, start(lib, machine.own(Origin(script)).url()), 2)
    stored.set()
    assert_given_up(lib, "a.mp4", idle_threads)


def test_clearing_the_library_stops_every_download(machine, lib):
    def endless(connection, offset):
        connection.send(b"HTTP/1.0 200 OK\r\n\r\n")
        while True:
            connection.trickle(CONTENT)

    idle_threads = count_idle_threads(lib)
    read_when_there(lib, start(lib, machine.own(Origin(endless)).url("a.mp4")), 0)
    read_when_there(lib, start(lib, machine.own(Origin(sends_a_start_and_waits)).url("b.mp4")), 0)
    assert lib.export("_ClearLintrove") == 0
    assert_given_up(lib, "a.mp4", idle_threads)
    assert sorted(file.name for file in machine.file(FOLDER).iterdir()) == ["a.mp4.!mv", "b.mp4.!mv"]


def test_addresses_cannot_leave_the_download_folder(machine, lib):
    origin = machine.own(Origin(states_no_length))
    too_long = origin.url("").ljust(251, "a")
    for address in [origin.url(name) for name in ["", ".", "..", "nul", "a\r\nX: y"]] + [too_long, "a.mp4"]:
        assert lib.add(address)[0] == -5, address
    assert lib.add(origin.url().upper())[0] == lib.add("http://nowhere.invalid/a.mp4")[0] == -14
    assert origin.connections == 0

    start(lib, origin.url("a\\..\\..\\b.mp4"))
    assert_arrives(machine, "a .. .. b.mp4")


def test_without_a_setting_the_download_goes_to_a_data_drive(machine, peer):
    start(Lintrove(machine).connect(), machine.own(Origin(states_no_length)).url())
    [file] = wait_until(lambda: list(machine.root.glob("drives/[de]/zelkMedia/a.mp4")))
    assert file.read_bytes() == CONTENT


class FtpOrigin:
    """A real FTP server. `handler` may override how it answers."""

    def __init__(self, folder, handler=FTPHandler):
        self.commands = commands = []

        class Recording(handler):
            authorizer = DummyAuthorizer()
            banner = "Welcome. " * 20  # long enough to be sent as a reply of several lines

            def pre_process_command(self, line, *rest):
                commands.append(line)
                super().pre_process_command(line, *rest)

        Recording.authorizer.add_anonymous(str(folder))
        Recording.authorizer.add_user("me", "p@ss", str(folder))
        self._server = FTPServer(("127.0.0.1", 0), Recording, ioloop=IOLoop())
        self.address = f"127.0.0.1:{self._server.address[1]}"
        self._stopping = False
        self._thread = threading.Thread(target=self._run)
        self._thread.start()

    def _run(self):
        while not self._stopping:
            self._server.ioloop.loop(timeout=0.05, blocking=False)
        self._server.close_all()

    def close(self):
        self._stopping = True
        self._thread.join()


@pytest.fixture
def ftp_folder(tmp_path):
    for name in "abc":
        (tmp_path / name).write_bytes(CONTENT)
    return tmp_path


class CutsFirstTransfer(FTPHandler):
    def ftp_RETR(self, file):
        if self._restart_position:
            return super().ftp_RETR(file)
        self.push_dtp_data(CONTENT[:300_000], cmd="RETR")


def test_ftp_downloads_end_byte_identical(machine, lib, ftp_folder):
    origin = machine.own(FtpOrigin(ftp_folder))
    start(lib, f"ftp://{origin.address}/a")
    assert_arrives(machine, "a")
    assert origin.commands == ["USER anonymous", "PASS Hycdsp@", "TYPE I", "SIZE /a", "PASV ", "REST 0", "RETR /a"]

    with open(machine.folder / "main.ini", "a") as settings:
        settings.write("[LINTROVE]\nftpAnonymousPwd=who@\n")
    start(lib, f"ftp://{origin.address}/b")
    assert_arrives(machine, "b")
    assert "PASS who@" in origin.commands

    cutting = machine.own(FtpOrigin(ftp_folder, CutsFirstTransfer))
    start(lib, f"ftp://me:p@ss@{cutting.address}/c")
    assert_arrives(machine, "c")
    assert "REST 300000" in cutting.commands


def test_ftp_refusals_end_the_download(machine, lib, ftp_folder):
    class NoRestart(CutsFirstTransfer):
        def ftp_REST(self, line):
            self.respond("502 Not here.")

    class NoSize(FTPHandler):
        def ftp_SIZE(self, path):
            self.respond("500 What?")

    idle_threads = count_idle_threads(lib)
    cases = [
        (NoRestart, "me:p@ss", "a", "REST 300000"),
        (NoSize, "me:p@ss", "a", "SIZE /a"),
        (FTPHandler, "me:p@ss", "missing", "SIZE /missing"),
    ]
    for handler, login, name, last_command in cases:
        origin = machine.own(FtpOrigin(ftp_folder, handler))
        start(lib, f"ftp://{login}@{origin.address}/{name}")
        assert_given_up(lib, name, idle_threads)
        assert origin.commands[-1] == last_command


def test_a_part_that_begins_elsewhere_than_asked_is_taken_and_paused(machine, lib):
    """Each part is the byte just before the last one sent, so the next connection must move on."""

    def sends_the_byte_before_the_last(connection, offset):
        last = len(CONTENT) - 1 - connection.number
        connection.send(head(last, last + 1), CONTENT[last : last + 1])

    origin = machine.own(Origin(sends_the_byte_before_the_last))
    key = start(lib, origin.url())
    assert read_when_there(lib, key, len(CONTENT) - 1) == CONTENT[-1:]
    wait_until(lambda: len(origin.offsets) >= 2, "the connection after the pause")
    assert read_when_there(lib, key, len(CONTENT) - 2) == CONTENT[-2:-1]
    # Without the pause the third connection would follow the second at once.
    assert lib.read(key, len(CONTENT) - 3, 1) == (-11, b"")
    assert origin.offsets[:2] == [0, 0]
