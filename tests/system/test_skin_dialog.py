"""Dialogs under a skin: frame, caption, menus, and loading and unloading around them."""

import struct

import pytest

from kit import skins
from kit.skin_host import DIALOG_STYLE, SC_CLOSE, SC_MAXIMIZE, SC_MINIMIZE, SC_RESTORE, WM_COMMAND, WM_SYSCOMMAND
from kit.skin_host import WS_CHILD, WS_MAXIMIZEBOX, WS_MINIMIZEBOX, WS_POPUP, WS_VISIBLE, SkinHost
from kit.skins import CLOSE, HOT, MAXIMISE, MINIMISE, NORMAL, PRESSED, Kind
from kit.waiting import wait_until
from tools.skin import frames, palette

pytestmark = [pytest.mark.desktop, pytest.mark.presets("windows")]

ALL_BUTTONS = DIALOG_STYLE | WS_MINIMIZEBOX | WS_MAXIMIZEBOX
BORDER, CAPTION, INSIDE = (2, 100), (200, 12), (100, 100)
WM_APP, GWLP_WNDPROC, MF_BYPOSITION, MF_OWNERDRAW = 0x8000, -4, 0x400, 0x100
MN_SELECTITEM, SM_CYMENU = 0x01E5, 15
MF_HILITE, REDRAW_ALL, COLOR_MENU, COLOR_3DFACE = 0x80, 0x0785, 4, 15


def dialog_colour(name, index=None, extra=0):
    return skins.colour(Kind.DIALOG, name, index, extra)


def menu_colour(name, index=None):
    return skins.colour(Kind.POPUPMENU, name, index)


def system_colour(host, index):
    return tuple(host.GetSysColor(index).to_bytes(3, "little"))


def size(rect):
    return rect.right - rect.left, rect.bottom - rect.top


def wait_for_title(host, dialog, colour):
    """Smoothed text is taken to be there when pixels come closer to its colour than to any other."""
    area = (*host.point(dialog, 30, 2), *host.point(dialog, 150, 21))
    wait_until(lambda: any(max(abs(a - b) for a, b in zip(seen, colour)) < 6 for seen in host.colours(area)), "a title")


def is_unskinned(host, window):
    return host.colours(host.rect(window)).isdisjoint(map(dialog_colour, ["frame", "inactive_frame", "back"]))


def test_a_dialog_gets_the_frame_keeps_its_client_size_and_moves(skin_host):
    host = skin_host
    plain = host.dialog()
    designed = size(host.client_rect(plain))
    host.DestroyWindow(plain)

    host.load(skins.flat())
    dialog = host.dialog("MMMM")
    assert size(host.client_rect(dialog)) == designed
    for point in [BORDER, CAPTION, (-2, 100), (100, -2), MAXIMISE]:
        host.expect(dialog, *point, dialog_colour("frame"))
    host.expect(dialog, *CLOSE, dialog_colour("close", NORMAL))
    host.expect(dialog, *INSIDE, dialog_colour("back"))
    wait_for_title(host, dialog, dialog_colour("text"))

    host.SetWindowTextW(dialog, "WWWW")
    host.expect(dialog, *CAPTION, dialog_colour("frame"))

    before = host.rect(dialog)
    host.drag(host.point(dialog, *CAPTION), 70, 40)
    wait_until(lambda: host.rect(dialog)[:2] == (before.left + 70, before.top + 40), "the dialog to move")

    other = host.dialog(box=(400, 60, 150, 80))
    host.expect(other, *BORDER, dialog_colour("frame"))
    host.expect(dialog, *BORDER, dialog_colour("inactive_frame"))
    wait_for_title(host, dialog, dialog_colour("disabled_text"))

    # Without a height of its own the title is in the dialog's font, whose height is negative.
    host.load(skins.flat({Kind.DIALOG: dict(font_height=0, draw_background=1, inactive_frame=None)}))
    host.SetWindowTextW(other, "\u2588\u2588\u2588")
    wait_for_title(host, other, dialog_colour("text"))
    host.expect(dialog, *BORDER, dialog_colour("frame"))
    host.expect(dialog, *INSIDE, dialog_colour("frame"))


