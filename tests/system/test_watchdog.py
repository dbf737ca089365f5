"""Pellwick as a real service."""

import re
import shutil

import pytest

from kit.server import STARTED_LINE, Server, read_ini
from kit.services import is_running, kill_process, process_ids, service_state
from kit.waiting import wait_until

pytestmark = pytest.mark.presets("windows")


def messages(folder):
    log = folder / "keepAlive.log"
    return re.findall(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  (.*)\r\n", log.read_bytes().decode()) if log.exists() else []


def outcome(result):
    return result.returncode, result.stdout, result.stderr


def test_the_switches_say_what_they_did_and_a_new_watchdog_writes_its_settings(machine):
    assert outcome(machine.run("Pellwick", "--stop")) == (1, "", "Failed to stop service Pellwick.\n")
    assert outcome(machine.run("Pellwick", "--Run")) == (1, "", "")
    assert machine.run("Pellwick", "--conf_file").returncode == 1
    assert machine.run("Pellwick", "--conf_file", "other.ini").returncode == 0

    installed = "Service Pellwick has been installed.\nService Pellwick has been start up.\n"
    assert outcome(machine.run("Pellwick", "--install")) == (0, installed, "")
    assert outcome(machine.run("Pellwick", "--install")) == (1, "", "Failed to install service Pellwick.\n")
    wait_until(lambda: "service not alive, try restart fail! please reInstall it." in messages(machine.folder))
    assert dict(read_ini(machine.folder / "zelk_keep_alive.ini")["MAIN"]) == {
        "appFileName": "Ostrand.exe",
        "KeepServiceName": "Zelk_Server",
        "intervalSec": "120",
        "bService": "1",
        "bWriteLog": "1",
    }

    assert outcome(machine.run("Pellwick", "--stop")) == (0, "Service Pellwick has been stopped.\n", "")
    wait_until(lambda: not is_running(machine, "Pellwick.exe"), "the watchdog to end")
    assert service_state(machine, "Pellwick") == "STOPPED"
    assert messages(machine.folder)[::2] == ["#########start up keepAlive app!#########", "######### keepAlive Stop!#########"]
    assert outcome(machine.run("Pellwick", "--uninstall")) == (0, "Service Pellwick has been uninstalled.\n", "")


def test_two_watchdogs_bring_a_service_and_a_program_back(machine):
    server = Server(machine)
    (machine.folder / "zelk_keep_alive.ini").write_text("[MAIN]\nintervalSec=1\n")
    second = machine.folder / "second"
    second.mkdir()
    shutil.copy(machine.folder / "Pellwick.exe", second / "Pellwick2.exe")
    program = machine.windows_path(machine.install_test_file("stand_in_program.exe", "Guarded.exe"))
    (second / "zelk_keep_alive.ini").write_text(
        f'[MAIN]\nappFileName=Guarded.exe\nKeepServiceName="{program}" --stay\nintervalSec=1\nbService=0\n'
    )
    for installer in ["Ostrand", "Pellwick", second / "Pellwick2.exe"]:
        assert machine.run(installer, "--install").returncode == 0
    wait_until(lambda: STARTED_LINE in server.log() and is_running(machine, "Guarded.exe"), "both to run")

    kill_process(machine, "Ostrand.exe")
    killed = kill_process(machine, "Guarded.exe")

    wait_until(lambda: server.log().count(STARTED_LINE) == 2, "the server to come back")
    wait_until(lambda: "service not alive, try restart succ." in messages(machine.folder))
    wait_until(lambda: set(process_ids(machine, "Guarded.exe")) - {killed}, "the program to come back")
    wait_until(lambda: messages(second).count("exe not alive, try restart.") == 2)


def test_a_stop_ends_the_watchdog_while_the_watched_service_stays_start_pending(machine):
    program = machine.windows_path(machine.install_test_file("pending_service.exe"))
    assert machine.run("sc", "create", "Pending", "binPath=", f'"{program}"').returncode == 0
    (machine.folder / "zelk_keep_alive.ini").write_text(
        "[MAIN]\nappFileName=pending_service.exe\nKeepServiceName=Pending\nintervalSec=1\n"
    )
    assert machine.run("Pellwick", "--install").returncode == 0
    wait_until(lambda: (machine.folder / "pending_service.exe.started").exists(), "the watched service's start")

    assert machine.run("Pellwick", "--stop").returncode == 0
    wait_until(lambda: not is_running(machine, "Pellwick.exe"), "the watchdog to end")
    wait_until(lambda: service_state(machine, "Pellwick") == "STOPPED", "the watchdog's service to stop")
    assert messages(machine.folder)[-1] == "######### keepAlive Stop!#########"


def test_a_stop_ends_the_watchdog_while_the_service_manager_holds_up_the_start_it_asked_for(machine):
    """The watched service's process never reaches the service manager, which holds the watchdog's start
    call until its own wait for that process runs out. The stop cannot reach the watch then: the
    watchdog gives up on it after its bound, while the start is still held."""
    program = machine.windows_path(machine.install_test_file("stand_in_program.exe", "held_service.exe"))
    assert machine.run("sc", "create", "Held", "binPath=", f'"{program}" --stay').returncode == 0
    (machine.folder / "zelk_keep_alive.ini").write_text(
        "[MAIN]\nappFileName=not_running.exe\nKeepServiceName=Held\nintervalSec=1\n"
    )
    assert machine.run("Pellwick", "--install").returncode == 0
    wait_until(lambda: is_running(machine, "held_service.exe"), "the watched service's process")
    assert service_state(machine, "Held") == "START_PENDING"

    assert machine.run("Pellwick", "--stop").returncode == 0
    wait_until(lambda: not is_running(machine, "Pellwick.exe"), "the watchdog to end")
    assert service_state(machine, "Pellwick") == "STOPPED"
    assert service_state(machine, "Held") == "START_PENDING"
    assert messages(machine.folder)[-1] == "######### keepAlive Stop!#########"
