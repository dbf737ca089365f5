"""Wardlow with the real libraries and server, used through the mouse and the keyboard."""

import os
import struct
import subprocess
import time
import urllib.parse

import pytest

from kit import player, wine
from kit.admin import ADMIN_PORT, ANTI_LEECH, AdminClient, frame
from kit.console import ADD_FOLDER, CONNECTED, DOMAIN, EXPORT, FOLDER_TREE, NOT_CONNECTED, ONLINE, PUBLISHED_TREE
from kit.console import PUBLISHING, REMOVE_FOLDER, SAVED, SETTINGS, STATISTICS, TITLE, Console
from kit.desktop import NO, YES
from kit.network import listening_ports
from kit.peer import Peer
from kit.scripted import AdminPeer
from kit.waiting import PATIENCE, wait_until

pytestmark = [pytest.mark.presets("windows"), pytest.mark.desktop]

UP_LIMIT, NP_LIMIT, PASSWORD, START_AD, TEXT_LINK_AD = 1029, 1030, 1032, 1109, 1023
RULE_LIST, RANGE_START, RANGE_END, HOST = 1037, 1035, 1036, 1025
FOLDER_LIST, SERVER_STATE, FOLDER_COUNTS, RESOURCES, USERS, QUEUED = 1311, 1402, 1410, 1500, 1501, 1600
FOLDER_ICON, PUBLISHED_FOLDER_ICON = 0, 2
PROGRAM_BLUE = (37, 99, 210)
UNPUBLISH, GET_STATUS = 1027, 1037

NOT_SAVED = ("提示", "设置保存失败")
NOBODY = 65534


@pytest.fixture
def console(machine):
    return Console(machine)


@pytest.fixture
def admin(server):
    with AdminClient(server.start().admin_port) as client:
        yield client


def store_file(entries, general=(0, 1, 0, 0, 1, 200, 20, 0, 35, 0, 18680), texts=("", "", "", "", ""), hosts=()):
    """A "set.db" with these entries, each (path, parent path, [published, up, connections, sources]) in GBK,
    and with these hosts as the active allow list of the domain rules."""

    def text(value):
        value = value.encode("gbk")
        return (bytes([len(value)]) if len(value) < 255 else b"\xff" + struct.pack("<H", len(value))) + value

    def numbers(*values):
        return struct.pack(f"<{len(values)}I", *values)

    now = int(time.time())
    stream = numbers(len(entries))
    for path, parent, (published, up, connections, sources) in entries:
        stream += b"".join(text(field) for field in (path.rsplit("\\", 1)[-1], path, "", ""))
        stream += numbers(published, up, connections, sources, 0, 0, 0) + text(parent)
    stream += numbers(*general) + b"".join(text(field) for field in texts)
    stream += numbers(0, 0, 0, 0)
    stream += numbers(1 if hosts else 0, 0, len(hosts)) + b"".join(text(host) for host in hosts) + numbers(0)
    return stream + numbers(2, 0, 0) + text("") + numbers(0, now, now) + text("")


def fetch(target, site="www.good.example", **where):
    """The body of the player port's reply; a refusal has none."""
    return player.get(target, f"Referer: http://{site}/", **where)[1]


def test_console_follows_the_server_through_start_kill_and_restart(console, server):
    console.start(connected=False)
    console.wait_for_text(SERVER_STATE, "停止")
    wait_until(lambda: console.screen.pixel(58, 95) == PROGRAM_BLUE, "the program's own icon in the heading")
    server.start()
    console.find("停止服务器")
    console.wait_for_text(SERVER_STATE, "正在运行中")

    server.kill()
    console.find(NOT_CONNECTED)
    console.find("启动服务器")
    server.start()
    console.find(CONNECTED)
    console.close()


