"""Ostrand's first start, its life as a service, and its stop."""

import contextlib
import re
import resource
import socket
import subprocess

import pytest

from kit.admin import ADMIN_PORT
from kit.server import PEER_PORT, PLAYER_PORT, STARTED_LINE, Server
from kit.services import is_running, service_state
from kit.task_rows import row_count, store_vanished_downloads
from kit.waiting import wait_until

NEW_SETTINGS = {
    "MAIN": "dnLimit=10 upLimit=0 bUseGlobalUpLimitMode=1 npLimit=35 srcLimit=25 htpLimit=0 isFirstInR=1",
    "NET_UPDATE": "softwareUpdateMode=2 nowSoftareVer=100 finishDownSoftVer=100",
    "NET_MOD": r"tcp_udp=0 protocol=3 downPath=[DE]:\\zelkMedia\\ canDelFile=0 validDownPg=0 PeerType=0 lvFileNum=0 "
    "maxPeerTryConnectSocketNum=350 htpPort=18680 isUse_StartPlay_AccTracker=0 isUse_ReportToStaticServer=0 "
    "cmdPort=18580",
    "DEV": "showMsg=0 msgLev=3",
    "GLOBAL_AD": "bUseGlobalAdPath=1 strGlobalAdPath=",
    "MemPool": "isUseMemPoolMode=1 memBlockSize_KB=512 memPoolBlockNum=1024",
    "ZELKSERVER": r"IP=[\d.]+ isRemoteAdmin=0 protectPwd=",
    "ZELKCACHE": "runAsCacheServer=0",
}

STOP_LINES = [
    "HTTP Server Module Stop()!",
    "App Frame Stop()!",
    "Share Task Mgr Module Routine Stop()!",
    "Live Service Module Routine Stop()!",
    "Msg Mgr Module Routine Stop()!",
    "Dispatch Mgr Module Routine service Stop()!",
    "Tracker Client Net Module Routine Stop()!",
    "Close DB connect Module!",
    "Share Task Mgr Module __distruct_OBJ()!",
    "App Frame Module __distruct_OBJ()!",
    "Tracker Client Net Module __distruct_OBJ()!",
    "Dispatch Mgr Module __distruct_OBJ()!",
    "Task Mgr Module __distruct_OBJ()!",
    "NetAdmin Module __distruct_OBJ()!",
    "Free Peer Mem Pool !",
]

NATIVE = ("native", "asan", "tsan")


def stop_lines(server):
    return [text for line in server.log().splitlines() for text in STOP_LINES if line[26:] == text]


def test_the_first_start_completes_an_empty_folder_and_the_second_changes_nothing(machine):
    def run_in_foreground():
        (machine.folder / "fileList.dat").unlink(missing_ok=True)
        process = machine.start("Ostrand", "--hault", stdout=subprocess.DEVNULL)

        def has_database_and_admin_port():
            # The database opens before the admin port, whose number is the last key to be written.
            settings = machine.folder / "main.ini"
            return (machine.folder / "fileList.dat").exists() and b"cmdPort" in settings.read_bytes()

        wait_until(has_database_and_admin_port, "the task database and the admin port")
        process.kill()
        process.wait()
        wait_until(lambda: not socket.socket().connect_ex(("127.0.0.1", 18580)) == 0, "the admin port to close")
        return (machine.folder / "main.ini").read_bytes().decode("gbk")

    first = run_in_foreground()
    assert re.fullmatch("".join(rf"\[{name}\] {keys} " for name, keys in NEW_SETTINGS.items()), first.replace("\r\n", " "))
    assert (machine.folder / "down_seeds").is_dir() and (machine.folder / "log_file").is_dir()

    assert run_in_foreground() == first
    run_log = (machine.folder / "Ostrand.log").read_bytes().decode()
    assert re.fullmatch(r"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  Ostrand run\.\.\. \r\n){2}", run_log)


def test_a_stop_request_stops_every_module_in_order(service):
    service.start().stop()
    assert stop_lines(service) == STOP_LINES


def admin_port_is_open():
    with socket.socket() as probe:
        return probe.connect_ex(("127.0.0.1", ADMIN_PORT)) == 0


LOAD_ENDED = re.compile(r"The stop ends the load: (\d+) stored tasks wait for the next start")


