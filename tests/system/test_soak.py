"""Everything at once, while connections are reset. Any client may be refused or cut off; none may be given
a wrong byte or be left waiting for good, and the server may keep nothing of those that have gone."""

import contextlib
import random
import time

from kit import live, player
from kit import peer as wire
from kit import tracker as ts
from kit.admin import PAUSE, PLAY_ONLY, START, AdminClient, frame, player_target
from kit.content import Publication, check_offer, new_download
from kit.crowd import Crowd
from kit.heap import HeapProbe
from kit.network import reset
from kit.peer import BLOCK, Peer
from kit.server import LIVE_PORT, PEER_PORT, PLAYER_PORT
from kit.waiting import PATIENCE, wait_until

MIB = 1 << 20
FAST = 8000  # KiB a second for each player
PASSING_FOLDER = "D:\\media\\passing\\"

# A run goes on until it has seen each of these.
ACHIEVEMENTS = {
    "files published",
    "files withdrawn",
    "downloads finished",
    "blocks to peers",
    "bytes to players",
    "live pieces",
    "limits changed",
    "connections reset",
}


class Workload:
    """The activities. Two files stay published throughout; the other tasks come and go under their readers."""

    def __init__(self, server):
        self.machine = server.machine
        self.tracker = self.machine.own(ts.Tracker())
        self.admin_port = server.start(MASTER=self.tracker.settings(), MAIN={"htpLimit": FAST}).admin_port
        self.lasting = [Publication(self.machine, size) for size in (3_500_001, 70_000)]
        self.passing = []
        with self.admin() as admin:
            for content in self.lasting:
                admin.publish_file(content.path)
            wait_until(lambda: admin.status().logged_in, "the login")

    def crowd(self):
        readers = [self.fetch_as_peer, self.play] * 3
        return Crowd(self.publish, self.download, self.download, *readers, self.relay, self.operate, self.pester)

    def admin(self):
        return AdminClient(self.admin_port)

    def pick(self):
        return random.choice(self.lasting + self.passing)

    @contextlib.contextmanager
    def offered(self, content):
        self.passing.append(content)
        try:
            yield
        finally:
            self.passing.remove(content)

    def publish(self, crowd):
        content = Publication(self.machine, random.randrange(1000, 3 * MIB), PASSING_FOLDER)
        with self.admin() as admin, self.offered(content):
            content.add(admin)
            # The others are withdrawn while they are queued or being hashed.
            if random.random() < 0.7:
                wait_until(lambda: admin.task(content.hash), f"{content} to be listed")
                crowd.count("files published")
                crowd.dawdle(1.5)
            crowd.dawdle(0.02)
            admin.withdraw(random.choice([content.path, PASSING_FOLDER]))
            wait_until(lambda: not admin.task(content.hash), f"{content} to go")
        crowd.count("files withdrawn")
        content.check_files()
        content.delete_files()

    def download(self, crowd):
        content = new_download(self.machine, random.randrange(1000, random.choice([MIB // 8, 2 * MIB])))
        gives_up = random.random() < 0.3
        deadline, stay = time.monotonic() + PATIENCE, 0.3
        with self.admin() as admin, self.offered(content):
            content.add(admin)
            while not (finished := content.is_finished(admin)) and not crowd.is_leaving():
                assert time.monotonic() < deadline, f"{content} has stalled at {admin.task(content.hash)}"
                with contextlib.ExitStack() as seeders:
                    self.send_seeders(crowd, content, seeders)
                    crowd.dawdle(stay)
                    if gives_up:
                        content.remove(admin)
                        break
                # On a slow machine the seeders must stay longer to deliver anything.
                stay *= 1.3
            crowd.count("downloads finished" if finished else "downloads deleted")
            crowd.dawdle(0.3)
            content.remove(admin)
        content.check_files(whole=finished)
        content.delete_files()

    def send_seeders(self, crowd, content, seeders):
        def spoil_some(_index, _begin, block):
            return bytes(len(block)) if random.random() < 0.02 else block

        def join():
            peer_id = wire.new_peer_id(large_blocks=random.random() < 0.5)
            return Peer.join(content.hash, peer_id, framing=random.choice(wire.FRAMINGS))

        def be_called():
            # With it the tracker names two peers that are not there, one of them for reliable UDP.
            with wire.listen(player.next_address()) as listener:
                absent = [ts.ListedPeer((player.next_address(), 9), nat_type) for nat_type in (0, 1)]
                self.tracker.send(ts.peer_list(content.hash, [ts.ListedPeer(listener.getsockname()), *absent]))
                listener.settimeout(0.5)
                return Peer.accept(listener)

        for connect in join, random.choice([join, be_called]):
            with contextlib.suppress(ConnectionError, TimeoutError):
                seeders.callback(connect().seed(content.torrent, content.data, alter=spoil_some).reset)
                crowd.count("connections reset")

    def fetch_as_peer(self, crowd):
        content = self.pick()
        blocks = content.torrent.blocks()
        first = random.randrange(len(blocks))
        wanted = blocks[first : first + random.randrange(1, 48)]
        with contextlib.suppress(ConnectionError), contextlib.ExitStack() as leaving:
            peer = Peer.join(content.hash, framing=random.choice(wire.FRAMINGS))
            leaving.callback(peer.reset)
            crowd.count("connections reset")
            peer.send(*[wire.request_frame(*block) for block in wanted])
            for _ in range(random.randint(0, len(wanted))):
                index, begin, data = peer.read_answer()
                if data is not None:
                    is_intact = data == content.block(index, begin, BLOCK)
                    assert is_intact, f"a peer got a wrong piece {index} of {content}"
                    crowd.count("blocks to peers")
        crowd.dawdle(0.1)

    def play(self, crowd):
        content = self.pick()
        size = len(content.data)
        position = random.randrange(size)
        end = min(size, position + random.randrange(MIB))
        with contextlib.suppress(ConnectionError), contextlib.ExitStack() as leaving:
            connection = player.connect()
            leaving.callback(reset, connection)
            crowd.count("connections reset")
            stream = leaving.enter_context(connection.makefile("rb"))
            connection.sendall(player.request_text(player_target(content.hash, size), f"Range: bytes={position}-"))
            status = stream.readline()
            while stream.readline().strip():
                pass
            if content not in self.lasting:
                # The server lets a player wait for what has not come yet, or has been withdrawn.
                connection.settimeout(0.3)
                leaving.enter_context(contextlib.suppress(TimeoutError))
            while b" 206 " in status and position < end and (data := stream.read1()):
                is_intact = data == content.data[position : position + len(data)]
                assert is_intact, f"a player got wrong bytes of {content} at {position}"
                position += len(data)
                crowd.count("bytes to players", len(data))
        crowd.dawdle(0.1)

    def relay(self, crowd):
        channel = live.new_channel()
        with contextlib.closing(live.LivePlayer(channel)) as viewer:
            with contextlib.closing(live.LivePeer.join(channel)) as source:
                source.broadcast(1000, 1210)
                for number in range(1200, random.randint(1201, 1208)):
                    assert viewer.read_pieces(1) == [live.piece(number, 1)]
                    crowd.count("live pieces")
                with self.admin() as admin:
                    admin.set_state(self.pick().hash, PLAY_ONLY)  # which ends the channel
                    admin.set_state(None, START)
        crowd.dawdle(3)

    def operate(self, crowd):
        def limits():
            return {"up": random.choice([0, 0, 0, 255]), "peers": random.choice([0, 2, 35, 35])}

        content = self.pick()
        with self.admin() as admin:
            task = admin.task(content.hash)
            admin.set_limits(http=random.choice([1000, FAST]), **limits())
            admin.use_global_up_limit(random.random() < 0.5)
            admin.set_task_limits(task.id if task and random.random() < 0.8 else 0, "D:\\media\\", **limits())
            crowd.count("limits changed")
            admin.set_ad(task.id if task else 0, f"http://ad.invalid/{random.random()}", "D:\\media\\")
            admin.reload_ip_rules()
            admin.reload_domain_rules()
            paused = random.choice([content.hash] * 9 + [None])
            admin.set_state(paused, PAUSE)
            admin.peers(content.hash), admin.files(content.hash), admin.downloads(), admin.links(), admin.status()
            admin.set_state(paused, START)
        crowd.dawdle(0.5)

    def pester(self, crowd):
        content = self.pick()
        port, opening = random.choice(
            [
                (PEER_PORT, wire.envelope(wire.handshake(content.hash, wire.new_peer_id()))),
                (PEER_PORT, random.randbytes(300)),
                (PLAYER_PORT, player.request_text(player_target(content.hash, len(content.data)))),
                (LIVE_PORT, b"GET / HTTP/1.1\r\n"),
                (self.admin_port, frame(1038) * 20),
            ]
        )
        with contextlib.suppress(ConnectionError):
            connection = player.connect(port=port)
            connection.send(opening[: random.choice([len(opening), random.randrange(len(opening))])])
            crowd.dawdle(0.005)
            reset(connection)
            crowd.count("connections reset")
        crowd.dawdle(0.05)

    def check_at_rest(self):
        with self.admin() as admin:
            assert {link.hash for link in admin.links()} == {content.hash for content in self.lasting}
            assert admin.status().tasks == len(self.lasting)
            admin.set_limits(http=FAST)
            admin.set_task_limits(folder="D:\\media\\")
            for content in self.lasting:
                wait_until(lambda: not admin.peers(content.hash), "the peers to be forgotten")
                with Peer.join(content.hash) as peer:
                    assert check_offer(peer, content) == content.torrent.piece_count
                assert player.get(player_target(content.hash, len(content.data)))[1] == content.data
        assert not list(self.machine.drive("e").rglob("*.!mv")), "a deleted download has left a file"


def watch(crowd, seconds, gauges):
    """Lets the crowd work for so long, and until it has achieved everything. Gives the lowest reading of each
    gauge in each tenth of that time: the load makes them swing, but only a leak lifts their floor."""
    readings = {name: [] for name in gauges}

    def is_done():
        crowd.check()
        for name, gauge in gauges.items():
            readings[name].append(gauge())
        return time.monotonic() > end and len(readings[name]) >= 10 and ACHIEVEMENTS <= crowd.tally().keys()

    def floors(values):
        return [min(values[len(values) * n // 10 : len(values) * (n + 1) // 10]) for n in range(10)]

    end = time.monotonic() + seconds
    wait_until(is_done, "every activity to succeed", seconds + PATIENCE)
    return {name: floors(values) for name, values in readings.items()}


def test_the_server_stays_right_and_level_under_everything_at_once(machine, server, long_form):
    gauges = {
        "descriptors": server.descriptor_count,
        "threads": server.thread_count,
        "resident KiB": lambda: server.resident_bytes() >> 10,
    }
    if not machine.is_windows:
        probe = HeapProbe(machine)
        gauges["heap KiB"] = lambda: probe.bytes_in_use() >> 10
    workload = Workload(server)
    at_first = {name: gauge() for name, gauge in gauges.items()}

    with workload.crowd() as crowd:
        floors = watch(crowd, 600 if long_form else 6, gauges)
    for name, values in ({"done": dict(crowd.tally())} | floors).items():
        print(f"\n{machine.preset}: {name} {values}", end="")
    workload.check_at_rest()
    # Under Wine the figures are mostly Wine's own, and there is no clean stop.
    if machine.is_windows:
        return

    wait_until(lambda: gauges["descriptors"]() <= at_first["descriptors"], "the descriptors to be given back")
    wait_until(lambda: gauges["heap KiB"]() < at_first["heap KiB"] + 8192, "the memory to be given back")
    if long_form:
        # The table of ids and the tracker client keep a record of every hash that there has been.
        hashes = sum(crowd.tally()[what] for what in ("files withdrawn", "downloads finished", "downloads deleted"))
        # Disk threads are made on demand, up to 25 a drive, and each has a converter for file names.
        threads = max(floors["threads"][-1] - floors["threads"][2], 0)
        assert floors["heap KiB"][-1] < floors["heap KiB"][2] + 512 + hashes // 4 + 32 * threads
        assert floors["threads"][-1] <= at_first["threads"] + 2 * 25 + 5
        # A sanitizer's records of each thread fill up for much longer than the run.
        if machine.preset == "native":
            assert floors["resident KiB"][-1] < floors["resident KiB"][4] + 4096

    with workload.crowd() as crowd:
        wait_until(lambda: crowd.check() or crowd.tally()["downloads finished"], "the work to start again")
        crowd.expect_outage()
        server.stop()
