"""The acceleration manager, by real input, with stand-ins for its scripts and for what they manage."""

import shutil

import pytest

from kit.desktop import Desktop
from kit.services import service_state
from kit.waiting import wait_until

pytestmark = [pytest.mark.presets("windows"), pytest.mark.desktop]

HINT = "友好提示"
STARTED, STOPPED = "执行启动服务脚本完成! ", "执行停止服务脚本完成! "
INSTALLED = "执行脚本完成! 可以通过查看服务来查看结果,如果是第一次安装可能需要重启系统"
MISPLACED = "二级加速服务程序应该运行在　ＺＥＬＫ服务程序的直接子目录下,　为保障正常运作,　请转移运行目录位置! "


def not_killed(name):
    return f"杀死进程 {name} 失败, 可能进程未运行! "


def announced(script):
    return script, [f"正在执行脚本:{script}", INSTALLED]


BUTTONS = {
    "启动二级加速服务": ("run_ostrand2.bat", [STARTED]),
    "关闭二级加速服务": ("stop_ostrand2.bat", [STOPPED, not_killed("Brenmoor.exe")]),
    "安装加速服务": announced("install_ostrand2.bat"),
    "卸载加速服务": announced("uninstall_ostrand2.bat"),
    "启动守护进程": ("run_keepAlive.bat", [STARTED]),
    "关闭守护进程": ("stop_keepAlive.bat", [STOPPED, not_killed("Pellwick2.exe")]),
    "安装守护进程": announced("install_keepAlive.bat"),
    "卸载守护进程": announced("uninstall_keepAlive.bat"),
}


@pytest.fixture
def folder(machine):
    return machine.folder / "accel"


def start(machine, folder):
    machine.start(folder / "Tessmire.exe", cwd=folder)
    return Desktop(machine)


def test_each_button_runs_its_own_script(machine, folder):
    for script, _ in BUTTONS.values():
        (folder / script).write_text(f"@echo ran>{script}.ran\r\n")
    desktop = start(machine, folder)

    for count, (button, (script, texts)) in enumerate(BUTTONS.items(), 1):
        desktop.click(button)
        for text in texts:
            if text in (STARTED, STOPPED, INSTALLED):
                wait_until((folder / f"{script}.ran").exists, script)
                wait_until(lambda: all(w.kind != "WineConsoleClass" for w in desktop.windows()), "its window to go")
            assert desktop.answer() == (HINT, text)
        assert len(list(folder.glob("*.ran"))) == count


def test_a_press_ends_one_process_of_exactly_that_name_even_without_its_script(machine, folder):
    (folder / "stop_ostrand2.bat").unlink()
    processes = []
    for name in ["accel/Brenmoor.exe", "Brenmoor.exe", "web/brenmoor.exe"]:
        # A copy each: Wine gives all links to one file the same image name.
        program = shutil.copy(machine.build / "testbin/stand_in_program.exe", machine.folder / name)
        processes.append(machine.start(program, "--stay"))
        wait_until(program.with_suffix(".exe.args").exists, name)
    desktop = start(machine, folder)

    for outcome in ["杀死进程 Brenmoor.exe 成功! "] * 2 + [not_killed("Brenmoor.exe")]:
        desktop.click("关闭二级加速服务")
        assert desktop.answer()[1] == "尝试执行脚本:stop_ostrand2.bat, 但运行失败(Error:2),可能目标文件不存在."
        assert desktop.answer()[1] == outcome
    assert [processes[0].wait(), processes[1].wait(), processes[2].poll()] == [4, 4, None]

    guarded = shutil.copy(machine.build / "testbin/guarded_program.exe", machine.drive("d") / "Brenmoor.exe")
    process = machine.start(guarded)
    wait_until(guarded.with_suffix(".exe.ready").exists, "the guarded process")
    desktop.click("关闭二级加速服务")
    desktop.answer()
    assert desktop.answer()[1] == not_killed("Brenmoor.exe")
    assert process.poll() is None


def test_a_copy_outside_the_servers_folder_warns_and_goes_on(machine, folder):
    desktop = start(machine, shutil.copytree(folder, machine.drive("d") / "accel"))
    assert desktop.answer() == (HINT, MISPLACED)
    desktop.find("查看服务")


def test_the_shipped_scripts_register_and_remove_the_acceleration_server(machine, folder):
    machine.run("cmd", "/c", "install_ostrand2.bat", cwd=folder)
    entry = machine.run("reg", "query", r"HKLM\System\CurrentControlSet\Services\Brenmoor").stdout
    assert r'"C:\Vantrel Server\accel\Brenmoor.exe"' in entry
    machine.run("cmd", "/c", "uninstall_ostrand2.bat", cwd=folder)
    # A deleted service is only marked; the manager lets it go once nothing holds it open.
    wait_until(lambda: service_state(machine, "Brenmoor") is None, "the service to be removed")
