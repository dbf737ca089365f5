"""The main job: publish a folder, get its links, fetch them."""

import hashlib
import os
import subprocess

from kit import player
from kit.admin import AdminClient
from kit.waiting import PATIENCE


def curl(url, *options):
    command = ["curl", "--silent", "--fail", "--noproxy", "*", "--interface", player.next_address(), *options, url]
    return subprocess.run(command, capture_output=True, check=True, timeout=PATIENCE).stdout


def test_a_folder_is_published_fetched_kept_and_withdrawn(machine, server):
    # The second bytes of 誠 and 東 are a backslash and a bar.
    contents = {
        "D:\\Movies2\\other.mp4": os.urandom(1000),
        "D:\\Movies\\first clip.mp4": os.urandom(700_001),
        "D:\\Movies\\東京誠\\电影東.flv": os.urandom(16384),
    }
    for path, content in contents.items():
        machine.put(path, content)
    machine.put("D:\\Movies\\.hidden\\skipped.mp4", b"x")
    machine.put("D:\\Movies\\a note.txt", b"no media")
    machine.file("D:\\Movies\\東京誠\\loop").symlink_to("..")

    with AdminClient(server.start(MAIN={"htpLimit": 8000}).admin_port) as admin:
        ads = "http://ad.invalid/1|http://ad.invalid/2"
        admin.publish_and_wait("D:\\Movies\\", 2, ad=ads)
        assert admin.progress() == (3, 0)
        admin.publish_file("D:\\Movies2\\other.mp4", ad="single")
        links = admin.links()
        assert [(link.path, link.size) for link in links] == [(path, len(data)) for path, data in contents.items()]
        assert [admin.task(link.hash).ad for link in links] == ["single", ads, ads]

    def check_downloads():
        for link in links:
            assert curl(link.url()) == contents[link.path]
            assert curl(link.url(), "--range", "777-") == contents[link.path][777:]

    check_downloads()
    server.stop()
    with AdminClient(server.start().admin_port) as admin:
        assert admin.links() == links
        check_downloads()
        admin.withdraw("")
        admin.withdraw("d:\\Movies")
        assert admin.links() == links[:1]
    assert player.get(links[1].target)[0] == "HTTP/1.1 404 Not Found\r\n\r\n"
    assert all(machine.file(path).read_bytes() == content for path, content in contents.items())

    server.stop()
    with AdminClient(server.start().admin_port) as admin:
        assert admin.links() == links[:1]
        machine.file(links[0].path).unlink()
        admin.withdraw(links[0].path)
        assert admin.links() == []


def test_a_subfolder_that_cannot_be_read_does_not_end_the_scan(machine, server):
    path = machine.put("D:\\m\\last.mp4", b"last")
    # Access rights do not stop root, but a path of this length does.
    subprocess.run(["mkdir", "--parents", "/".join(["a" * 200] * 25)], cwd=machine.file("D:\\m"), check=True)
    with AdminClient(server.start().admin_port) as admin:
        assert [link.path for link in admin.publish_and_wait("D:\\m\\", 1)] == [path]


def test_withdrawing_also_takes_files_out_of_the_queue(machine, server):
    for name in ("a\\1", "a\\2", "a\\3", "b\\1", "b\\2"):
        machine.put(f"D:\\m\\{name}.mp4", name.encode())
    with AdminClient(server.start().admin_port) as admin:
        admin.publish("D:\\m\\")
        admin.withdraw("D:\\m\\a")
        admin.withdraw("D:\\m\\b\\1.mp4")
        admin.publish_file("D:\\m\\b\\2.mp4")
        assert [link.path for link in admin.links()] == ["D:\\m\\b\\2.mp4"]


def test_a_stored_task_whose_file_has_gone_is_dropped_for_good(machine, server):
    path = machine.put("D:\\a.mp4", b"content")
    with AdminClient(server.start().admin_port) as admin:
        admin.publish_file(path)
    server.stop()
    machine.file(path).unlink()
    server.start().stop()
    machine.put(path, b"content")
    with AdminClient(server.start().admin_port) as admin:
        assert admin.links() == []


def test_a_file_is_not_published_over_the_metafile_of_a_download(machine, server):
    # The download's metafile is named as the key of the published file would be.
    info = b"d6:lengthi5e4:name9:other.mp412:piece lengthi16384e6:pieces20:%se" % hashlib.sha1(b"other").digest()
    metafile = b"d8:announce19:http://127.0.0.1:9/4:info%se" % info
    with AdminClient(server.start().admin_port) as admin:
        result, info_hash = admin.add_torrent(machine.put("D:\\in\\D__m_a.mp4.torrent", metafile), "E:\\out\\")
        assert result == 0
        admin.publish(machine.put("D:\\m\\a.mp4", b"a longer content"))
        last = admin.publish_file(machine.put("D:\\m\\b.mp4", b"b"))
        assert admin.links() == [last]
        assert (server.folder / "down_seeds" / "D__m_a.mp4.torrent").read_bytes() == metafile
        assert admin.task(info_hash).kind == 2
