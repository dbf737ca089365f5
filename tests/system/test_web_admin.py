"""The browser administration: in a real browser, and byte by byte where a browser would not go."""

import io
import os
import re
import shutil
import time
import urllib.parse
import wave

import pytest
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.select import Select

from kit import player
from kit.admin import AdminClient
from kit.server import BROWSER_PORT
from kit.waiting import PATIENCE, wait_until

SITE = f"http://127.0.0.1:{BROWSER_PORT}/"
PASSWORD = "s3cret!@ 100%"


def one_second_of_noise():
    with io.BytesIO() as file:
        with wave.open(file, "wb") as clip:
            clip.setparams((1, 2, 8000, 8000, "NONE", ""))
            clip.writeframes(os.urandom(16000))
        return file.getvalue()


@pytest.fixture
def admin(machine, server):
    for folder in ("D:\\电影東", "D:\\bob", "D:\\bob2", "E:\\upload"):
        machine.file(folder).mkdir()
    for name, text in {
        "shareFolder.web": "files|0|D:\\电影東\\|电影東|\nfiles|0|D:\\bob\\|Bob's <b>|\nnot a folder\n",
        "user.ini": "[bob]\nremotePwd=pw\npath=D:\\bob\\\nftppath=E:\\upload\\\n[homeless]\nremotePwd=pw\n",
    }.items():
        (server.folder / name).write_text(text, encoding="gbk", newline="\r\n")
    account = {"isRemoteAdmin": 1, "remoteUser": "boss", "remotePwd": PASSWORD}
    server.start(ZELKSERVER=account | {"AddrStyle": 1, "IP": "127.0.0.1", "defaultADAddr": "the ad"})
    with AdminClient(server.admin_port) as client:
        yield client


class Browser:
    def __init__(self, profile):
        options = webdriver.ChromeOptions()
        for switch in ("headless=new", "no-sandbox", "no-proxy-server", "disable-dev-shm-usage"):
            options.add_argument(f"--{switch}")
        options.add_argument("--window-size=1280,800")
        options.add_argument("--autoplay-policy=no-user-gesture-required")
        options.add_argument(f"--user-data-dir={profile}")
        options.ignore_local_proxy_environment_variables()
        self.driver = webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=options)
        self.driver.implicitly_wait(PATIENCE)
        self.driver.set_script_timeout(PATIENCE)

    def close(self):
        self.driver.quit()

    def find(self, selector):
        return self.driver.find_element(By.CSS_SELECTOR, selector)

    def wait_for(self, selector, *texts):
        script = "return [...document.querySelectorAll(arguments[0])].map((found) => found.textContent)"
        wait_until(lambda: self.driver.execute_script(script, selector) == list(texts), f"{texts} in {selector}")

    def log_in(self, user, password):
        self.driver.get(SITE)
        self.find("[name=username]").send_keys(user)
        self.find("[name=password]").send_keys(password)
        self.find("button").click()

    def open(self, view):
        self.find(f"nav [href='#{view}']").click()
        wait_until(self.find(f"[data-view={view}]").is_displayed, view)

    def search(self, **choices):
        for name, value in choices.items():
            Select(self.find(f"select[name={name}]")).select_by_visible_text(value)
        self.find("#search button").click()


def test_the_pages_work_in_a_browser(machine, admin):
    browser = machine.own(Browser(machine.root / "browser"))
    for user, password in [("boss", "wrong"), ("", "")]:
        browser.log_in(user, password)
        browser.wait_for("#error", "登录失败：用户名或密码不正确，或在线用户已满。")

    browser.log_in("boss", PASSWORD)
    browser.wait_for("[data-figure=tasks], [data-figure=npLimit]", "0", "35")
    assert browser.find("nav").value_of_css_property("display") == "flex"

    machine.put("D:\\电影東\\序曲 #1.wav", one_second_of_noise())
    browser.open("folders")
    browser.wait_for("#folder-rows .name", "电影東", "Bob's <b>")
    browser.find("#folder-rows .primary").click()
    (link,) = wait_until(admin.links, "the publication")
    assert admin.task(link.hash).ad == "the ad"

    browser.open("links")
    browser.wait_for("#link-rows .name", "序曲 #1.wav")
    play = """const [url, done] = arguments, clip = new Audio(url);
              clip.onended = () => done(clip.duration); clip.onerror = () => done(clip.error.message); clip.play();"""
    assert browser.driver.execute_async_script(play, browser.find("#link-rows a").get_attribute("href")) == 1
    browser.search(ncase="按关键字")
    for key, names in [("序曲&", []), ("序曲 #", ["序曲 #1.wav"])]:
        browser.find("[name=nkey]").clear()
        browser.find("[name=nkey]").send_keys(key + "\n")
        browser.wait_for("#link-rows .name", *names)
    browser.search(ncase="按目录", npaths="D:\\电影東\\", nrule="ZELK", ntype="目录名_文件名")
    browser.wait_for("#link-rows .name", "电影東_序曲 #1.wav")

    browser.find(".logout").click()
    browser.find("[name=password]")
    browser.driver.get(SITE + "main.htm")
    assert browser.driver.title.startswith("登录")

    for name in ("誠 a&b.mp4", "rest.mp4"):
        machine.put(f"E:\\upload\\{name}", name.encode())
    browser.log_in("bob", "pw")
    browser.open("folders")
    browser.wait_for("#folder-rows .name", "Bob's <b>")
    browser.open("uploads")
    browser.wait_for("#upload-rows .name", "rest.mp4", "誠 a&b.mp4")
    browser.find("#upload-rows tr:last-child button").click()
    browser.wait_for("#upload-rows .name", "rest.mp4")
    browser.find("#move-all").click()
    wait_until(lambda: len(admin.links("D:\\bob\\")) == 2, "the publication")
    browser.open("links")
    browser.wait_for("#link-rows .name", "誠 a&b.mp4", "rest.mp4")

    browser.open("folders")
    browser.wait_for("#folder-rows .name", "Bob's <b>")
    browser.find("#folder-rows button:last-child").click()
    wait_until(lambda: admin.links() == [link], "the withdrawal")


