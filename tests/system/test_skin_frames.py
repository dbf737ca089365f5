"""Main, MDI and mini frames under a skin."""

import struct

import pytest

from kit import skins
from kit.skin_host import SC_CLOSE, WM_SYSCOMMAND, WS_CAPTION, WS_CHILD, WS_CLIPCHILDREN, WS_POPUP, WS_SYSMENU
from kit.skin_host import WS_VISIBLE
from kit.skins import CLOSE, HOT, MAXIMISE, NORMAL, PRESSED, Kind
from kit.waiting import wait_until

pytestmark = [pytest.mark.desktop, pytest.mark.presets("windows")]

FRAME, MINI_FRAME = "Afx:400000:b:10011", "Afx:400000:8:10011:0:0"
FRAME_STYLE = 0x00CF0000 | WS_VISIBLE | WS_CLIPCHILDREN
WM_SETTEXT, WM_GETTEXT, WM_GETTEXTLENGTH, WS_EX_MDICHILD = 0x0C, 0x0D, 0x0E, 0x40


def colour(name, index=None):
    return skins.colour(Kind.DIALOG, name, index)


def shape(host, window, points):
    """Which of the points belong to the window; None when it has no region."""
    region = host.CreateRectRgn(0, 0, 0, 0)
    return [bool(host.PtInRegion(region, *point)) for point in points] if host.GetWindowRgn(window, region) else None


def test_a_main_frame_is_cut_to_shape_and_keeps_its_title(skin_host, screen):
    host = skin_host
    host.load(skins.shaped())
    host.register_class(FRAME)
    frame = host.window(FRAME, "Document", FRAME_STYLE, (100, 100, 400, 300), 0, host.menu_bar("&File"))
    host.expect(frame, 200, 12, colour("frame"))
    host.expect(frame, 250, 32, skins.colour(Kind.POPUPMENU, "bar"))
    host.expect(frame, 7, 25, skins.colour(Kind.POPUPMENU, "bar_item", NORMAL))
    assert shape(host, frame, [(3, 3), (4, 3), (3, 4), (500, 350)]) == [False, True, True, False]

    host.drag(host.point(frame, -2, -2), 150, 100)
    wait_until(lambda: shape(host, frame, [(3, 3), (500, 350)]) == [False, True], "the shape to grow")
    host.expect(frame, -2, -30, colour("frame"))

    buffer = bytearray(b"\xff" * 12)
    assert host.SendMessageW(frame, WM_GETTEXT, 0, buffer) == 0 and buffer == b"\xff" * 12
    assert host.SendMessageW(frame, WM_GETTEXT, 5, buffer) == 4
    assert buffer == "Docu\0".encode("utf-16-le") + b"\xff\xff"
    host.SendMessageW(frame, WM_SETTEXT, 0, 0)
    assert host.SendMessageW(frame, WM_GETTEXTLENGTH, 0, 0) == 0

    host.SetWindowTextW(frame, "新文档")
    host.SkinUnLoad()
    assert (host.text(frame), shape(host, frame, [])) == ("新文档", None)
    host.load(skins.shaped())
    assert (host.text(frame), shape(host, frame, [(3, 3)])) == ("新文档", [False])

    screen.click(*host.point(frame, *CLOSE))
    wait_until(lambda: not host.IsWindow(frame), "the frame to close")
    assert host.SkinUnLoad() == 1


def test_a_maximised_mdi_child_has_its_buttons_in_the_main_frames_menu_bar(skin_host, screen):
    host = skin_host
    host.load(skins.shaped())
    host.register_class(FRAME)
    main = host.window(FRAME, "Main", FRAME_STYLE, (100, 100, 600, 400), 0, host.menu_bar("&File"))
    style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN
    client = host.CreateWindowExW(0, "MDIClient", 0, style, 0, 0, 580, 340, main, 1, 0, struct.pack("@PI", 0, 5000))
    child = host.window(FRAME, "Child", FRAME_STYLE, (30, 30, 300, 200), client, ex_style=WS_EX_MDICHILD)
    host.expect(child, *CLOSE, colour("close", NORMAL))
    assert shape(host, child, [(3, 3), (4, 4)]) == [False, True]

    in_bar = {"close": (-23, 33), "restore": (-43, 33), "minimise": (-63, 33)}

    def maximise():
        host.expect(child, *MAXIMISE, colour("maximise", NORMAL))
        screen.click(*host.point(child, *MAXIMISE))
        wait_until(lambda: host.IsZoomed(child), "the child to be maximised")
        for name, point in in_bar.items():
            host.expect(main, *point, colour(name, NORMAL))

    maximise()
    host.expect(main, in_bar["close"][0], skins.MARGINS["top"], colour("close", NORMAL))  # raised to fit
    screen.move(*host.point(main, *in_bar["restore"]))
    screen.press()
    host.expect(main, *in_bar["restore"], colour("restore", PRESSED))
    screen.release()
    wait_until(lambda: not host.IsZoomed(child), "the child to be restored")
    host.expect(main, *in_bar["close"], skins.colour(Kind.POPUPMENU, "bar"))

    maximise()
    screen.click(*host.point(main, *in_bar["close"]))
    wait_until(lambda: not host.IsWindow(child), "the child to close")
    host.expect(main, *in_bar["close"], skins.colour(Kind.POPUPMENU, "bar"))
    assert SC_CLOSE not in host.received(main, WM_SYSCOMMAND)


def test_a_mini_frame_has_a_bar_and_a_close_button(skin_host, screen):
    host = skin_host
    host.load(skins.flat())
    host.register_class(MINI_FRAME)
    frame = host.window(MINI_FRAME, "Tools", WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU, (100, 100, 200, 150))
    host.expect(frame, 60, 10, skins.colour(Kind.MINIFRAME, "bar_a"))
    host.expect(frame, -10, 10, skins.colour(Kind.MINIFRAME, "bar_a"))
    host.expect(frame, -11, 5, colour("close", NORMAL))
    assert host.text(frame) == "Tools"

    host.drag(host.point(frame, 60, 10), 50, 30)
    wait_until(lambda: host.rect(frame)[:2] == (150, 130), "the frame to move")

    screen.move(*host.point(frame, *CLOSE))
    host.expect(frame, *CLOSE, colour("close", HOT))
    screen.press()
    host.expect(frame, *CLOSE, colour("close", PRESSED))
    screen.release()
    wait_until(lambda: not host.IsWindow(frame), "the frame to close")