def test_console_runs_once_and_closes_cleanly_while_it_is_connecting(console, machine):
    console.start(connected=False)
    second = machine.start("Wardlow")
    assert console.answer() == ("Zelk Server Manager 友好提示", "已经有一个程序实例在运行,请手动切换到该程序")
    assert second.wait(PATIENCE) == 0

    console.open(ONLINE)
    console.screen.keys("Escape", "Return")
    console.open(EXPORT)
    console.click("导出链接")
    assert console.answer()[1].startswith("操作取消, 管理终端没有连接到服务器")
    console.open(SETTINGS, "IP规则")
    assert console.save_settings() == NOT_SAVED
    console.close()
    assert (machine.folder / "set.db").stat().st_size == 111

    # The first attempt begins before the window shows, and takes five seconds.
    (machine.folder / "set.db").unlink()
    console.start(connected=False).close()
    assert (machine.folder / "set.db").exists()


def test_a_store_that_another_program_holds_is_left_alone_and_the_console_says_so(console, machine):
    machine.put("D:\\media\\a.mp4", b"a")
    store = store_file([("D:\\media", "", [1, 0, 20, 35])], texts=("www.a.example", "", "", "", ""))
    (machine.folder / "set.db").write_bytes(store)
    holder = machine.start("file_holder", machine.windows_path(machine.folder / "set.db"))
    wait_until(lambda: (machine.folder / "file_holder.exe.ready").exists(), "the file to be held")
    for _ in range(2):
        console.process = machine.start("Wardlow")
        caption, text = console.answer()
        assert caption == "Wardlow" and text.startswith("读取设置文件set.db失败")
        assert console.process.wait(PATIENCE) == 0
    holder.kill()
    holder.wait()
    assert (machine.folder / "set.db").read_bytes() == store
    assert not list(machine.folder.glob("set.db.*"))

    console.start(connected=False).open(PUBLISHING)
    console.item(PUBLISHED_TREE, "media")
    console.close()


def start_without_the_right_to_pass_over_file_modes(machine, program):
    """Starts a program of the product as root that the kernel holds to a file's owner and mode as it does
    any other user. Wine's server opens the files for its programs, so it is started anew the same way
    first; the prefix's end ends both."""
    limited = ["setpriv", "--bounding-set=-dac_override,-dac_read_search"]
    program = machine.windows_path(machine.folder / machine.program_file(program))
    with machine.network.entered():
        machine.prefix.restart_server(limited)
        return subprocess.Popen(
            [*limited, *wine.WINE, program], cwd=machine.folder, stdin=subprocess.DEVNULL,
            env=os.environ | machine.environment,
        )


def test_a_store_that_the_console_may_not_read_is_left_alone_and_the_console_says_so(machine):
    store = store_file([], texts=("www.a.example", "", "", "", ""), hosts=("a.example",))
    path = machine.folder / "set.db"
    path.write_bytes(store)
    os.chown(path, NOBODY, NOBODY)
    path.chmod(0o600)
    machine.install_test_file("window_probe.exe")
    before = sorted(file.name for file in machine.folder.iterdir())

    process = start_without_the_right_to_pass_over_file_modes(machine, "Wardlow")
    caption, text = Console(machine).answer()
    assert caption == "Wardlow" and text.startswith("读取设置文件set.db失败:没有读取该文件的权限")
    assert process.wait(PATIENCE) == 0
    assert path.read_bytes() == store
    assert sorted(file.name for file in machine.folder.iterdir()) == before


def snapshot(folder):
    """What a program could change in the folder: each entry's link target or bytes."""
    return {
        entry.name: os.readlink(entry) if entry.is_symlink() else entry.read_bytes() if entry.is_file() else None
        for entry in folder.iterdir()
    }


def make_plain_file(folder):
    (folder / "plain").write_bytes(b"x")
    return folder / "plain" / "set.db"


def make_folder_link_to_nothing(folder):
    (folder / "mnt").symlink_to(folder / "gone")
    return folder / "mnt" / "set.db"


