"""The server is killed while it publishes and downloads, again and again, on the same files."""

import contextlib
import os
import random
import re
import socket
import sqlite3
import threading
import time

import pytest

from kit.admin import ADMIN_PORT, START, AdminClient
from kit.content import Publication, check_offer, new_download
from kit.crowd import Crowd
from kit.peer import PLAIN, Peer, Torrent
from kit.server import STARTED_LINE
from kit.task_rows import store_vanished_downloads
from kit.waiting import PATIENCE, wait_until

KEPT_TASKS = 12
# What the start logs when it publishes a file in place of the row that names it.
PUBLISHED_ANEW = "is published anew, and keeps its row until then"
# Files that one start publishes in place of their rows: the publisher rests after each, so a kill as the start
# has queued them all comes before most are published.
FILES_PUBLISHED_ANEW = 8
# The task kinds of the database's type column.
TASK_KIND_SHARE, TASK_KIND_UPLOAD = 1, 3


class Ledger:
    """What the server has been given, and what it has been seen to list."""

    def __init__(self, server):
        self.server = server
        self.given = []
        self.listed = set()
        self.whole = set()
        self.just_published = threading.Event()

    def admin(self):
        return AdminClient(self.server.admin_port)

    def look(self, admin, content):
        """How many of its bytes the server has."""
        task = admin.task(content.hash)
        if not task:
            return 0
        self.listed.add(content)
        if task.have == len(content.data):
            self.whole.add(content)
        return task.have

    def follow(self, crowd, admin, content):
        before = self.look(admin, content)
        while content not in self.whole and not crowd.is_leaving():
            crowd.dawdle(0.002)
            crowd.count("progress", self.look(admin, content) > before)

    def publish(self, crowd):
        content = Publication(self.server.machine, random.randrange(1000, 2 << 20))
        self.given.append(content)
        with self.admin() as admin:
            crowd.dawdle(0.05)
            content.add(admin)
            while not self.look(admin, content) and not crowd.is_leaving():
                pass
            self.just_published.set()

    def download(self, crowd, content=None):
        with self.admin() as admin:
            if not content:
                content = new_download(self.server.machine, random.randrange(1000, 3 << 20))
                self.given.append(content)
                content.add(admin)
                self.look(admin, content)
            admin.set_state(content.hash, START)
            with Peer.join(content.hash, framing=PLAIN).seed(content.torrent, content.data):
                self.follow(crowd, admin, content)

    def unfinished(self):
        return [content for content in self.given if content not in self.whole]

    def crowd(self):
        """Two downloaders, which first go on with what the last kill has interrupted."""
        interrupted = self.unfinished()
        self.just_published.clear()

        def download(crowd):
            content = None
            with contextlib.suppress(IndexError):
                content = interrupted.pop()
            self.download(crowd, content)

        return Crowd(self.publish, download, download)

    def check(self):
        """After a start. Forgets what was never listed, and the oldest of what is whole."""
        with self.admin() as admin:
            for content in list(self.given):
                task = admin.task(content.hash)
                assert task or content not in self.listed, f"{content} is lost"
                pieces = 0
                if task:
                    with Peer.join(content.hash, framing=PLAIN) as peer:
                        pieces = check_offer(peer, content)
                is_whole = pieces == content.torrent.piece_count
                assert is_whole or content not in self.whole, f"{content} is no longer whole"
                content.check_files(whole=is_whole or isinstance(content, Publication))
                self.look(admin, content)
                if not task or (content in self.whole and len(self.given) > KEPT_TASKS):
                    content.remove(admin)
                    content.delete_files()
                    self.given.remove(content)


def wait_for_a_moment(server, crowd):
    """Any time within half a second, or just as a file shows that a delicate step is under way."""
    # On a slow machine half a second from the start would reach nothing but the first commands.
    if random.random() < 0.7:
        wait_until(lambda: crowd.check() or crowd.tally()["progress"], "the work to be under way")
    machine = server.machine
    signs = [(server.folder, "*-journal"), (server.folder / "down_seeds", "*.tmp"), (machine.drive("e"), "down/*.mp4")]
    folder, pattern = random.choice(signs)
    start = time.monotonic()
    time.sleep(0.5 * random.random() ** 2)
    if random.random() < 0.5:
        before = set(folder.glob(pattern))
        while set(folder.glob(pattern)) <= before and time.monotonic() < start + 0.5:
            time.sleep(0.0002)


