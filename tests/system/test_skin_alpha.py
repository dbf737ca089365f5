"""Dialogs under a skin with an alpha channel: a layered frame, a window over it, and the dialog in that."""

import pytest

from kit import skins
from kit.skin_host import WM_COMMAND, WS_POPUP, WS_VISIBLE, dialog_template
from kit.skins import CLOSE, HOT, NORMAL, Kind
from kit.waiting import wait_until

pytestmark = [pytest.mark.desktop, pytest.mark.presets("windows")]

IDOK, IDCANCEL, GW_CHILD, SPI_GETDRAGFULLWINDOWS, SPI_SETDRAGFULLWINDOWS = 1, 2, 5, 0x26, 0x25


def colour(name, index=None, extra=0):
    return skins.colour(Kind.DIALOG, name, index, extra)


def three_windows(host):
    layered, holder = host.find("KVALPHAWINDOW"), host.find("KVALPHACHILDWINDOW")
    dialog = host.GetWindow(holder, GW_CHILD)
    wait_until(lambda: host.IsWindowVisible(dialog), "the dialog to be shown")
    return layered, holder, dialog


def are_nested(host, layered, holder, dialog):
    def insets(outer, inner):
        return [sign * (b - a) for sign, a, b in zip((1, 1, -1, -1), host.rect(outer), host.rect(inner))]

    return insets(layered, holder) == list(skins.MARGINS.values()) and insets(dialog, holder) == [3, 3, 5, 5]


def test_the_three_windows_move_and_close_together(skin_host, screen):
    host = skin_host
    host.load(skins.alpha([(5, Kind.DIALOG, skins.element(Kind.DIALOG, 1) | dict(image_mode=2))]))
    host.dialog("Layered")
    windows = layered, holder, dialog = three_windows(host)
    assert are_nested(host, *windows) and host.text(layered) == "Layered"
    host.expect(layered, 200, 12, colour("frame"))
    host.expect(layered, *CLOSE, colour("close", NORMAL))
    host.expect(layered, 100, 100, colour("back"))
    for strip in [(0, 4, 5, -1), (-5, 0, -1, -1), (0, -5, -1, -1), (4, 0, -1, 2)]:
        assert host.colours((*host.point(layered, *strip[:2]), *host.point(layered, *strip[2:]))) == {colour("frame")}
    host.expect(layered, 1, 1, (0, 0, 0))
    assert len(host.colours((*host.point(layered, 30, 2), *host.point(layered, 150, 22)))) > 1, "no title"

    for setting in (0, 1):
        host.SystemParametersInfoW(SPI_SETDRAGFULLWINDOWS, setting, 0, 0)
        before = host.rect(layered)
        host.drag(host.point(layered, 200, 12), -60, 40)
        wait_until(lambda: host.rect(layered)[:2] == (before.left - 60, before.top + 40), "the frame to move")
        assert are_nested(host, *windows)
        now = bytearray(4)
        wait_until(lambda: host.SystemParametersInfoW(SPI_GETDRAGFULLWINDOWS, 0, now, 0) and now[0] == setting)

    assert host.BindRes2CtrlbyHWND(5, dialog) == 1
    host.SetWindowPos(dialog, 0, 0, 0, 508, 308, 0x16)
    assert are_nested(host, *windows) and host.rect(holder).right - host.rect(holder).left == 500
    host.expect(layered, -2, -2, colour("frame", extra=1))
    host.expect(layered, -20, -20, colour("back", extra=1))

    host.SetPropW(dialog, "Refuses", 1)
    screen.move(*host.point(layered, *CLOSE))
    host.expect(layered, *CLOSE, colour("close", HOT, 1))
    screen.click(*host.point(layered, *CLOSE))
    wait_until(lambda: IDCANCEL in host.received(dialog, WM_COMMAND), "the close button's command")
    assert all(map(host.IsWindowVisible, windows))

    host.RemovePropW(dialog, "Refuses")
    screen.click(*host.point(layered, CLOSE[0] + 6, CLOSE[1] + 6))  # Too far off for a double click.
    wait_until(lambda: not any(map(host.IsWindow, windows)), "all three windows to close")
    host.PostQuitMessage(7)
    assert host.process.wait(60) == 7


@pytest.mark.parametrize("caption", [0, 10])
def test_buttons_taller_than_the_caption_are_shown_over_the_dialog_and_close_it(skin_host, screen, caption):
    host = skin_host
    host.load(skins.alpha(top=caption, title_top=0, buttons_top=0))
    host.dialog("Layered")
    windows = layered, holder, dialog = three_windows(host)
    # The buttons start at the window's top, and so reach below the caption, over the window that holds the dialog.
    assert host.rect(holder).top - host.rect(layered).top == caption < CLOSE[1]
    host.expect(layered, *CLOSE, colour("close", NORMAL))
    host.expect(layered, 100, 100, colour("back"))
    screen.move(*host.point(layered, *CLOSE))
    host.expect(layered, *CLOSE, colour("close", HOT))
    screen.click(*host.point(layered, *CLOSE))
    wait_until(lambda: IDCANCEL in host.received(dialog, WM_COMMAND), "the close button's command")
    wait_until(lambda: not any(map(host.IsWindow, windows)), "all three windows to close")


def test_a_modal_dialog_returns_its_result_and_frees_its_owner(skin_host, screen):
    host = skin_host
    host.load(skins.alpha())
    host.register_class("Owner")
    owner = host.window("Owner", "", WS_POPUP | WS_VISIBLE, (100, 100, 700, 500))
    template = dialog_template("Modal", (0, 0, 200, 100))

    def click_ok(dialog):
        button = host.control(dialog, "Button", "OK", 0, (40, 40, 80, 30), IDOK)
        screen.click(*host.point(button, 10, 10))

    for result, end in [(IDOK, click_ok), (100, lambda dialog: host.EndDialog(dialog, 100))]:
        finish = host.begin("DialogBoxIndirectParamW", 0, template, owner, host.call("DialogProc"), 0)
        windows = three_windows(host)
        assert not host.IsWindowEnabled(owner)
        end(windows[-1])
        assert finish() == result
        assert host.IsWindowEnabled(owner)
        wait_until(lambda: not any(map(host.IsWindow, windows)), "all three windows to close")


def test_an_alpha_skin_refuses_frames_and_unloading(skin_host):
    host = skin_host
    host.load(skins.alpha())
    host.register_class("Afx:400000:b")

    def dismiss(expected):
        layered, _, box = three_windows(host)
        assert (host.text(layered), host.message_text(box)) == ("Glaseth", expected)
        host.begin("PostMessageW", box, WM_COMMAND, IDOK, 0)
        return layered

    finish = host.begin("CreateWindowExW", 0, "Afx:400000:b", "", 0, 0, 0, 200, 200, 0, 0, 0, 0)
    layered = dismiss("The Alpha-skin Can't be used in SDI/MDI Frame,please change another")
    assert finish()
    wait_until(lambda: not host.IsWindow(layered), "the message to close")

    host.begin("SkinUnLoad")
    dismiss("Alpha skin can't be dynamic install/uninstall, please change the usage or ask for help")
    assert host.process.wait(60) == 0