@pytest.mark.parametrize(
    "target",
    [lambda folder: folder / "gone" / "set.db", make_plain_file, make_folder_link_to_nothing],
    ids=["to a drive that is gone", "through a file", "through a folder link to nothing"],
)
def test_a_store_that_links_to_nothing_is_left_alone_and_the_console_says_so(console, machine, target):
    (machine.folder / "set.db").symlink_to(target(machine.folder))
    (machine.folder / "main.ini").write_bytes(b"[ZELKSERVER]\r\nDomainSite=www.a.example\r\n")
    before = snapshot(machine.folder)

    console.process = machine.start("Wardlow")
    caption, text = console.answer()
    assert caption == "Wardlow" and text.startswith("设置文件set.db是一个链接,它指向的位置不存在")
    assert console.process.wait(PATIENCE) == 0
    assert snapshot(machine.folder) == before


def test_a_close_that_cannot_save_says_why_and_the_next_start_keeps_the_store_left_aside(console, machine):
    store = store_file([], texts=("www.a.example", "", "", "", ""))
    (machine.folder / "set.db").write_bytes(store)
    theirs = machine.folder.parent / "theirs.db"
    theirs.write_bytes(b"another program's file")
    console.start(connected=False)
    # What a close leaves when another program's link takes the new store's name as it goes in.
    (machine.folder / "set.db").rename(machine.folder / "set.db.old")
    (machine.folder / "set.db").symlink_to(theirs)
    before = snapshot(machine.folder)

    box = console.find(TITLE).box
    console.screen.click(box.right - 14, box.top + 14)
    caption, text = console.answer()
    assert caption == "Wardlow"
    assert text.startswith("本次修改的设置未能保存到set.db:set.db已不是管理终端自己的设置文件")
    assert text.endswith("之前保存的设置留在set.db.old中.")
    assert console.process.wait(PATIENCE) == 0
    assert snapshot(machine.folder) == before

    console.process = machine.start("Wardlow")
    caption, text = console.answer()
    assert caption == "Wardlow" and text.startswith("设置文件set.db是一个指向其他位置的文件的链接")
    assert console.process.wait(PATIENCE) == 0
    assert snapshot(machine.folder) == before
    assert theirs.read_bytes() == b"another program's file"

    (machine.folder / "set.db").unlink()
    console.start(connected=False).close()
    assert b"www.a.example" in (machine.folder / "set.db").read_bytes()
    assert not (machine.folder / "set.db.old").exists()


def test_without_the_skin_the_console_works_and_its_tree_follows_the_disk(console, machine, admin):
    (machine.folder / "server.osk").unlink()
    machine.put("D:\\media\\a.mp4", b"a")
    console.process = machine.start("Wardlow")
    assert console.answer() == ("Glaseth", "打开皮肤文件失败")
    console.find(CONNECTED)
    console.add_folder("media")

    machine.file("D:\\新目录").mkdir()
    console.item(FOLDER_TREE, "新目录")
    # The refresh has ended the watchers below the drive, and the drive's own goes on.
    machine.file("D:\\my.videos").mkdir()
    console.select(FOLDER_TREE, "my.videos")
    console.click(ADD_FOLDER)
    assert console.answer() == ("提示", "不支持目录名带'.'符号,请修改目录名称后在添加")
    console.close()