# Wine at times keeps the connections of a killed program open, and the clients would wait on them.
@pytest.mark.presets("native", "asan")
def test_kills_lose_no_listed_task_and_corrupt_no_file(machine, server, long_form):
    ledger = Ledger(server.start())
    kills = 100 if long_form else 8
    interrupted = 0
    for turn in range(kills):
        with ledger.crowd() as crowd:
            if turn % 4 == 2:
                # A task is easiest to lose in the instant after it is first listed.
                assert ledger.just_published.wait(PATIENCE)
            else:
                wait_for_a_moment(server, crowd)
            crowd.expect_outage()
            server.kill()
        interrupted += len(ledger.unfinished())
        server.start()
        ledger.check()
    print(f"\n{machine.preset}: {kills} kills, {len(ledger.listed)} tasks listed, {interrupted} interruptions")

    with ledger.admin() as admin:
        for content in ledger.unfinished():
            admin.set_state(content.hash, START)
            with Peer.join(content.hash).seed(content.torrent, content.data):
                wait_until(lambda: content.is_finished(admin), f"{content} to finish")
            content.check_files()
    with contextlib.closing(sqlite3.connect(server.folder / "fileList.dat", timeout=60)) as database:
        assert database.execute("pragma integrity_check").fetchall() == [("ok",)]


def test_a_kill_while_the_start_reloads_keeps_every_add_that_was_answered(server):
    rows = 20000
    kills_in_the_reload = 0
    reloads = 0
    while kills_in_the_reload < 3:
        store_vanished_downloads(server.folder, rows)
        answered = []
        connections = []
        # A random moment of the reload: once an add or two beside it have been answered. Each add looks
        # through the stored rows, as the reload goes through them, so however many rows there are only a
        # handful of adds are answered while it lasts.
        enough = random.randrange(1, 3)

        def add(crowd):
            with contextlib.suppress(OSError):
                with AdminClient(ADMIN_PORT, timeout=PATIENCE) as admin:
                    connections.append(admin.socket)
                    while not crowd.is_leaving():
                        info_hash = os.urandom(20)
                        if admin.add_by_hash(info_hash, f"{info_hash.hex()}.mp4")[0] == 0:
                            answered.append(info_hash)
            crowd.dawdle(0.01)

        starts = server.log().count(STARTED_LINE)
        server.launch()
        with Crowd(add, add) as crowd:
            wait_until(lambda: len(answered) >= enough, "adds to be answered during the reload")
            crowd.expect_outage()
            server.kill()
            # Wine may keep a killed program's connections open, and a client would wait on them.
            for connection in connections:
                with contextlib.suppress(OSError):
                    connection.shutdown(socket.SHUT_RDWR)
        reloading = server.log().count(STARTED_LINE) == starts

        with AdminClient(server.start().admin_port) as admin:
            lost = [info_hash.hex() for info_hash in answered if admin.task(info_hash) is None]
        assert not lost, f"of {len(answered)} answered adds, {len(lost)} are gone after the kill"
        server.stop()
        (server.folder / "fileList.dat").unlink()
        kills_in_the_reload += reloading
        reloads += 1
        assert reloads < 3 * kills_in_the_reload + 6, "the reload keeps ending before the kill"


def leave_whole_files_ahead_of_their_progress(machine, server):
    """Share tasks whose files are whole under their final names while their progress files say they are not,
    as a run that was ended between the two leaves them. The start gives the tasks up and publishes the files
    instead. Returns the progress file of each file's path, and the file's bytes."""
    files = {}
    with AdminClient(server.start().admin_port) as admin:
        for number in range(FILES_PUBLISHED_ANEW):
            data = os.urandom(60 * 32768 + number)
            torrent = Torrent.make(data)
            path = f"D:\\media\\whole{number}.mp4"
            admin.add_by_hash(torrent.hash, path)
            with Peer.join(torrent.hash).seed(torrent, data, pieces=range(25)):
                wait_until(lambda: admin.task(torrent.hash).have == 25 * torrent.piece_length, "pieces to be written")
            files[path] = data
        server.kill()
    progress = {}
    for path, data in files.items():
        machine.file(path + ".!mv").unlink()
        machine.put(path, data)
        progress[path] = server.folder / "down_seeds" / (re.sub(r"[:\\]", "_", path) + ".prc")
        assert progress[path].exists()
    return progress, files