def test_a_stop_during_the_start_ends_its_load_and_the_next_start_loads_the_rest(machine, service):
    # The reload deletes these one by one, which keeps the start busy after the admin port has opened.
    store_vanished_downloads(service.folder, 20000)
    service.launch()
    wait_until(admin_port_is_open, "the admin port")
    assert STARTED_LINE not in service.log(), "the start ended before the stop; give it more rows"
    request = service.request_stop()
    if not machine.is_windows:
        # The signal has arrived by now, so this shows that it came during the start.
        assert STARTED_LINE not in service.log(), "the start ended before the stop; give it more rows"
    service.stopped(request)

    log = service.log()
    assert log.index(STARTED_LINE) < log.index(STOP_LINES[0])
    assert stop_lines(service) == STOP_LINES
    # The rows that the load had not looked at are left as they were, and the next start deletes them.
    ended = LOAD_ENDED.search(log)
    if not machine.is_windows:
        assert ended, "the load ran to its end after the stop had come"
    if ended:
        assert row_count(service.folder) == int(ended.group(1)) > 0
    service.start()
    wait_until(lambda: row_count(service.folder) == 0, "the next start's load")
    service.stop()


@contextlib.contextmanager
def listeners(ports, address=""):
    """Holds the ports, so that the server cannot have them."""
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (max(soft, min(hard, len(ports) + 1024)), hard))
    with contextlib.ExitStack() as held:
        for port in ports:
            held.enter_context(socket.create_server((address, port)))
        yield


# The admin port falls back on random ports from 4096 to 8191, so all of those are taken as well.
FAILING_STEPS = {
    "player port": (lambda: listeners([PLAYER_PORT]), "_____Init CHttpServerMgr is Fail!"),
    "admin ports": (lambda: listeners([ADMIN_PORT, *range(4096, 8192)], "127.0.0.1"), "_____Init IAppFrame is Fail!"),
}


@pytest.mark.parametrize("step", FAILING_STEPS)
def test_a_stop_after_a_start_that_failed_at_a_step_is_clean(service, step):
    hold, failure = FAILING_STEPS[step]
    with hold():
        service.launch()
        wait_until(lambda: failure in service.log(), "the failure")
    assert service.is_running()
    service.stop()
    assert STARTED_LINE not in service.log() and stop_lines(service) == STOP_LINES


@pytest.mark.presets(*NATIVE)
def test_a_start_that_fails_says_why_stays_up_and_still_stops(server):
    (server.folder / "fileList.dat").mkdir()
    with socket.create_server(("", PEER_PORT)):
        server.launch()
        wait_until(lambda: re.search("ERROR .* Load Task Failed!", server.log()), "the failure")
    assert re.search(f"ERROR .*{PEER_PORT}", server.log())
    server.stop()
    assert STARTED_LINE not in server.log() and stop_lines(server) == STOP_LINES


@pytest.mark.presets(*NATIVE)
def test_the_service_switches_fail_where_there_is_no_service_manager(machine):
    for switch in ["--install", "--uninstall", "--stop", "--run"]:
        result = machine.run("Ostrand", switch)
        assert result.returncode == 1 and "no service manager" in result.stderr


@pytest.mark.presets("windows")
def test_the_switches_drive_the_real_service(machine):
    server = Server(machine)

    def switch(name):
        return machine.run("Ostrand", name).returncode

    assert [switch("--run"), switch("--stop"), switch("--uninstall"), switch("--RUN")] == [1, 1, 1, 0]

    assert switch("--install") == 0
    assert service_state(machine, "Zelk_Server") == "RUNNING"
    entry = machine.run("reg", "query", r"HKLM\System\CurrentControlSet\Services\Zelk_Server").stdout
    assert r'"C:\Vantrel Server\Ostrand.exe"' in entry and "ZELK媒体播放服务" in entry

    assert switch("--stop") == 0
    wait_until(lambda: not is_running(machine, "Ostrand.exe"), "the service's process to end")
    assert STARTED_LINE in server.log() and stop_lines(server) == STOP_LINES

    assert switch("--run") == 0
    again = machine.run("Ostrand", "--run")
    assert again.returncode == 0 and "Error_code:1056" in again.stdout

    assert switch("--uninstall") == 0
    wait_until(lambda: service_state(machine, "Zelk_Server") is None, "the service to go")
    assert stop_lines(server) == STOP_LINES * 2
