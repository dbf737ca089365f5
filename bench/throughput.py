"""How fast content is seeded, downloaded and hashed."""

import subprocess
import time

import libtorrent

from kit.admin import AdminClient
from kit.peer import Peer, Torrent
from kit.server import PEER_PORT
from kit.tracker import Tracker
from kit.waiting import wait_until
from rig import MIB, MOVIE, Row, moment_of, rate_text

LIBTORRENT_PORT = 6881


def _libtorrent_seeder(file, piece_length):
    """(session, info-hash). It seeds for as long as the session is kept."""
    files = libtorrent.file_storage()
    libtorrent.add_files(files, str(file))
    maker = libtorrent.create_torrent(files, piece_length, libtorrent.create_torrent.v1_only)
    libtorrent.set_piece_hashes(maker, str(file.parent))
    info = libtorrent.torrent_info(maker.generate())

    settings = libtorrent.high_performance_seed() | {"listen_interfaces": f"127.0.0.1:{LIBTORRENT_PORT}"}
    settings |= {f"enable_{service}": False for service in ("dht", "lsd", "upnp", "natpmp")}
    session = libtorrent.session(settings)
    torrent = session.add_torrent({"ti": info, "save_path": str(file.parent)})
    wait_until(lambda: torrent.status().is_seeding and not torrent.status().paused, "libtorrent to seed")
    return session, info.info_hash().to_bytes()


def seeding(rig):
    with rig.server() as server:
        machine = server.machine
        link = rig.publish_movie(server)
        with Peer.join(link.hash) as peer:
            layout = link.size, Torrent.parse(peer.fetch_metainfo()).piece_length
        _session, their_hash = _libtorrent_seeder(machine.file(MOVIE), layout[1])
        sources = [
            ("own", PEER_PORT, link.hash.hex(), *layout),
            ("bittorrent", LIBTORRENT_PORT, their_hash.hex(), *layout),
            ("bare", MOVIE),
        ]

        def row(peers):
            ours, theirs, bare = rig.medians(lambda: [rig.load(machine, peers, *source) for source in sources])
            return Row(
                f"seeding {link.size // MIB} MiB to {peers} peer{'s' * (peers > 1)}",
                f"{rate_text(ours)}, {ours / theirs:.2f} times libtorrent",
                f"libtorrent {rate_text(theirs)}; bare {rate_text(bare)}",
                "libtorrent's rate",
                ours >= theirs,
            )

        return [row(1), row(16)]


def _write_rate(machine, size):
    """Of a new file, without a flush. A download waits for each piece's write, so this bounds it too."""
    block = bytes(MIB)
    start = time.monotonic()
    with open(machine.file("D:\\written"), "wb") as file:
        file.writelines(block for _ in range(size // MIB))
    return size / (time.monotonic() - start)


def _download(rig):
    """The rates until the last piece is written and until the file is flushed and named, and two yardsticks."""
    with rig.server() as mirror, rig.server() as origin:
        origin.machine.network.join(mirror.machine.network)
        tracker = origin.machine.own(Tracker(origin.machine.address))
        link = rig.publish_movie(origin, MASTER=tracker.settings())
        tracker.add_peer(link.hash, (origin.machine.address, PEER_PORT))
        mirror.start(MASTER=tracker.settings())
        with mirror.machine.network.entered(), AdminClient(mirror.admin_port) as admin:
            wait_until(lambda: admin.status().logged_in, "the login")
            admin.add_by_hash(link.hash, MOVIE)
            # The wait for the tracker's turn is no part of the transfer.
            start = moment_of(lambda: admin.task(link.hash).peers, "the connection")
            written = moment_of(lambda: admin.task(link.hash).have == link.size, "the last piece", pause=0.01)
            named = moment_of(mirror.machine.file(MOVIE).exists, "the file")
        bare = rig.load(origin.machine, 1, "bare", MOVIE)
        return link.size / (written - start), link.size / (named - start), bare, _write_rate(mirror.machine, link.size)


def downloading(rig):
    ours, flushed, bare, writing = rig.medians(lambda: _download(rig))
    measured = f"{rate_text(ours)}, {ours / bare:.2f} of bare ({rate_text(flushed)} with the final flush to disk)"
    yardstick = f"bare {rate_text(bare)}; writing a new file {rate_text(writing)}"
    return [Row("one server downloading from another", measured, yardstick, "0.1 of bare", ours >= bare / 10)]


def _hash(rig):
    """The seconds from the command until the link is listed, and those that openssl takes."""
    with rig.server() as server, AdminClient(server.start().admin_port) as admin:
        path = rig.put_movie(server.machine, rig.scale.hashed_size)
        start = time.monotonic()
        admin.publish(path)
        published = moment_of(admin.links, "the link")
        subprocess.run(["openssl", "sha1", server.machine.file(path)], stdout=subprocess.DEVNULL, check=True)
        return published - start, time.monotonic() - published


def hashing(rig):
    size = rig.scale.hashed_size
    ours, theirs = (size / seconds for seconds in rig.medians(lambda: _hash(rig)))
    return [
        Row(
            f"hashing {size // MIB:,} MiB for publishing",
            f"{rate_text(ours)}, {ours / theirs:.2f} times openssl",
            f"`openssl sha1` {rate_text(theirs)}",
            "openssl's rate",
            ours >= theirs,
        )
    ]