def test_caption_buttons_light_up_name_themselves_and_act(machine, screen):
    # Left to a window manager, of which there is none, a maximised window would be restored at once.
    machine.run("reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed", "/d", "N", "/f")
    host = SkinHost(machine)
    host.load(skins.flat())
    dialog = host.dialog(style=ALL_BUTTONS)
    for name, point in [("minimise", MINIMISE), ("maximise", MAXIMISE), ("close", CLOSE)]:
        host.expect(dialog, *point, dialog_colour(name, NORMAL))
        screen.move(*host.point(dialog, *point))
        host.expect(dialog, *point, dialog_colour(name, HOT))
    assert host.text(host.find("tooltips_class32")) == "关闭"

    # A press that ends elsewhere does nothing; one that ends on another button is that button's.
    host.SetDoubleClickTime(1)
    screen.press()
    host.expect(dialog, *CLOSE, dialog_colour("close", PRESSED))
    screen.move(*host.point(dialog, *INSIDE))
    host.expect(dialog, *CLOSE, dialog_colour("close", NORMAL))
    screen.release()
    screen.move(*host.point(dialog, *CLOSE))
    screen.press()
    host.expect(dialog, *CLOSE, dialog_colour("close", PRESSED))
    screen.move(*host.point(dialog, *MAXIMISE))
    host.expect(dialog, *MAXIMISE, dialog_colour("maximise", PRESSED))
    screen.release()
    wait_until(lambda: host.IsZoomed(dialog), "the dialog to be maximised")
    host.expect(dialog, *MAXIMISE, dialog_colour("restore", NORMAL))

    host.SetDoubleClickTime(5000)
    screen.click(*host.point(dialog, *CAPTION), times=2)
    wait_until(lambda: not host.IsZoomed(dialog), "the dialog to be restored")
    screen.click(*host.point(dialog, *MINIMISE))
    wait_until(lambda: host.IsIconic(dialog), "the dialog to be minimised")
    host.ShowWindow(dialog, 9)
    host.expect(dialog, *CLOSE, dialog_colour("close", NORMAL))
    screen.click(*host.point(dialog, *CLOSE))
    wait_until(lambda: not host.IsWindowVisible(dialog), "the dialog to close")
    commands = [SC_MAXIMIZE, SC_RESTORE, SC_MINIMIZE, SC_CLOSE]
    assert [command for command in host.received(dialog, WM_SYSCOMMAND) if command in commands] == commands


def test_the_menu_bar_and_its_popup_are_drawn_by_the_skin(skin_host, screen):
    host = skin_host
    host.load(skins.flat())
    dialog, own = host.dialog(), host.dialog(box=(400, 60, 150, 80))
    menu, own_menu = host.menu_bar("&File", "&Edit"), host.menu_bar("&File")
    host.SetMenu(dialog, menu)
    host.SetPropW(own, "XPWndProp_MenuXP", 1)
    host.SetMenu(own, own_menu)
    host.expect(own, 150, 32, system_colour(host, COLOR_MENU))
    host.expect(own, *CAPTION, dialog_colour("frame"))
    assert not host.GetMenuState(own_menu, 0, MF_BYPOSITION) & MF_OWNERDRAW

    first = (12, skins.MARGINS["top"] + 1)
    host.expect(dialog, *first, menu_colour("bar_item", NORMAL))
    host.expect(dialog, 250, 32, menu_colour("bar"))
    item = host.menu_item_rect(dialog, menu, 0)
    assert len(host.colours((item.left + 8, item.top + 3, item.right, item.bottom - 2))) > 1, "no label"

    screen.click(item.left + 12, item.top + 9)
    host.expect(dialog, *first, menu_colour("bar_item", PRESSED))
    popup = host.find("#32768")
    host.expect(popup, 1, 10, menu_colour("back"))
    host.expect(popup, -6, 10, menu_colour("popup"))

    # Wine selects an item without the messages that Windows uses for it.
    screen.keys("Down", "Down")
    submenu = host.GetSubMenu(menu, 0)
    wait_until(lambda: host.GetMenuState(submenu, 1, MF_BYPOSITION) & MF_HILITE, "a selection")
    host.expect(popup, -12, -10, menu_colour("item", HOT))
    host.SendMessageW(popup, MN_SELECTITEM, 1, 0)
    host.expect(popup, -12, -10, menu_colour("item", HOT))
    host.expect(popup, -12, 10, menu_colour("popup"))
    # Every pixel of the selected text lies between the skin's two colours, the smoothed ones too.
    ink, paper = menu_colour("selection"), menu_colour("item", HOT)
    text = host.colours((*host.point(popup, 12, -18), *host.point(popup, -12, -6)))
    assert len(text) > 1 and all(min(a, b) <= c <= max(a, b) for seen in text for a, b, c in zip(ink, paper, seen))
    screen.keys("Return")
    wait_until(lambda: 101 in host.received(dialog, WM_COMMAND), "the menu's command")

    # Without images the bar falls back on boxes in the system's colours.
    host.load(skins.flat({Kind.POPUPMENU: dict(bar_item=[])}))
    host.expect(dialog, *first, system_colour(host, COLOR_3DFACE))