def wait_until_listed(admin, expected, entry):
    """Waits until the published files, each as `entry(link)` gives it, are `expected`; when they never are,
    the failure names what is missing or listed wrong."""

    def listed():
        return sorted(entry(link) for link in admin.links())

    try:
        wait_until(lambda: listed() == expected, "the files' publishing")
    except AssertionError:
        assert listed() == expected
        raise


def held(server, progress):
    """Another program holds the database in a read transaction for the whole start."""
    with contextlib.closing(sqlite3.connect(server.folder / "fileList.dat", isolation_level=None)) as reader:
        reader.execute("begin")
        reader.execute("select count(*) from fileObj").fetchall()
        server.start()
        reader.execute("rollback")


def kill_once_published_anew(server, moment=lambda: True, what="the load's decisions"):
    """Starts the server and kills it as soon as the start has queued every file for publishing in place of its
    row, and `moment()` holds; returns the kind and hash of the row of each path that the kill left."""
    starts = server.log().count(STARTED_LINE)
    before = server.log().count(PUBLISHED_ANEW)
    server.launch()

    def decided():
        log = server.log()
        queued = log.count(PUBLISHED_ANEW) - before
        if queued < FILES_PUBLISHED_ANEW:
            return log.count(STARTED_LINE) > starts
        return moment()

    wait_until(decided, what)
    server.kill()
    queued = server.log().count(PUBLISHED_ANEW) - before
    assert queued == FILES_PUBLISHED_ANEW, f"the start queued {queued} of {FILES_PUBLISHED_ANEW} files"
    with contextlib.closing(sqlite3.connect(server.folder / "fileList.dat")) as database:
        rows = database.execute("select path, type, hash from fileObj").fetchall()
    assert len({path for path, _, _ in rows}) == len(rows), rows
    return {path: (kind, info_hash) for path, kind, info_hash in rows}


def killed(server, progress):
    """The server is killed as soon as the start has queued the files for publishing. Whether or not a publish
    was stored by then, the database names each file: the share row with its progress file, or the new row.
    The publisher rests after each file, so the kill comes before most of them."""
    rows = kill_once_published_anew(server)
    kinds = {path: kind for path, (kind, _) in rows.items()}
    lost = sorted(set(progress) - set(kinds))
    assert not lost, f"the kill left no row for {lost}"
    for path, kind in kinds.items():
        assert kind == TASK_KIND_UPLOAD or (kind == TASK_KIND_SHARE and progress[path].exists()), (path, kind)
    assert TASK_KIND_SHARE in kinds.values(), "every file was published before the kill"


@pytest.mark.parametrize("interruption", [held, killed])
def test_a_whole_file_that_the_start_publishes_instead_is_kept(machine, server, interruption):
    """Published as the start decided, whether that start was held up or killed before the publishes were
    stored."""
    progress, files = leave_whole_files_ahead_of_their_progress(machine, server)
    interruption(server, progress)
    if server.is_running():
        server.kill()
    names = sorted(path.rpartition("\\")[2] for path in files)
    for _ in range(2):
        with AdminClient(server.start().admin_port) as admin:
            wait_until_listed(admin, names, lambda link: link.name)
        for path, data in files.items():
            assert machine.file(path).read_bytes() == data, path
        server.kill()


def metafile(server, path):
    return server.folder / "down_seeds" / (re.sub(r"[:\\]", "_", path) + ".torrent")


def once_queued(server, paths):
    """The kill comes as the start has queued the files."""
    return kill_once_published_anew(server)


def while_hashing(server, paths):
    """The kill comes while the publish of the first file hashes it anew, once it has put away the metafile
    that the old row names: the next start publishes that file again rather than giving up its row."""
    rows = kill_once_published_anew(server, lambda: not metafile(server, paths[0]).exists(),
                                    "the first file's hashing")
    assert not metafile(server, paths[0]).exists(), "the first file was hashed before the kill"
    return rows