def login_request(user, password):
    form = f"username={user}&password={password}&login=1"
    return f"POST /main.htm HTTP/1.1\r\nX: {'x' * 3000}\r\nContent-Length: {len(form)}\r\n\r\n{form}".encode()


def log_in(user, password):
    """Gives a function that fetches a page's lines."""
    with player.connect(port=BROWSER_PORT) as connection:
        connection.sendall(login_request(user, password))
        cookie = re.search(r"Set-(Cookie: hash=\w{32})", player.read_reply(connection)[0])[1]

    def lines(page, **query):
        escaped = urllib.parse.urlencode(query, quote_via=urllib.parse.quote, encoding="gbk")
        body = player.get(f"/{page}?{escaped}" if query else f"/{page}", cookie, port=BROWSER_PORT)[1]
        return list(filter(None, body.decode("gbk").splitlines()))

    return lines


def test_links_are_written_in_each_form(machine, server, admin):
    link = admin.publish_file(machine.put("D:\\电影東\\Film.mp4", b"film"))
    boss = log_in("boss", PASSWORD)
    start, day = link.url().removesuffix("Film.mp4"), time.strftime("%Y-%m-%d", time.localtime(link.created))
    for query, expected in [
        ({"ncase": 4, "ntype": 1}, [start + "电影東_Film.mp4"]),
        ({"ncase": 4, "ntype": 3}, [start + "电影東_Film.mp4    (D:\\电影東\\Film.mp4)"]),
        ({"ncase": 3, "nkey": "fILM"}, [link.url()]),
        ({"ncase": 2, "starttime": day, "endtime": day}, [link.url()]),
        ({"ncase": 2, "starttime": "1960-1-1", "endtime": "2001-1-1"}, []),
        ({"ncase": 2, "starttime": day}, []),
        ({"ncase": 1, "npaths": ""}, []),
        ({"ncase": 5}, []),
        ({"ncase": 4, "ntype": 4}, []),
        ({"ncase": 4, "nrule": 3}, []),
    ]:
        assert boss("links.txt", **{"ntype": 2, "nrule": 1} | query) == expected, query
    (own,) = boss("links.txt", ncase=4, ntype=2, nrule=2)
    assert re.fullmatch(rf"ZELK://4\|{link.hash.hex().upper()}[^|]{{30}}\|Film.mp4\|", own)

    for settings, address in [
        ({"AddrStyle": 0, "DomainSite": "a.example"}, "a.example:18680"),
        ({"AddrStyle": None}, ":"),
    ]:
        server.configure(ZELKSERVER=settings)
        assert boss("links.txt", ncase=4, ntype=2, nrule=1) == [f"http://{address}{link.target}"]


def test_a_user_reaches_nothing_outside_the_own_folder(machine, admin):
    link = admin.publish_file(machine.put("D:\\bob2\\private.mp4", b"private"))
    machine.put("D:\\bob2\\unpublished.mp4", b"unpublished")
    machine.put("E:\\outside.mp4", b"outside")
    bob, homeless, boss = log_in("bob", "pw"), log_in("homeless", "pw"), log_in("boss", PASSWORD)

    outside = ["", "D:\\", "D:\\bob2\\", "D:\\bob\\..\\bob2\\", "D:\\bob\\../bob2\\"]
    for user, path in [(bob, path) for path in outside] + [(homeless, "D:\\bob2\\"), (boss, "")]:
        for action in (0, 1):
            user("folders.txt", type=action, path=path)
        assert user("links.txt", ntype=2, nrule=1, ncase=1, npaths=path) == [], path
    # Not even the administrator publishes or withdraws by a path that takes a detour.
    for path in ("D:\\bob\\..\\bob2\\", "D:\\bob/../bob2\\", "D:\\bob2/", "D:\\bob2\\.. .\\bob2\\"):
        for action in (0, 1):
            boss("folders.txt", type=action, path=path)
    assert bob("links.txt", ntype=2, nrule=1, ncase=1, npaths="D:\\bob") == []
    assert homeless("links.txt", ntype=2, nrule=1, ncase=4) == homeless("folders.txt") == []
    for name in ("..\\outside.mp4", "../outside.mp4"):
        bob("uploads.txt", filename=name)
    assert "登录".encode("gbk") in player.get("/folders.txt?type=0&path=D%3A%5C", port=BROWSER_PORT)[1]

    assert (admin.links(), admin.progress()) == ([link], (1, 0))
    assert machine.file("E:\\outside.mp4").exists()

    # Whether this moves the upload must not tell that the other file exists.
    machine.put("E:\\upload\\probe", b"")
    (machine.drive("e") / "upload" / "<script>").touch()
    assert bob("uploads.txt?filename=probe%00/../../outside.mp4") == []


def test_an_unfinished_request_holds_up_neither_another_nor_the_stop(server, admin):
    with player.connect(port=BROWSER_PORT) as silent:
        silent.sendall(b"GET /style")
        assert player.get("/style.css", port=BROWSER_PORT)[1].startswith(b":root")
        server.stop()