def test_under_a_tall_caption_the_bar_is_clicked_and_opens_where_it_is_drawn(skin_host, screen):
    host, top = skin_host, 50
    host.load(skins.flat({Kind.DIALOG: dict(top=top)}))
    dialog = host.dialog(box=(60, 60, 100, 100))
    host.SetMenu(dialog, host.menu_bar("&File", "A title so long that it needs a second row"))
    row = host.GetSystemMetrics(SM_CYMENU)
    for y in (top + 1, top + row + 1):
        host.expect(dialog, 12, y, menu_colour("bar_item", NORMAL))

    screen.click(*host.point(dialog, 20, top + row // 2))
    host.expect(dialog, 12, top + 1, menu_colour("bar_item", PRESSED))
    assert abs(host.rect(host.find("#32768")).top - host.point(dialog, 0, top + row)[1]) <= 1


def test_under_a_tall_caption_a_bar_that_the_system_draws_is_clicked_where_it_is(skin_host, screen):
    host, top = skin_host, 50
    host.load(skins.flat({Kind.DIALOG: dict(top=top)}))
    dialog = host.dialog(box=(60, 60, 160, 100))
    host.SetPropW(dialog, "XPWndProp_MenuXP", 1)
    menu = host.menu_bar("&File")
    host.SetMenu(dialog, menu)
    item = host.menu_item_rect(dialog, menu, 0)
    assert item.bottom < host.rect(dialog).top + top, "the bar lies inside the skin's caption"
    host.expect(dialog, item.right - host.rect(dialog).left + 10, item.top - host.rect(dialog).top + 4,
                system_colour(host, COLOR_MENU))

    screen.click((item.left + item.right) // 2, (item.top + item.bottom) // 2)
    popup = host.find("#32768")
    assert abs(host.rect(popup).top - item.bottom) <= 1
    screen.keys("Escape", "Escape")
    wait_until(lambda: not host.IsWindowVisible(popup), "the popup to close")
    # The skin's caption below it still moves the dialog.
    before = host.rect(dialog)
    host.drag((item.right + 20, item.bottom + 3), 30, 20)
    assert host.rect(dialog)[:2] == (before.left + 30, before.top + 20)


def test_under_the_product_skin_a_title_ends_before_the_minimise_and_maximise_buttons(skin_host, screen):
    host = skin_host
    host.load()
    screen.move(0, 0)
    dialog = host.dialog("", box=(60, 60, 140, 60), style=DIALOG_STYLE | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
    host.SetForegroundWindow(dialog)
    # The three buttons with the gap beside them, against the same dialog without a title.
    buttons = (*host.point(dialog, -(frames.dialog()["buttons_right"] + 3 * 18 + 2 * 2 + 2), 0),
               *host.point(dialog, -1, 30))
    title_area = (*host.point(dialog, 30, 6), *host.point(dialog, 80, 24))

    def caption_end(title):
        host.SetWindowTextW(dialog, title)
        host.RedrawWindow(dialog, 0, 0, REDRAW_ALL)
        wait_until(lambda: (len(host.colours(title_area)) > 2) == bool(title), "the title")
        return screen.shot(buttons).tobytes()

    assert caption_end("这是一个很长很长的标题，一直写到最小化和最大化按钮的下面去") == caption_end("")


def test_under_the_product_skin_a_title_that_ends_before_the_buttons_is_the_same_with_one_or_three(skin_host, screen):
    host = skin_host
    host.load()
    host.dialog("", box=(200, 200, 60, 30))  # so that each dialog below is active when it appears
    # Titles that the skin's inset for one button cuts, or not, and that end well before three buttons.
    for title in ["Acceleration manager", "Settings of the share", "共享目录"]:
        strips = []
        for style in [DIALOG_STYLE, ALL_BUTTONS]:
            dialog = host.dialog(title, box=(60, 60, 150, 60), style=style)
            host.expect(dialog, 10, 2, palette.NAVY)  # the frame of an active dialog
            strip = (*host.point(dialog, 0, 0), *host.point(dialog, -80, 30))
            wait_until(lambda: len(host.colours(strip)) > 2, "the title")
            strips.append(screen.shot(strip).tobytes())
            host.DestroyWindow(dialog)
        assert strips[0] == strips[1], title


def test_a_menu_under_its_submenu_takes_no_selection_until_the_mouse_rests(skin_host, screen):
    host = skin_host
    host.load(skins.flat())
    host.register_class("#32768 reporting")
    menu, submenu = (host.window("#32768 reporting", "", WS_POPUP | WS_VISIBLE, (x, 10, 90, 90)) for x in (10, 110))
    for window, item in [(menu, 0), (menu, 0), (menu, 1), (submenu, 0), (menu, 2)]:
        host.SendMessageW(window, MN_SELECTITEM, item, 0)
    assert host.received(menu, MN_SELECTITEM) == [0, 1]
    screen.move(*host.point(menu, 40, 40))
    wait_until(lambda: host.received(menu, MN_SELECTITEM) == [0, 1, 2**64 - 1], "the selection to be released")


def test_a_shadow_takes_every_position_that_it_is_given(skin_host):
    host = skin_host
    host.load(skins.flat())
    host.register_class("SysShadow")
    shadow = host.window("SysShadow", "", WS_POPUP, (10, 10, 50, 50))
    position = bytearray(struct.pack("@PP4iI", shadow, 0, 10, 10, 50, 50, 0x17))
    assert host.SendMessageW(shadow, 0x46, 0, position) == 0
    assert struct.unpack("@PP4iI", position)[-1] == 0


def test_loading_and_unloading_leave_windows_and_menus_intact(skin_host):
    host = skin_host
    dialog = host.dialog()
    menu = host.menu_bar("&File")
    host.SetMenu(dialog, menu)
    procedure, client = host.call("GetWindowLongPtrW", dialog, GWLP_WNDPROC), host.client_rect(dialog)
    host.RedrawWindow(dialog, 0, 0, REDRAW_ALL)

    def expect_own_look():
        wait_until(lambda: is_unskinned(host, dialog), "the dialog's own look")
        assert host.client_rect(dialog) == client
        assert not host.GetMenuState(menu, 0, MF_BYPOSITION) & MF_OWNERDRAW
        label = bytearray(64)
        host.GetMenuStringW(menu, 0, label, 32, MF_BYPOSITION)
        assert label.decode("utf-16-le").rstrip("\0") == "&File"
        assert host.GetWindowRgnBox(dialog, bytearray(16)) == 0
        assert not host.FindWindowW("tooltips_class32", 0)

    assert host.SkinUnLoad() == 1
    host.load(skins.flat())
    host.expect(dialog, *CLOSE, dialog_colour("close", NORMAL))
    for path in [0, host.skin_path(skins.flat(), "test.Osk")]:
        assert host.SkinLoad(path) == 0
        host.expect(dialog, *BORDER, dialog_colour("frame"))

    host.load(skins.flat({Kind.DIALOG: skins.element(Kind.DIALOG, extra=1)}))
    host.expect(dialog, *BORDER, dialog_colour("frame", extra=1))
    host.expect(dialog, *INSIDE, dialog_colour("back", extra=1))
    host.load(skins.flat())
    assert host.SkinLoad(b"skin.ini\0") == 0
    expect_own_look()
    assert host.call("GetWindowLongPtrW", dialog, GWLP_WNDPROC) == procedure

    # A host that subclasses on top of the skin stays in the chain when the skin leaves and comes back.
    host.load(skins.flat())
    host.AddSubclass(dialog)
    assert host.SkinUnLoad() == 1
    expect_own_look()
    later = host.dialog(box=(400, 60, 150, 80))
    wait_until(lambda: is_unskinned(host, later), "a later dialog's own look")
    host.DestroyWindow(later)
    host.load(skins.flat())
    host.expect(dialog, *CLOSE, dialog_colour("close", NORMAL))
    assert host.SendMessageW(dialog, WM_APP + 1, 0, 0) == 1

    host.PostQuitMessage(7)
    assert host.process.wait(60) == 7


def test_painting_and_reloading_leak_no_gdi_objects(skin_host):
    host = skin_host
    skin = skins.shaped()
    host.register_class("Afx:400000:b")
    host.register_class("Afx:400000:8:10011:0:0")
    windows = [host.dialog(style=ALL_BUTTONS)]
    windows += [
        host.window(name, "Frame", ALL_BUTTONS, (550, y, 300, 200))
        for name, y in [("Afx:400000:b", 20), ("Afx:400000:8:10011:0:0", 300)]
    ]
    for window in windows[:2]:
        host.SetMenu(window, host.menu_bar("&File", "&Edit"))

    def count_after(rounds):
        for turn in range(rounds):
            host.load(skin)
            for window in windows:
                host.SetWindowPos(window, 0, 0, 0, 300 + turn % 2, 200, 0x16)
                host.RedrawWindow(window, 0, 0, REDRAW_ALL)
            host.DestroyWindow(host.dialog(box=(60, 300, 100, 60)))
        return host.CountGdiObjects()

    # Wine keeps a cache of device contexts and fonts, which the first rounds fill.
    settled = count_after(4)
    assert count_after(10) <= settled
    before = host.CountGdiObjects()
    host.CreateSolidBrush(0)
    assert host.CountGdiObjects() == before + 1, "the count does not see objects"


def test_lists_and_bindings_steer_which_windows_get_which_element(skin_host):
    host = skin_host
    extras = [(5, Kind.DIALOG, skins.element(Kind.DIALOG, 1)), (7, Kind.DIALOG, skins.element(Kind.DIALOG, 2))]
    host.load(skins.flat(extras=[*extras, (9, Kind.BUTTON, skins.element(Kind.BUTTON, 1))]))
    parent = host.dialog(box=(20, 20, 400, 300))

    def child(control_id, style=DIALOG_STYLE & 0x7FFFFFFF):
        return host.window("#32770", "", style | WS_CHILD, (20, 20, 300, 200), parent, control_id)

    def check(control_id, extra):
        """`extra` is the element that a new dialog with this id gets, or None when it is not skinned."""
        dialog = child(control_id)
        if extra is not None:
            host.expect(dialog, *CLOSE, dialog_colour("close", NORMAL, extra))
        assert host.BindRes2CtrlbyHWND(99, dialog) == (extra is not None)
        host.DestroyWindow(dialog)
        assert host.BindRes2CtrlbyHWND(5, dialog) == 0

    for resource, control_id in [(5, 1000), (7, 1000), (9, 1001), (8, 1002)]:
        host.BindRes2CtrlbyID(resource, control_id)
    host.BuildUnSkinCtrlID(2, struct.pack("3i", 129, 130, 131))
    for control_id, extra in [(1000, 2), (1001, 0), (1002, 0), (130, None), (131, 0), (65218, None), (65214, 0)]:
        check(control_id, extra)
    host.BuildUnSkinCtrlID(2, 0)
    check(130, 0)
    host.BuildUnSkinCtrlType(1, struct.pack("i", Kind.DIALOG))
    check(1, None)
    host.BuildUnSkinCtrlType(-1, struct.pack("i", Kind.DIALOG))
    check(1, 0)
    assert host.BindRes2CtrlbyHWND(5, child(1, WS_VISIBLE)) == 0, "a page has no frame"

    assert host.BindRes2CtrlbyHWND(5, parent) == 1
    host.RedrawWindow(parent, 0, 0, REDRAW_ALL)
    host.expect(parent, *CLOSE, dialog_colour("close", NORMAL, 1))
    host.expect(parent, -20, -20, dialog_colour("back", extra=1))

    assert host.GetIsSkinOwnerDrawCtrl() == 0
    host.SetSkinOwnerCrawCtrl(3)
    assert host.GetIsSkinOwnerDrawCtrl() == 3