def test_saved_settings_reach_the_file_and_the_server(console, server, admin):
    login = {"isRemoteAdmin": "1", "remoteUser": "me", "remotePwd": "by hand"}
    server.configure(ZELKSERVER=login)
    console.start().open(SETTINGS)

    assert console.save_settings() == ("Wardlow", "选中以域名方式标识, 域名不能为空")
    console.fill(DOMAIN, "http://www.a.example")
    console.fill(NP_LIMIT, "256")
    assert console.save_settings()[1] == "“请填入一个在0和255之间的整数。”"
    console.fill(NP_LIMIT, "77")
    console.fill(PASSWORD, "a cmd:b")
    assert "cmd:" in console.save_settings()[1]
    console.fill(PASSWORD, "secret")
    console.fill(UP_LIMIT, "400")
    console.fill(START_AD, "ad1")
    assert console.save_settings() == SAVED

    written = login | {"DomainSite": "WWW.A.EXAMPLE", "protectPwd": "secret", "defaultADAddr": "ad1"}
    assert written.items() <= dict(server.settings["ZELKSERVER"]).items()
    status = admin.status()
    assert (status.up_limit, status.np_limit, status.htp_limit) == (100, 77, 200)
    link = admin.publish_file(server.machine.put("D:\\a.mp4", b"a" * 100))
    assert "AdUrl: ad1\r\n" in player.get(link.target, "User-Agent: NSPlayer/12")[0]

    console.close()
    console.start().open(SETTINGS)
    assert console.find(DOMAIN).text == "WWW.A.EXAMPLE"


def test_the_global_ad_is_refused_when_the_server_would_cut_it(console, server, admin):
    # Joined, the five take a bar after each.
    ads = "|".join(letter * 250 for letter in "bcde") + "||"
    (server.folder / "set.db").write_bytes(store_file([], texts=("www.a.example", "", "", "", ads)))
    console.start().open(SETTINGS)
    console.fill(TEXT_LINK_AD, "x" * 19)
    assert console.save_settings() == ("Wardlow", "广告地址合计不能超过1023字节(服务器只读取这么多),请缩短后再保存")
    assert server.settings["GLOBAL_AD"]["strGlobalAdPath"] == ""

    console.fill(TEXT_LINK_AD, "x" * 18)
    assert console.save_settings() == SAVED
    assert server.settings["GLOBAL_AD"]["strGlobalAdPath"] == ads[:-1] + "x" * 18 + "|"


def test_a_rule_is_refused_when_the_server_would_not_read_it(console, machine, admin):
    content = os.urandom(1000)
    target = admin.publish_file(machine.put("D:\\a.mp4", content)).target
    # The file's lines around the hosts take 73 bytes, and each host 100 with its line end.
    hosts = [f"{number:04d}.example".rjust(98, "h") for number in range(1023)]
    (machine.folder / "set.db").write_bytes(store_file([], texts=("www.a.example", "", "", "", ""), hosts=hosts))
    console.start().open(SETTINGS, "跨域名许可")
    last = "last.example".rjust(25, "w")
    console.fill(HOST, last)
    console.click("新增")
    wait_until(lambda: (machine.folder / "dn.rule").exists() and (machine.folder / "dn.rule").stat().st_size == 102400)

    console.fill(HOST, "b.example")
    console.click("新增")
    assert console.answer() == ("提示", "规则文件不能超过102400字节(服务器只读取这么多),请删除部分规则")
    assert len(console.items(RULE_LIST)) == 1024
    assert (machine.folder / "dn.rule").stat().st_size == 102400
    assert console.save_settings() == SAVED
    assert fetch(target, last) == content
    assert fetch(target, "b.example") == b""


def test_a_host_that_the_server_reads_as_the_end_of_its_list_is_refused(console, machine, admin):
    (machine.folder / "set.db").write_bytes(store_file([], hosts=["b.example", " END "]))
    console.start().open(SETTINGS, "跨域名许可")
    # Read as far as the host: what came before it is kept, and so is the file.
    assert (machine.folder / "set.db.damaged").exists()
    assert [item.cells for item in console.items(RULE_LIST)] == [["1", "b.example"]]
    rules = (machine.folder / "dn.rule").read_bytes() if (machine.folder / "dn.rule").exists() else None
    for host in ("end", " END "):
        console.fill(HOST, host)
        console.click("新增")
        assert console.answer() == ("提示", "域名不能是 end,也不能含有控制字符,请重新输入")
    assert [item.cells for item in console.items(RULE_LIST)] == [["1", "b.example"]]
    assert ((machine.folder / "dn.rule").read_bytes() if (machine.folder / "dn.rule").exists() else None) == rules


