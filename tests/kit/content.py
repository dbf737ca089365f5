"""Random content in the three forms in which the server can be given it, each with the means to check it."""

import hashlib
import itertools
import random

from .admin import DELETE, START
from .peer import BLOCK, Torrent

_UPLOAD = 3
_numbers = itertools.count()


class Content:
    """`files` maps the Windows paths that it has when it is whole to their bytes."""

    def __init__(self, machine, size, piece_length):
        self.machine = machine
        self.name = f"片{next(_numbers)}"
        self.data = random.randbytes(size)
        self.torrent = Torrent.make(self.data, piece_length=piece_length)
        self.files = {}

    def __repr__(self):
        return f"{type(self).__name__} {self.name}"

    @property
    def hash(self):
        return self.torrent.hash

    def block(self, index, begin, length):
        start = index * self.torrent.piece_length + begin
        return self.data[start : start + length]

    def remove(self, admin):
        admin.set_state(self.hash, DELETE)

    def is_finished(self, admin):
        task = admin.task(self.hash)
        assert task, f"{self} is not listed"
        return task.kind == _UPLOAD

    def check_files(self, whole=True):
        """Under its final name a file is never anything but right. Unless `whole`, it may be missing."""
        for path, data in self.files.items():
            file = self.machine.file(path)
            if whole or file.exists():
                is_intact = file.read_bytes() == data
                assert is_intact, f"{path} is corrupt"

    def delete_files(self):
        for path in self.files:
            self.machine.file(path).unlink(missing_ok=True)


class Publication(Content):
    """A file of the provider's, below 4 MiB."""

    def __init__(self, machine, size, folder="D:\\media\\"):
        super().__init__(machine, size, BLOCK)
        self.path = machine.put(f"{folder}{self.name}.mp4", self.data)
        self.files = {self.path: self.data}

    def add(self, admin):
        """Only queues it."""
        admin.publish(self.path)

    def remove(self, admin):
        admin.withdraw(self.path)


class HashDownload(Content):
    def __init__(self, machine, size, folder="E:\\down\\", piece_length=2 * BLOCK):
        super().__init__(machine, size, piece_length)
        self.path = f"{folder}{self.name}.mp4"
        self.files = {self.path: self.data}

    def add(self, admin):
        assert admin.add_by_hash(self.hash, self.path)[0] == 0
        # The download slots are recounted only every ten seconds.
        admin.set_state(self.hash, START)


class MetafileDownload(Content):
    """Three files whose borders lie inside pieces, with a BitTorrent tracker that does not answer."""

    def __init__(self, machine, size, folder="E:\\down\\"):
        super().__init__(machine, size, 4 * BLOCK)
        self.folder = folder
        borders = [0, *sorted(random.sample(range(1, size), 2)), size]
        parts = [self.data[start:end] for start, end in itertools.pairwise(borders)]
        self.files = {f"{folder}{self.name}\\{number}.mp4": part for number, part in enumerate(parts)}

        entries = b"".join(b"d6:lengthi%de4:pathl5:%d.mp4ee" % (len(part), n) for n, part in enumerate(parts))
        single = self.torrent.metainfo
        pieces = single[single.index(b"12:piece length") : single.rindex(b"8:announce")]
        info = b"d5:filesl%se4:name1:x%s" % (entries, pieces)
        metainfo = b"d8:announce19:http://127.0.0.1:9/4:info%se" % info
        self.torrent = self.torrent._replace(metainfo=metainfo, hash=hashlib.sha1(info).digest())

    def add(self, admin):
        metafile = self.machine.put(f"D:\\metafiles\\{self.name}.torrent", self.torrent.metainfo)
        assert admin.add_torrent(metafile, self.folder) == (0, self.hash)
        admin.set_state(self.hash, START)


def new_download(machine, size):
    return random.choice([HashDownload, HashDownload, MetafileDownload])(machine, size)


def check_offer(peer, content):
    """Fetches every piece that the server says it has, and returns their number. `peer` has just joined."""
    peer.drain()
    bits = peer.bitfield or content.torrent.bitfield([])
    offered = [block for block in content.torrent.blocks() if bits[block[0] // 8] & 0x80 >> block[0] % 8]
    for block in offered:
        is_intact = peer.fetch_block(*block) == content.block(*block)
        assert is_intact, f"piece {block[0]} of {content} is corrupt"
    return len({index for index, _, _ in offered})
