"""run.sh, as a newcomer runs it."""

import contextlib
import os
import re
import signal
import socket
import subprocess
import urllib.request

import pytest

from kit.admin import ADMIN_PORT, AdminClient
from kit.console import TITLE
from kit.machine import REPOSITORY
from kit.network import listening_ports
from kit.waiting import PATIENCE, wait_until

RUN = REPOSITORY / "run.sh"


@contextlib.contextmanager
def quick_start(*arguments, **options):
    """Gives what is printed up to the last link, and ends with Ctrl-C."""
    options |= {"stdout": subprocess.PIPE, "text": True, "start_new_session": True}
    with subprocess.Popen([RUN, *arguments], **options) as process:
        try:
            output = ""
            while "Ctrl-C" not in output:
                line = process.stdout.readline()
                assert line, output
                output += line
            yield output
        finally:
            os.killpg(process.pid, signal.SIGINT)
        assert process.wait(PATIENCE) == 0
        assert "The server has stopped." in process.stdout.read()
    assert not listening_ports()


# One test, because each run also builds, and two builds must not share a build folder.
@pytest.mark.presets("native")
def test_the_quick_start_serves_a_clip_or_a_folder_and_explains_its_failures(machine):
    with quick_start() as output:
        (url,) = re.findall(r"http://\S+", output)
        probe = ["ffprobe", "-v", "error", "-http_proxy", "", "-show_entries", "format=duration", "-of", "csv", url]
        assert subprocess.run(probe, capture_output=True, text=True).stdout == "format,4.000000\n"

    machine.put("D:\\my films\\电影\\一.mp4", b"film")
    machine.put("D:\\my films\\notes.txt", b"no media")
    before = sorted(machine.drive("d").rglob("*"))
    with quick_start("my films", cwd=machine.drive("d")) as output:
        assert "电影/一.mp4\n" in output and "Published 1 of 2 files." in output
        direct = urllib.request.build_opener(urllib.request.ProxyHandler({}))
        assert direct.open(re.search(r"http://\S+", output)[0]).read() == b"film"
    assert sorted(machine.drive("d").rglob("*")) == before

    missing = subprocess.run([RUN, "nowhere"], capture_output=True, text=True)
    assert (missing.returncode, missing.stderr) == (1, "There is no folder nowhere\n")
    with socket.create_server(("", 18680)):
        taken = subprocess.run([RUN], capture_output=True, text=True)
    assert taken.returncode == 1 and "Port 18680, for players, is taken" in taken.stderr


@pytest.mark.presets("windows")
@pytest.mark.desktop
def test_the_console_opens_with_the_server_running_and_the_folder_as_a_drive(machine, screen):
    machine.put("E:\\my films\\一.mp4", b"film")
    options = {"stdout": subprocess.PIPE, "text": True, "env": os.environ | {"DISPLAY": screen.DISPLAY}}
    with subprocess.Popen([RUN, "--console", machine.file("E:\\my films")], **options) as process:
        try:
            assert any("The console is open" in line for line in process.stdout)
            wait_until(lambda: ADMIN_PORT in listening_ports(), "the server's start")
            with AdminClient() as admin:
                assert admin.publish_file("D:\\一.mp4").size == 4

            screen.xdotool("search", "--sync", "--onlyvisible", "--name", TITLE)
            screen.click(1010, 14)  # the close button
            assert process.wait(PATIENCE) == 0
        finally:
            process.terminate()
    wait_until(lambda: not listening_ports(), "the server's end")