def test_deny_rules_take_effect_without_a_restart(console, machine, admin):
    content = os.urandom(1000)
    target = admin.publish_file(machine.put("D:\\a.mp4", content)).target
    console.start().open(SETTINGS, "跨域名许可")
    console.click("启用信任域管理")
    console.click("禁止通过")
    console.fill(HOST, "WWW.Bad.Example ")
    console.click("新增")
    assert wait_until(lambda: console.items(RULE_LIST))[0].cells == ["1", "WWW.Bad.Example "]
    assert console.save_settings() == SAVED
    assert fetch(target, "www.bad.example") == b""
    assert fetch(target) == content

    # No rule applies to a private address.
    machine.network.ip("address add 11.0.0.1/24 dev lo")
    console.open(SETTINGS, "IP规则")
    console.click("启用IP规则")
    console.click("禁止通过")
    for field, address in (RANGE_START, "11.0.0.10"), (RANGE_END, "11.0.0.19"):
        console.fill_address(field, address)
    console.click("新增")
    assert wait_until(lambda: console.items(RULE_LIST))[0].cells == ["1", "11.0.0.10", "11.0.0.19"]
    assert console.save_settings() == SAVED
    assert fetch(target, source="11.0.0.15") == b""
    assert fetch(target, source="11.0.0.20") == content

    console.select(RULE_LIST, "1")
    console.click("删除选中")
    assert console.answer(YES) == ("提示", "确实要删除选中项吗？")
    assert console.save_settings() == SAVED
    assert fetch(target, source="11.0.0.16") == content

    (machine.folder / "ip.rule").unlink()
    machine.put("C:\\Vantrel Server\\ip.rule\\in the way", b"")
    assert console.save_settings() == NOT_SAVED


def test_a_folder_is_published_and_exported_in_all_three_forms(console, machine, admin):
    content = os.urandom(50_000)
    machine.put("D:\\誠意影片\\第一季\\東方.mp4", content)
    console.start().set_domain("www.a.example")
    console.add_folder("誠意影片")
    assert (machine.folder / "shareFolder.web").read_bytes().decode("gbk") == "files|0|D:\\誠意影片\\|誠意影片|\r\n"

    console.click("(重新)发布选中")
    wait_until(lambda: console.item(PUBLISHED_TREE, "誠意影片").image == PUBLISHED_FOLDER_ICON)
    link = wait_until(admin.links)[0]
    console.click("发布进度查询")
    console.wait_for_text(QUEUED, "0,发布完毕!")
    console.click("退出查询")

    console.fill(UP_LIMIT, "1024")
    console.click("防盗链")
    console.click("保存目录配置")
    assert console.answer() == ("提示", "保存成功")
    assert (admin.task(link.hash).up_limit, admin.task(link.hash).flags) == (255, ANTI_LEECH)
    admin.set_task_flags(0, folder="D:\\")

    [zelk] = console.export("导出选中")
    assert zelk.startswith("ZELK://50000|") and zelk.endswith("|東方.mp4|")

    console.open(EXPORT)
    console.click("REZO://格式(HTTP加密方式)")
    console.click("全路径+文件名")
    console.select(FOLDER_LIST, "第一季")
    [rezo] = console.export("导出链接")
    assert rezo.startswith("REZO://") and rezo.endswith("|D:\\誠意影片\\第一季\\東方.mp4")

    console.click("HTTP://格式")
    console.click("文件名")
    [http_link] = console.export("导出今天发布")
    assert http_link.startswith("HTTP://WWW.A.EXAMPLE:18680/50000/") and http_link.endswith("/東方.mp4")
    assert fetch(urllib.parse.urlsplit(http_link).path) == content


