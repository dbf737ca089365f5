"""The real Lintrove library, loaded by testbin/lintrove_host on a Machine.

Operations are methods under their own names. An argument is a number, None, a str (passed as GBK with
its NUL), bytes (passed as they are) or a bytearray, which the library may write to. The slot order and
the entry layouts are written down here a second time, so that a change of either fails the tests.
"""

import os
import struct
import subprocess
from collections import namedtuple

from .waiting import PATIENCE

SLOTS = """ReloadIpRules ReloadDomainRules SetGlobalConfig SetTaskLimits SetAdPath SetTaskFlags PublishPath
UnpublishPath GetPublishProgress ExportLinks GetServerStatus GetLocalIp ListTaskFiles ListDirActiveTasks
ListDirDownloads ListDirShares SetTaskState AddTaskByLink DeleteTask PauseTask StartTask PlayTask
CountDirTasks ListTasks ListTaskPeers ReadTaskData Reserved CheckPlayTask GetTaskInfo ParseTorrentFile
SetSource""".split()

HTTP, REZO, ZELK = 0, 1, 2
UNTOUCHED = 0xAA


def buffer(size):
    return bytearray([UNTOUCHED]) * size


def u32(value=0):
    return bytearray(struct.pack("<I", value))


def value_of(number):
    return int.from_bytes(number, "little")


class Layout:
    """An entry as a named tuple. A last field `name` is decoded up to its terminator, which must be there."""

    def __init__(self, layout, fields, encoding=None):
        self._struct = struct.Struct("<" + layout)
        self._tuple = namedtuple("Entry", fields)
        self._encoding = encoding
        self.size = self._struct.size

    def read(self, data, index=0):
        entry = self._tuple(*self._struct.unpack_from(data, index * self.size))
        if self._encoding:
            name = entry.name.decode(self._encoding, "replace")
            entry = entry._replace(name=name[: name.index("\0")])
        return entry


_COUNTERS = "size_high size have_high have uploaded downloaded upload_rate download_rate"
STATUS = Layout(
    "20s6I2H4B24x",
    "client_id uploaded downloaded upload_rate download_rate tasks registered htp_port htp_limit "
    "up_limit np_limit src_limit state",
)
DIR_TASK = Layout(
    "40s4x8I7BxH3x510sx",
    f"hash {_COUNTERS} up_limit np_limit src_limit state allowance peers kind files name",
    "gbk",
)
TASK_INFO = Layout(
    "40s8I4BIHB3x1020s2x", f"hash {_COUNTERS} up_limit state peers kind created files flags name", "utf-16-le"
)
TASK_FILE = Layout("IIH510s", "size written index name", "utf-16-le")
PEER = Layout("20s4I4s2sBB", "id uploaded downloaded upload_rate download_rate address port nat_type minutes")


def _encode(argument):
    if isinstance(argument, bytearray):
        return "b" + argument.hex()
    if isinstance(argument, str):
        argument = argument.encode("gbk") + b"\0"
    return "t" + argument.hex() if isinstance(argument, bytes) else f"n{int(argument or 0)}"


class Lintrove:
    def __init__(self, machine):
        self.machine = machine
        self.process = machine.start("lintrove_host", stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        machine.own(self)

    def close(self):
        """Fails the test when the host has crashed or a sanitizer has spoken."""
        self.process.stdin.close()
        assert self.process.wait(PATIENCE) == 0
        self.process.stdout.close()

    def _call(self, head, arguments):
        self.process.stdin.write(" ".join([head, *map(_encode, arguments)]).encode() + b"\n")
        self.process.stdin.flush()
        # The downloader prints lines of its own.
        while not (line := self.process.stdout.readline()).startswith(b"= "):
            assert line, f"the host ended during {head}"
        _, result, *contents = line.decode().split()
        contents = [bytes.fromhex(content[1:]) for content in contents]
        for target, content in zip([a for a in arguments if isinstance(a, bytearray)], contents):
            target[:] = content
        return int(result), contents

    def __getattr__(self, operation):
        return lambda *arguments: self._call(f"{SLOTS.index(operation)} self", arguments)[0]

    def export(self, name):
        """Calls an export on the object."""
        result = self._call(f"{name} self", [])[0]
        return bool(result & 0xFF) if name.startswith("_Net_") else result

    def connect(self):
        assert self.export("_Net_ConnectRemoteSever")
        return self

    def error_text(self, code):
        return self._call("_Net_GetErrorMsg", [code])[1][0].decode("gbk")

    def thread_count(self):
        return len(os.listdir(f"/proc/{self.process.pid}/task"))

    def status(self):
        status = buffer(STATUS.size)
        assert self.GetServerStatus(status) == 0
        return STATUS.read(status)

    def entries(self, operation, layout, *arguments):
        """Of a list operation, which is asked again with more room for as long as it wants more."""
        size, count, result = u32(), u32(), -15
        while result == -15:
            room = buffer(value_of(size))
            result = getattr(self, operation)(*arguments, room, size, count)
        assert result == 0
        return [layout.read(room, index) for index in range(value_of(count))]

    def task_info(self, hash_text):
        entry = buffer(TASK_INFO.size)
        assert self.GetTaskInfo(hash_text, entry) == 0
        return TASK_INFO.read(entry)

    def add(self, link, ad=None):
        """(result, the 40 bytes of the hash buffer)"""
        hash_text = buffer(40)
        return self.AddTaskByLink(link, hash_text, ad), bytes(hash_text)

    def read(self, key, offset, size, play_value=-1):
        """(result, the bytes read)"""
        data, count = buffer(size), u32(7)
        result = self.ReadTaskData(key, play_value, data, offset & 0xFFFFFFFF, offset >> 32, size, count)
        return result, bytes(data[: value_of(count)])

    def exported_links(self, link_form, name_form=0, text="", condition=0):
        """Exports, and gives the lines of the file, which is then removed."""
        assert self.ExportLinks(text, False, 0, 0, condition, link_form, name_form) == 0
        [file] = (self.machine.folder / "export").glob("exportLink_20??_??_??_??_??_??.txt")
        content = file.read_bytes()
        file.unlink()
        assert content.startswith(b"\xff\xfe") and content.endswith("\r\n".encode("utf-16-le"))
        return content.decode("utf-16").split("\r\n")[:-1]