# The first file of the hashing case is large enough that its hashing outlasts the kill.
@pytest.mark.parametrize("interruption, first_size", [(once_queued, 0), (while_hashing, 192 << 20)])
def test_a_published_file_that_grew_is_published_again_after_a_kill(machine, server, interruption, first_size):
    """The start publishes anew files whose size has changed, and each old row stays until the new one takes
    its place: a kill at the moment the start has queued them, or while it hashes one, leaves one of the two
    for each file."""
    paths = [f"D:\\media\\grown{number}.mp4" for number in range(FILES_PUBLISHED_ANEW)]
    for path in paths:
        machine.put(path, os.urandom(20 * 32768 + 99))
    if first_size:
        # Sparse: only its hashing takes time.
        os.truncate(machine.file(paths[0]), first_size)
    with AdminClient(server.start().admin_port) as admin:
        old_hashes = {link.path: link.hash.hex().upper() for link in admin.publish_and_wait("D:\\media\\", len(paths))}
    server.stop()
    assert set(old_hashes) == set(paths), old_hashes
    for path in paths:
        with open(machine.file(path), "ab") as grown:
            grown.write(os.urandom(1000))
    rows = interruption(server, paths)
    lost = sorted(set(paths) - set(rows))
    assert not lost, f"the kill left no row for {lost}"
    assert all(kind == TASK_KIND_UPLOAD for kind, _ in rows.values()), rows
    assert any(info_hash == old_hashes[path] for path, (_, info_hash) in rows.items()), "all were published anew"
    sizes = sorted((path.rpartition("\\")[2], machine.file(path).stat().st_size) for path in paths)
    for _ in range(2):
        with AdminClient(server.start().admin_port) as admin:
            wait_until_listed(admin, sizes, lambda link: (link.name, link.size))
        server.kill()


def share_row_of_a_whole_file(machine, server, path, data):
    """A share row whose file is whole under its final name, with neither metafile nor progress file: the start
    publishes the file in the row's place. Returns where the publish writes the file's metafile."""
    server.start()
    server.stop()
    machine.put(path, data)
    with contextlib.closing(sqlite3.connect(server.folder / "fileList.dat")) as database:
        database.execute("insert into fileObj values(?,0,0,0,0,1,?,0,'',?,'')",
                         (os.urandom(20).hex().upper(), TASK_KIND_SHARE, path))
        database.commit()
    return server.folder / "down_seeds" / (re.sub(r"[:\\]", "_", path) + ".torrent")


def test_a_kill_between_the_publish_instead_and_its_row_keeps_the_file(machine, server):
    """The publish writes the file's metafile before its row takes the share row's place. Another program
    holds the database, so that the new row waits, and the server is killed once the metafile is there: the
    next start finds the share row beside a metafile of another hash, and publishes the file again."""
    path = "D:\\zelkMedia\\share0.mp4"
    data = os.urandom(2 << 20)
    metafile = share_row_of_a_whole_file(machine, server, path, data)
    with contextlib.closing(sqlite3.connect(server.folder / "fileList.dat", isolation_level=None)) as reader:
        reader.execute("begin")
        reader.execute("select count(*) from fileObj").fetchall()
        server.launch()
        wait_until(metafile.exists, "the publish's metafile")
        server.kill()
        reader.execute("rollback")
    assert metafile.exists(), "the publish gave up before the kill"
    with contextlib.closing(sqlite3.connect(server.folder / "fileList.dat")) as database:
        assert [kind for (kind,) in database.execute("select type from fileObj")] == [TASK_KIND_SHARE]
    for _ in range(2):
        with AdminClient(server.start().admin_port) as admin:
            wait_until(lambda: [link.name for link in admin.links()] == ["share0.mp4"], "the file's publishing")
        assert machine.file(path).read_bytes() == data
        server.kill()


def test_a_published_file_whose_metafile_is_gone_is_published_again(machine, server):
    """A publish that is killed while it hashes has deleted the file's old metafile; so has a provider who
    cleans up. The row stays until the file is published again in its place."""
    path = "D:\\media\\kept.mp4"
    machine.put(path, os.urandom(20 * 32768 + 99))
    with AdminClient(server.start().admin_port) as admin:
        admin.publish_and_wait(path)
    server.stop()
    (server.folder / "down_seeds" / "D__media_kept.mp4.torrent").unlink()
    for _ in range(2):
        with AdminClient(server.start().admin_port) as admin:
            wait_until(lambda: [link.name for link in admin.links()] == ["kept.mp4"], "the file's publishing")
        server.kill()