def test_a_stored_limit_that_its_field_refuses_is_checked_only_once_the_field_can_be_changed(console, machine, admin):
    machine.put("D:\\media\\a.mp4", b"a" * 100)
    too_many = [0, 0, 300, 35]
    store = store_file([("D:\\media", "", too_many), ("D:\\media\\a.mp4", "D:\\media", too_many)])
    (machine.folder / "set.db").write_bytes(store)
    console.start().open(PUBLISHING)
    console.select(PUBLISHED_TREE, "media")
    assert console.find(NP_LIMIT).text == "300" and not console.find(NP_LIMIT).enabled

    console.click("(重新)发布选中")
    wait_until(lambda: console.item(PUBLISHED_TREE, "media").image == PUBLISHED_FOLDER_ICON)
    wait_until(lambda: len(admin.links()) == 1)

    console.click("取消发布选中")
    assert console.answer()[1] == "“请填入一个在0和255之间的整数。”"
    assert len(admin.links()) == 1
    console.fill(NP_LIMIT, "20")
    console.click("取消发布选中")
    wait_until(lambda: console.item(PUBLISHED_TREE, "media").image == FOLDER_ICON)
    assert admin.links() == []


def test_deleting_a_folder_leaves_its_look_alike_served(console, machine, admin):
    machine.put("D:\\media\\a.mp4", b"a" * 100)
    machine.put("D:\\media2\\b.mp4", b"b" * 100)
    console.start().set_domain("www.a.example")
    console.add_folder("media")
    console.add_folder("media2")
    console.select(PUBLISHED_TREE, "全部目录")
    console.click("(重新)发布选中")
    wait_until(lambda: len(admin.links()) == 2)
    console.open(EXPORT)
    console.select(FOLDER_LIST, "media")

    console.open(PUBLISHING)
    console.select(PUBLISHED_TREE, "media")
    console.click(REMOVE_FOLDER)
    console.answer(NO)
    assert len(admin.links()) == 2
    # This time through the tree's menu.
    console.screen.click(*console.item(PUBLISHED_TREE, "media").box.centre, button=3)
    wait_until(lambda: [window for window in console.windows() if window.kind == "#32768"], "the menu")
    console.screen.keys("d")
    assert console.answer(YES) == ("提示", "取消和删除该节点下所有文件的发布,确定吗?")
    wait_until(lambda: [item.text for item in console.items(PUBLISHED_TREE)] == ["全部目录", "media2"])

    [link] = admin.links()
    assert fetch(link.target) == b"b" * 100
    # The export page's selected row was the deleted folder.
    assert [line.split("|")[2] for line in console.export("导出今天发布")] == ["b.mp4"]

    console.select(PUBLISHED_TREE, "media2")
    console.click("取消发布选中")
    wait_until(lambda: console.item(PUBLISHED_TREE, "media2").image == FOLDER_ICON)
    assert admin.links() == []


def test_the_online_page_shows_a_peer_and_pausing_refuses_new_ones(console, machine, admin):
    link = admin.publish_file(machine.put("D:\\电影.mp4", os.urandom(100_000)))
    console.start().open(ONLINE)
    console.click("刷新活动资源列表")
    console.item(RESOURCES, "无下载用户信息")

    with Peer.join(link.hash, source="127.1.2.3") as peer:
        wait_until(lambda: admin.peers(link.hash))
        console.click("刷新活动资源列表")
        console.select(RESOURCES, "电影.mp4")
        console.click("查询资源用户列表")
        console.item(USERS, "127.1.2.3:%d" % peer.socket.getsockname()[1])

    console.open(STATISTICS)
    console.click("暂停服务")
    assert console.answer() == ("提示", "动态设置成功")
    with pytest.raises(ConnectionError):
        Peer.join(link.hash, source="127.1.2.4")
    console.click("正常服务")
    console.answer()
    Peer.join(link.hash, source="127.1.2.5").close()


def test_the_status_page_installs_stops_starts_and_removes_the_service(console, machine, server):
    def service_state(name="Zelk_Server"):
        return machine.run("sc", "query", name).stdout

    def run_script(button, messages, row=0):
        console.click(button, row)
        texts = [console.answer()[1] for _ in range(messages)]
        assert texts[-1].startswith("执行脚本完成! ")
        wait_until(lambda: not [w for w in console.windows() if w.kind == "WineConsoleClass"], "the script's end")

    console.start(connected=False)
    run_script("安装", 2)
    wait_until(lambda: ADMIN_PORT in listening_ports(), "the service's start")
    run_script("停止ZELK服务", 1)
    wait_until(lambda: ADMIN_PORT not in listening_ports(), "the service's stop")
    run_script("启动ZELK服务", 1)
    wait_until(lambda: ADMIN_PORT in listening_ports(), "the service's second start")
    assert "RUNNING" in service_state()
    run_script("卸载", 2)
    wait_until(lambda: "STATE" not in service_state(), "the service's removal")

    run_script("安装", 2, row=1)
    wait_until(lambda: "RUNNING" in service_state("Pellwick"), "the watchdog's start")
    run_script("停止守护服务", 1)
    wait_until(lambda: "STOPPED" in service_state("Pellwick"), "the watchdog's stop")
    run_script("卸载", 2, row=1)
    wait_until(lambda: "STATE" not in service_state("Pellwick"), "the watchdog's removal")


def test_a_list_of_ten_thousand_files_is_added_kept_and_deleted(console, machine, admin):
    machine.put("D:\\many\\sub\\0.mp4", b"")
    for file in range(1, 10_000):
        os.link(machine.file("D:\\many\\sub\\0.mp4"), machine.file(f"D:\\many\\sub\\{file}.mp4"))
    console.start().add_folder("many")
    console.close()

    console.start().wait_for_text(FOLDER_COUNTS, "1 / 1")
    console.open(PUBLISHING)
    console.expand(PUBLISHED_TREE, "many")
    console.expand(PUBLISHED_TREE, "sub")
    console.item(PUBLISHED_TREE, "1000.mp4")
    console.screen.keys("Home")
    console.click(REMOVE_FOLDER)
    console.answer(YES)
    wait_until(lambda: (machine.folder / "set.db").stat().st_size == 111)


def test_the_list_changes_only_as_far_as_the_server_has_agreed(console, machine):
    def answer(connection, command):
        """Withdraws the first folder, and fails whatever else is not a status request."""
        agreed = {GET_STATUS: bytes(76)} | ({UNPUBLISH: b""} if b"first" in stand_in.requests[-1][1] else {})
        return command not in agreed or connection.send(frame(command, agreed[command]))

    stand_in = machine.own(AdminPeer())
    stand_in.answer = answer
    for name in "first", "second":
        machine.put(f"D:\\{name}\\a.mp4", b"a")
    (machine.folder / "web").mkdir(exist_ok=True)
    console.start().add_folder("first")
    console.add_folder("second")

    console.select(PUBLISHED_TREE, "全部目录")
    console.click(REMOVE_FOLDER)
    console.answer(YES)
    assert console.answer()[1].endswith("操作目录:D:\\second")
    assert (machine.folder / "shareFolder.web").read_bytes() == b"files|0|D:\\second\\|second|\r\n"
    console.close()

    console.start().open(PUBLISHING)
    console.select(PUBLISHED_TREE, "second")
    console.click("(重新)发布选中")
    assert console.answer()[0] == "Wardlow"
    assert [item.image for item in console.items(PUBLISHED_TREE)] == [FOLDER_ICON] * 2


def test_a_failed_progress_request_ends_the_dialog(console, machine):
    stand_in = machine.own(AdminPeer())
    stand_in.answer = lambda connection, command: command != GET_STATUS or connection.send(frame(command, bytes(76)))
    console.start().open(EXPORT)
    console.click("发布进度查询")
    assert console.answer()[0] == "操作失败"
    console.close()
