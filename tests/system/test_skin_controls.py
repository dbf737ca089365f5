"""The skinned controls in the gallery dialog, worked with the real mouse and keyboard."""

import struct
from collections import namedtuple

import pytest
from PIL import Image

from kit import skins
from kit.gallery import BM_GETCHECK, BM_SETCHECK, CB_ADDSTRING, CB_GETCURSEL, CB_GETDROPPEDSTATE, CB_SETCURSEL
from kit.gallery import CLIENT_EDGE, LB_ADDSTRING, LB_GETCURSEL, PBM_SETPOS, PBM_SETRANGE32, SB_CTL, SB_HORZ, SB_VERT
from kit.gallery import TBM_SETPOS, TCM_INSERTITEM, WM_SETREDRAW, WS_HSCROLL, WS_TABSTOP, WS_VSCROLL, Gallery
from kit.skin_host import WM_COMMAND, WM_NOTIFY, WS_CHILD, WS_VISIBLE
from kit.skins import DISABLED, FOCUSED, HOT, KEY, NORMAL, PRESSED, Kind, colour
from kit.waiting import PATIENCE, wait_until

pytestmark = [pytest.mark.desktop, pytest.mark.presets("windows")]

WM_DRAWITEM, WM_HSCROLL, LB_GETTOPINDEX, LVM_GETTOPINDEX = 0x2B, 0x114, 0x18E, 0x1027
BM_GETSTATE, GW_HWNDNEXT, GW_CHILD = 0xF2, 2, 5
ARROW = 17  # the size of the flat skin's arrows, and so the thickness of its scroll bars
BAR_IDS = {SB_HORZ: 65218, SB_VERT: 65219}
STATES = [NORMAL, HOT, PRESSED, FOCUSED, DISABLED]


@pytest.fixture
def gallery(skin_host):
    """Under the flat skin, with edits that are filled with a colour."""
    skin_host.load(skins.flat({Kind.EDIT: dict(frame=None)}))
    return Gallery(skin_host)


def point_at(host, window, x=8, y=8):
    host.screen.move(*host.point(window, x, y))


def click(host, window, x=8, y=8):
    host.screen.click(*host.point(window, x, y))


def park(gallery):
    """Takes the pointer and the focus away from the control under test."""
    point_at(gallery.host, gallery.dialog, 500, -40)
    gallery.host.SetFocus(gallery.parking)


def settle(gallery):
    """Returns when all input so far has been handled, by queueing a click behind it."""
    host = gallery.host
    before = commands(gallery, gallery.parking).count(0)
    click(host, gallery.parking)
    wait_until(lambda: commands(gallery, gallery.parking).count(0) > before, "a click on the parking button")


def commands(gallery, window):
    """The notification codes that the dialog has had under the control's id."""
    control_id = gallery.host.GetDlgCtrlID(window)
    return [word >> 16 for word in gallery.host.received(gallery.dialog, WM_COMMAND) if word & 0xFFFF == control_id]


def checks(gallery, *windows):
    return [gallery.send(window, BM_GETCHECK) for window in windows]


def frame_of(host, window):
    def find():
        outer = host.GetAncestor(host.GetAncestor(window, 1), 1)
        return outer if host.text(outer) == "SkinScrollBarFrame" else 0

    return wait_until(find, "the scroll-bar frame")


def drop_list(gallery):
    info = bytearray(struct.pack("I60x", 64))
    assert gallery.host.GetComboBoxInfo(gallery.combo, info)
    return struct.unpack_from("i", info, 56)[0]


def drop_down(gallery):
    settle(gallery)  # so that this is no second click of a double click
    click(gallery.host, gallery.combo, -8, 8)
    frame = frame_of(gallery.host, drop_list(gallery))
    wait_until(lambda: gallery.host.IsWindowVisible(frame), "the drop-down list")
    return frame


# `shown` maps states to colours. The pointer goes to `pointer`, by default to the probed point.
Probe = namedtuple("Probe", "name window point shown pointer", defaults=[None])


def images(kind, name, states=STATES):
    return {state: colour(kind, name, state) for state in states}


def probes(g):
    border, pointed, plain = [NORMAL, FOCUSED, DISABLED], [NORMAL, HOT, PRESSED, DISABLED], [NORMAL, DISABLED]

    def still(kind, name, index=None):
        return {NORMAL: colour(kind, name, index)}

    def fill(kind):
        return {NORMAL: colour(kind, "back"), DISABLED: colour(kind, "disabled_text")}

    def ticks(kind):  # The press checks it.
        return images(kind, "unchecked") | images(kind, "checked", [FOCUSED, DISABLED])

    toolbar = {state: colour(Kind.TOOLBAR, name) for state, name in enumerate(["h_back", "hot", "pressed"])}
    return [
        Probe("push button", g.button, (8, 8), images(Kind.BUTTON, "states")),
        Probe("check box", g.check_box, (6, 9), ticks(Kind.CHECKBOX)),
        Probe("radio button", g.radio, (6, 9), ticks(Kind.RADIOBOX)),
        Probe("group box", g.group_box, (1, 60), still(Kind.GROUPBOX, "frame")),
        Probe("edit border", g.edit, (100, 0), images(Kind.EDIT, "states", border)),
        Probe("edit", g.edit, (-10, 10), fill(Kind.EDIT)),
        Probe("address border", g.address, (100, 0), images(Kind.IPADDRESS, "states", border)),
        Probe("hot-key border", g.hot_key, (100, 0), images(Kind.HOTKEY, "states", border)),
        Probe("date button", g.date, (-9, 10), images(Kind.DATETIME, "states"), (120, 10)),
        Probe("date border", g.date, (100, 0), still(Kind.DATETIME, "frame")),
        Probe("combo button", g.combo, (-8, 8), images(Kind.COMBOBOX, "states")),
        Probe("combo field", g.combo, (120, 8), still(Kind.COMBOBOX, "frame")),
        Probe("spin up", g.spin, (9, 5), images(Kind.UPDOWN, "up")),
        Probe("spin down", g.spin, (9, -5), images(Kind.UPDOWN, "down")),
        Probe("progress bar", g.progress, (160, 7), images(Kind.PROGRESS, "h_fill", plain)),
        Probe("progress rest", g.progress, (176, 7), images(Kind.PROGRESS, "h_back", plain)),
        Probe("slider thumb", g.slider, (90, 10), images(Kind.TRACKBAR, "h_thumb")),
        Probe("slider channel", g.slider, (200, 10), images(Kind.TRACKBAR, "h_channel", border)),
        Probe("scroll thumb", g.scroll_bar, (30, 8), images(Kind.SCROLLBAR, "h_thumb", pointed)),
        Probe("scroll arrow", g.scroll_bar, (-8, 8), images(Kind.SCROLLBAR, "right", pointed)),
        Probe("scroll track", g.scroll_bar, (200, 8), images(Kind.SCROLLBAR, "h_track", plain)),
        Probe("list-box border", g.list_box, (50, 0), images(Kind.LISTBOX, "states", border)),
        Probe("list-box selection", g.list_box, (100, 26), {
            NORMAL: colour(Kind.LISTBOX, "selection_unfocused"),
            FOCUSED: colour(Kind.LISTBOX, "selection_focused"),
            DISABLED: colour(Kind.LISTBOX, "back"),
        }),
        Probe("tree border", g.tree, (50, 0), still(Kind.TREEVIEW, "states", NORMAL)),
        Probe("list-view border", g.list_view, (50, 0), still(Kind.LISTVIEW, "states", NORMAL)),
        Probe("list-view bar", g.list_view, (-10, 100), images(Kind.SCROLLBAR, "v_track", plain)),
        Probe("list-view corner", g.list_view, (-10, -10), still(Kind.SCROLLBAR, "corner")),
        Probe("header", g.header, (150, 8), images(Kind.HEADER, "states", pointed)),
        Probe("selected tab", g.tabs, (4, 10), still(Kind.TAB, "selected_tab", 0)),
        Probe("tab band", g.tabs, (-20, 10), still(Kind.TAB, "band", 0)),
        Probe("tab body", g.tabs, (-20, -10), still(Kind.TAB, "h_body")),
        Probe("calendar", g.calendar, (36, 12), images(Kind.MONTHCAL, "previous", [NORMAL]) | {
            PRESSED: colour(Kind.MONTHCAL, "previous", 1),
        }),
        Probe("animation", g.animation, (8, 8), fill(Kind.ANIMATE)),
        Probe("toolbar", g.toolbar, (1, 1), toolbar),
        Probe("rebar", g.rebar, (-20, 10), still(Kind.REBAR, "bar_b")),
        Probe("control bar", g.control_bar, (20, 10), still(Kind.CONTROLBAR, "bar_a")),
        Probe("status bar", g.status_bar, (200, 10), still(Kind.STATUSBAR, "bar_a")),
    ]  # fmt: skip


def run_probe(gallery, probe, outline):
    """`outline` is the window that the probe's points are measured in."""
    host, screen = gallery.host, gallery.host.screen

    def expect(state):
        if state in probe.shown:
            host.expect(outline, *probe.point, probe.shown[state])

    expect(NORMAL)
    if PRESSED in probe.shown:
        point_at(host, outline, *(probe.pointer or probe.point))
        expect(HOT)
        screen.press()
        expect(PRESSED)
        screen.release()
        if probe.window == gallery.combo:
            screen.keys("F4")  # Unlike a message, a key cannot overtake the release.
        settle(gallery)
        park(gallery)
    if FOCUSED in probe.shown:
        host.SetFocus(probe.window)
        expect(FOCUSED)
        park(gallery)
    if DISABLED in probe.shown:
        host.EnableWindow(probe.window, 0)
        expect(DISABLED)
        host.EnableWindow(probe.window, 1)


def test_every_control_shows_the_image_of_its_state(gallery):
    host = gallery.host
    framed = {window: frame_of(host, window) for window in (gallery.list_box, gallery.tree, gallery.list_view)}
    for probe in probes(gallery):
        try:
            run_probe(gallery, probe, framed.get(probe.window, probe.window))
        except AssertionError as error:
            raise AssertionError(probe.name) from error

    for enabled, name in [(0, "disabled_text"), (1, "text")]:
        host.SetWindowTextW(gallery.label, "■■")
        host.EnableWindow(gallery.label, enabled)
        wait_until(lambda: colour(Kind.STATIC, name) in host.colours(host.rect(gallery.label)), name)


def test_a_click_gives_one_command_and_a_stray_release_none(gallery):
    host, screen = gallery.host, gallery.host.screen
    buttons = [gallery.button, gallery.check_box, gallery.radio]
    for button in buttons:
        # Pressed on the dialog and released on the button.
        park(gallery)
        screen.press()
        point_at(host, button)
        screen.release()
        # The space key went down on another control.
        host.SetFocus(gallery.slider)
        screen.xdotool("keydown", "space")
        wait_until(lambda: host.GetKeyState(0x20) & 0x8000, "the space key")
        host.SetFocus(button)
        screen.xdotool("keyup", "space")
        # Pressed on the button and released far from it.
        point_at(host, button)
        screen.press()
        point_at(host, gallery.dialog, 500, -40)
        screen.release()
        settle(gallery)
    assert [commands(gallery, button) for button in buttons] == [[], [], []]
    assert checks(gallery, gallery.check_box, gallery.radio) == [0, 0]

    for button in buttons:
        click(host, button)
    settle(gallery)
    assert [commands(gallery, button) for button in buttons] == [[0], [0], [0]]
    assert checks(gallery, gallery.check_box, gallery.radio) == [1, 1]

    host.SetFocus(gallery.check_box)
    screen.keys("space")
    click(host, gallery.mixed_box)
    host.SetDoubleClickTime(5000)
    screen.click(*host.point(gallery.button, 40, 8), times=2)
    settle(gallery)
    assert checks(gallery, gallery.check_box, gallery.mixed_box) == [0, 0]
    assert commands(gallery, gallery.button) == [0, 0, 5, 0]


def test_radio_buttons_stay_exclusive_and_check_values_survive_the_skin(skin_host):
    host, screen = skin_host, skin_host.screen
    gallery = Gallery(host)
    boxes = [gallery.check_box, gallery.checked_box, gallery.mixed_box]
    host.load(skins.flat())
    assert checks(gallery, *boxes, *gallery.radios) == [0, 1, 2, 0, 1, 1, 0]

    for index, expected in [(0, [1, 0, 1, 0]), (3, [1, 0, 0, 1])]:
        click(host, gallery.radios[index])
        wait_until(lambda: checks(gallery, *gallery.radios) == expected, f"{expected} by mouse")
    settle(gallery)
    for index, expected in [(1, [0, 1, 0, 1]), (2, [0, 1, 1, 0]), (0, [1, 0, 1, 0])]:
        host.SetFocus(gallery.radios[index])
        screen.keys("space")
        wait_until(lambda: checks(gallery, *gallery.radios) == expected, f"{expected} by space")
    # The native buttons follow, and so does the tab stop of each group.
    assert [gallery.send(radio, BM_GETSTATE) & 1 for radio in gallery.radios] == [1, 0, 1, 0]
    assert [bool(host.GetWindowLongW(radio, -16) & WS_TABSTOP) for radio in gallery.radios] == [1, 0, 1, 0]

    click(host, gallery.check_box)
    settle(gallery)
    gallery.send(gallery.checked_box, BM_SETCHECK, 0)
    for change in (host.load, host.SkinUnLoad):
        drop_down(gallery)
        change()
        assert checks(gallery, *boxes, *gallery.radios) == [1, 0, 2, 1, 0, 1, 0]

    # Every control is back where the host put it, and a list that the skin painted paints itself.
    assert host.GetParent(gallery.list_box) == gallery.dialog
    assert host.GetWindowLongW(gallery.list_box, -20) & CLIENT_EDGE
    left, top, right, bottom = host.rect(gallery.list_box)
    assert (right - left, bottom - top) == (140, 260)
    host.expect(gallery.list_box, 100, 26, tuple(host.GetSysColor(13).to_bytes(3, "little")))
    click(host, gallery.combo, 30, 8)
    wait_until(lambda: host.IsWindowVisible(drop_list(gallery)), "the native drop-down list")
    assert host.rect(drop_list(gallery)).top == host.rect(gallery.combo).bottom
    click(host, drop_list(gallery), 30, 40)
    wait_until(lambda: gallery.send(gallery.combo, CB_GETCURSEL) > 0, "a new selection")


def test_texts_are_edited_wrapped_and_wiped(gallery):
    host, screen = gallery.host, gallery.host.screen
    click(host, gallery.edit, -20, 10)
    screen.keys("End", "BackSpace", "shift+Home", "ctrl+c", "End", "7", "ctrl+v")
    wait_until(lambda: host.text(gallery.edit) == "内容服务7内容服务", "the edited text")
    inside = host.client_rect(gallery.edit)
    wait_until(lambda: len(host.colours(inside)) > 2, "the text to show")
    screen.keys("shift+Home", "ctrl+x", "Tab")
    wait_until(lambda: host.colours(inside) == {colour(Kind.EDIT, "back")}, "an empty field")

    # Between two fields of an address there is the skin's dot, and not the native one as well.
    first = host.GetWindow(gallery.address, GW_CHILD)
    field, following = host.rect(first), host.rect(host.GetWindow(first, GW_HWNDNEXT))
    gap = host.screen.shot((field.right, field.top, following.left, field.bottom)).getcolors()
    assert [count for count, value in gap if value != colour(Kind.IPADDRESS, "frame")] == [1]

    host.SetWindowTextW(gallery.label, "")
    wait_until(lambda: len(host.colours(host.rect(gallery.label))) == 1, "an empty label")
    for window in (gallery.label, gallery.button):
        host.ShowWindow(window, 0)
        host.SetWindowTextW(window, "隐藏")
        host.EnableWindow(window, 0)
        assert not host.IsWindowVisible(window)

    # Far more than 511 characters. The last line has only ampersands, which a mnemonic would swallow.
    closed = host.begin("MessageBoxW", gallery.dialog, "这段文字很长 " * 90 + "\n&", "友好提示", 0)
    box = wait_until(lambda: host.FindWindowW("#32770", "友好提示"), "the message box")
    wait_until(lambda: host.IsWindowVisible(box), "the message box to show")
    static = host.FindWindowExW(box, 0, "Static", 0)
    while len(host.text(static)) < 500:
        static = host.FindWindowExW(box, static, "Static", 0)
    left, top, right, bottom = host.rect(static)
    assert bottom - top > 60
    middle = (top + bottom) // 2
    for line in [(left, middle - 8, right, middle + 8), (left, bottom - 12, left + 20, bottom)]:
        wait_until(lambda: len(host.colours(line)) > 1, "a wrapped line")
    screen.keys("Return")
    assert closed() == 1


def scroll_info(host, window, bar):
    """(minimum, maximum, page, position)"""
    info = bytearray(struct.pack("II20x", 28, 7))
    host.GetScrollInfo(window, bar, info)
    return struct.unpack_from("iiIi", info, 8)


def expect_thumb(host, window, bar):
    """Waits until the vertical bar shows its thumb where the window is scrolled to; gives the thumb's middle."""
    left, top, _, bottom = host.rect(bar)
    thumb_colours = images(Kind.SCROLLBAR, "v_thumb").values()

    def find():
        low, high, page, position = scroll_info(host, window, SB_VERT)
        track = bottom - top - 2 * ARROW
        size = max(page * track // (high - low + 1), 12)
        start = ARROW + (position - low) * (track - size) // (high - low + 1 - page)
        column = host.screen.shot((left + 8, top, left + 9, bottom)).getdata()
        shown = [y for y, pixel in enumerate(column) if pixel in thumb_colours]
        return shown == list(range(start, start + size)) and start + size // 2

    return wait_until(find, "the thumb to follow")


def test_lists_scroll_by_arrow_page_drag_and_wheel(gallery):
    host, screen = gallery.host, gallery.host.screen
    top_index = dict(list_box=LB_GETTOPINDEX, combo=LB_GETTOPINDEX, list_view=LVM_GETTOPINDEX)
    for name in ("list_view", "tree", "list_box", "combo"):
        window = drop_list(gallery) if name == "combo" else getattr(gallery, name)
        frame = drop_down(gallery) if name == "combo" else frame_of(host, window)
        bar = host.GetDlgItem(frame, BAR_IDS[SB_VERT])
        wait_until(lambda: host.IsWindowVisible(bar), "the bar")
        _, high, page, _ = scroll_info(host, window, SB_VERT)
        last = high + 1 - page

        def expect(reached, what):
            def position():
                return scroll_info(host, window, SB_VERT)[3]

            wait_until(lambda: reached(position()), f"{what} in {name}")
            return expect_thumb(host, window, bar)

        click(host, bar, 8, -8)
        expect(lambda position: 0 < position < page, "a line down")
        click(host, bar, 8, -ARROW - 4)
        thumb = expect(lambda position: position >= page, "a page down")

        point_at(host, bar, 8, thumb)
        screen.press()
        point_at(host, bar, 40, (host.rect(bar).bottom - host.rect(bar).top) // 2)
        expect(lambda position: abs(position - last / 2) <= last / 25 + 1, "the middle")
        point_at(host, bar, 8, 300)
        screen.release()
        expect(lambda position: position == last, "the end")
        if name in top_index:
            assert gallery.send(window, top_index[name]) == last

        if name != "combo":
            host.SetFocus(window)
        screen.click(*host.point(window, 30, 50), button=4)
        expect(lambda position: position < last, "the wheel")

    # The list is still dropped, and a click in it chooses the item under the pointer.
    assert gallery.send(gallery.combo, CB_GETDROPPEDSTATE)
    combo = host.rect(gallery.combo)
    assert host.rect(frame)[:3] == (combo.left, combo.bottom, combo.right)
    first = gallery.send(window, LB_GETTOPINDEX)
    click(host, window, 30, 5)
    wait_until(lambda: not host.IsWindowVisible(frame), "the list to close")
    assert gallery.send(gallery.combo, CB_GETCURSEL) == first
    assert 1 in commands(gallery, gallery.combo)  # CBN_SELCHANGE

    # Held down, an arrow repeats: this goes all the way, a step at a time.
    point_at(host, host.GetDlgItem(frame_of(host, gallery.list_view), BAR_IDS[SB_HORZ]), -8, 8)
    gallery.send(gallery.list_view, 0x101E, 2, 130)  # LVM_SETCOLUMNWIDTH, to keep the way short
    _, high, page, _ = scroll_info(host, gallery.list_view, SB_HORZ)
    screen.press()
    wait_until(lambda: scroll_info(host, gallery.list_view, SB_HORZ)[3] >= high - page > 10, "the repeat")
    screen.release()


def test_framed_controls_stay_part_of_their_dialog(gallery):
    host, screen = gallery.host, gallery.host.screen
    lists = [gallery.list_box, gallery.tree, gallery.list_view]
    frames = [frame_of(host, window) for window in lists]
    assert [host.GetDlgItem(gallery.dialog, host.GetDlgCtrlID(window)) for window in lists] == frames

    def notified(window, code):
        wanted = (gallery.dialog, WM_NOTIFY, host.GetDlgCtrlID(window), code)
        wait_until(lambda: wanted in host.events, f"notification {code}")

    click(host, gallery.list_box, 40, 70)
    wait_until(lambda: 1 in commands(gallery, gallery.list_box), "LBN_SELCHANGE")
    assert gallery.send(gallery.list_box, LB_GETCURSEL) > 1
    click(host, gallery.tree, 70, 60)
    notified(gallery.tree, -451)  # TVN_SELCHANGEDW
    click(host, gallery.list_view, 30, 60)
    notified(gallery.list_view, -101)  # LVN_ITEMCHANGED
    click(host, gallery.header, 100, 8)
    notified(gallery.list_view, -108)  # LVN_COLUMNCLICK
    click(host, gallery.scroll_bar, -8, 8)
    wait_until(lambda: 1 in host.received(gallery.dialog, WM_HSCROLL), "SB_LINERIGHT")

    order = [gallery.slider, *lists]
    host.SetFocus(order[0])
    for key, window in [("Tab", each) for each in order[1:]] + [("shift+Tab", each) for each in order[-2::-1]]:
        screen.keys(key)
        wait_until(lambda: host.GetFocus() == window, f"{key} to move the focus")

    # The frame follows what the host does to the control, and leaves the host its user data.
    host.SetWindowLongPtrW(gallery.tree, -21, 12345)
    host.ShowWindow(gallery.tree, 0)
    assert not host.IsWindowVisible(frames[1])
    host.ShowWindow(gallery.tree, 5)
    host.SetWindowPos(gallery.tree, 0, 0, 0, 120, 100, 0x16)
    left, top, right, bottom = host.rect(gallery.tree)
    assert host.IsWindowVisible(frames[1]) and host.rect(frames[1]) == (left - 1, top - 1, right + 1, bottom + 1)
    assert (right - left, bottom - top, host.GetWindowLongPtrW(gallery.tree, -21)) == (120, 100, 12345)

    # One control alone, then the whole dialog with its list dropped.
    host.DestroyWindow(gallery.list_box)
    assert not host.IsWindow(frames[0])
    frames.append(drop_down(gallery))
    host.DestroyWindow(gallery.dialog)
    assert not any(host.IsWindow(frame) for frame in frames)
    assert host.SkinUnLoad() == 1


def test_a_hidden_framed_list_stays_hidden_when_its_redraw_is_switched(gallery):
    host = gallery.host
    page = colour(Kind.DIALOG, "back")
    for name, window in [("list box", gallery.list_box), ("tree", gallery.tree), ("list view", gallery.list_view)]:
        frame = frame_of(host, window)
        area = host.rect(frame)
        # Hidden through the control's own handle, or through the one that GetDlgItem gives; then switched
        # through the latter, as a host that only knows the dialog's ids does.
        for hidden, switches in [(window, [0, 1]), (frame, [0, 1]), (window, [1]), (frame, [1, 0, 1])]:
            host.ShowWindow(hidden, 0)
            for switch in switches:
                gallery.send(frame, WM_SETREDRAW, switch)
            host.RedrawWindow(gallery.dialog, 0, 0, 0x585)
            assert not host.IsWindowVisible(frame), (name, hidden == frame, switches)
            assert not host.IsWindowVisible(window), (name, hidden == frame, switches)
            wait_until(lambda: host.colours(area) == {page}, f"the {name} to leave only the page")
            host.ShowWindow(hidden, 5)
            assert host.IsWindowVisible(frame) and host.IsWindowVisible(window), name
            wait_until(lambda: len(host.colours(area)) > 1, f"the {name} to show again")
        # A shown list is still shown once redrawing is on again.
        gallery.send(frame, WM_SETREDRAW, 0)
        gallery.send(frame, WM_SETREDRAW, 1)
        assert host.IsWindowVisible(frame) and host.IsWindowVisible(window), name


def test_the_product_skin_covers_the_gallery_and_painting_leaks_nothing(skin_host):
    host = skin_host
    host.load()
    gallery = Gallery(host)
    point_at(host, gallery.dialog, 500, -40)

    def repaint():
        host.RedrawWindow(gallery.dialog, 0, 0, 0x585)  # everything, at once

    repaint()
    wait_until(lambda: KEY not in host.colours(host.rect(gallery.dialog)), "the key colour to go")
    before = host.CountGdiObjects()
    for _ in range(10):
        repaint()
    assert host.CountGdiObjects() <= before
    host.screen.shot(host.rect(gallery.dialog)).save(host.machine.build / "gallery.png")

    # The process can end with every control still skinned.
    host.begin("PostQuitMessage", 0)
    assert host.process.wait(PATIENCE) == 0


def test_each_orientation_and_binding_has_its_own_images(skin_host):
    host = skin_host
    host.load(skins.flat(extras=[(7, Kind.BUTTON, skins.element(Kind.BUTTON, extra=1))]))
    host.BindRes2CtrlbyID(7, 1)
    dialog = host.dialog()
    tab, left_bar = (TCM_INSERTITEM, 0, bytes(40)), 0x4000
    # class, style, extended style, a message that fills it, the probed point, its colour
    for control_id, (class_name, style, ex_style, message, point, shown) in enumerate([
        ("Button", 0, 0, None, (8, 8), colour(Kind.BUTTON, "states", NORMAL, extra=1)),
        ("msctls_progress32", 4, 0, (PBM_SETPOS, 50, 0), (20, 55), colour(Kind.PROGRESS, "v_fill", NORMAL)),
        ("msctls_progress32", 4, 0, (PBM_SETPOS, 50, 0), (20, 65), colour(Kind.PROGRESS, "v_back", NORMAL)),
        ("msctls_trackbar32", 2, 0, (TBM_SETPOS, 1, 100), (20, -16), colour(Kind.TRACKBAR, "v_thumb", NORMAL)),
        ("msctls_updown32", 0x40, 0, None, (-4, 4), colour(Kind.UPDOWN, "right", NORMAL)),
        ("SysTabControl32", 0x02, 0, tab, (8, -8), colour(Kind.TAB, "selected_tab", 1)),
        ("SysTabControl32", 0x280, 0, tab, (8, -8), colour(Kind.TAB, "band", 2)),
        ("SysTabControl32", 0x282, 0, tab, (8, 8), colour(Kind.TAB, "v_body")),
        ("ListBox", WS_VSCROLL | WS_HSCROLL | 0x1100, left_bar, (0x194, 500, 0), (8, -8),
         colour(Kind.SCROLLBAR, "left_corner")),
        ("ComboBox", WS_VSCROLL | 0xC01, 0, None, (-10, -10), colour(Kind.SCROLLBAR, "down", DISABLED)),
        ("AfxControlBar42", 0, 0, None, (8, 8), colour(Kind.CONTROLBAR, "bar_b")),
    ], start=1):  # fmt: skip
        if class_name.startswith("Afx"):
            host.register_class(class_name)
        window = host.control(dialog, class_name, "", style, (10, 10, 80, 120), control_id, ex_style)
        if message:
            host.SendMessageW(window, *message)
        host.InvalidateRect(window, 0, 1)
        host.expect(window, *point, shown)
        host.DestroyWindow(window)


def test_a_skinned_scroll_bar_checks_the_pointers_of_range_messages_as_the_native_one(skin_host):
    host = skin_host
    host.load(skins.flat())
    dialog = host.dialog()
    never_skinned = 0xFEC0
    bars = [host.control(dialog, "ScrollBar", "", 0, (10, 10 + 30 * n, 200, 17), control_id)
            for n, control_id in enumerate([1001, never_skinned])]
    host.expect(bars[0], -8, 8, colour(Kind.SCROLLBAR, "right", NORMAL))
    assert colour(Kind.SCROLLBAR, "right", NORMAL) not in host.colours(host.rect(bars[1]))
    SBM_GETPOS, SBM_GETRANGE, SBM_SETSCROLLINFO, SBM_GETSCROLLINFO = 0xE1, 0xE3, 0xE9, 0xEA
    RANGE_PAGE_POS, TRACK = 0x7, 0x10

    def info(size=28, mask=RANGE_PAGE_POS, position=0):
        return lambda: bytearray(struct.pack("IIiiIii", size, mask, 0, 0, 0, position, 0))

    def no_pointer():
        return 0

    def number():
        return bytearray(4)

    # message, wParam, lParam, and what the skinned bar answers. The native one agrees, except that it
    # fails inside on a null record, and that it gives the position for SBM_SETSCROLLINFO.
    rows = [
        (SBM_GETRANGE, no_pointer, no_pointer, (1,)),
        (SBM_GETRANGE, number, no_pointer, (1, struct.pack("i", 5))),
        (SBM_GETRANGE, no_pointer, number, (1, struct.pack("i", 99))),
        (SBM_GETSCROLLINFO, no_pointer, no_pointer, (0,)),
        (SBM_GETSCROLLINFO, no_pointer, info(size=0), (0, info(size=0)())),
        (SBM_GETSCROLLINFO, no_pointer, info(mask=0x100), (0, info(mask=0x100)())),
        (SBM_GETSCROLLINFO, no_pointer, info(size=24, mask=RANGE_PAGE_POS | TRACK),
         (1, struct.pack("IIiiIii", 24, 0x17, 5, 99, 20, 40, 0))),
        (SBM_SETSCROLLINFO, lambda: 1, no_pointer, (0,)),
        (SBM_SETSCROLLINFO, lambda: 1, info(size=0, position=60), (0, info(size=0, position=60)())),
        (SBM_SETSCROLLINFO, lambda: 1, info(mask=0x104, position=60), (0, info(mask=0x104, position=60)())),
        (SBM_GETPOS, no_pointer, no_pointer, (40,)),
        (SBM_SETSCROLLINFO, lambda: 1, info(mask=4, position=70), (1, info(mask=4, position=70)())),
        (SBM_GETPOS, no_pointer, no_pointer, (70,)),
    ]

    def answers(bar):
        host.SetScrollInfo(bar, SB_CTL, struct.pack("IIiiIii", 28, 7, 5, 99, 20, 40, 0), 1)
        seen = []
        for message, wparam, lparam, _ in rows:
            arguments = [wparam(), lparam()]
            result = host.SendMessageW(bar, message, *arguments)
            seen.append((result, *(bytes(each) for each in arguments if isinstance(each, bytearray))))
        return seen

    skinned, native = answers(bars[0]), answers(bars[1])
    assert skinned == [row[-1] for row in rows]
    differ = {3, 7, 11}
    assert [answer for row, answer in enumerate(skinned) if row not in differ] == [
        answer for row, answer in enumerate(native) if row not in differ
    ]


def test_unloading_the_skin_gives_back_item_heights_and_the_status_bar_colour(skin_host):
    host = skin_host
    host.load()
    dialog = host.dialog(box=(60, 60, 300, 200))
    never_skinned = 0xFEC0
    CB_GETITEMHEIGHT, LB_GETITEMHEIGHT, SB_SETBKCOLOR, CLR_DEFAULT, WM_SETFONT = 0x154, 0x1A1, 0x2001, 0xFF000000, 0x30
    small_font = host.call("CreateFontW", -8, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Tahoma")
    green = 0x00C000

    def controls(x, first_id):
        """A list and a drop-down list in a font smaller than the skin's items, and a status bar in green."""
        made = [host.window(class_name, "", WS_CHILD | WS_VISIBLE | style, (x, y, 200, height), dialog, first_id + n)
                for n, (class_name, style, y, height) in enumerate([
                    ("ListBox", WS_VSCROLL | 0x1, 10, 100), ("ComboBox", 0x3, 120, 200),
                    ("msctls_statusbar32", 0x4 | 0x8, 180, 22)])]
        host.SendMessageW(made[0], LB_ADDSTRING, 0, "共享目录")
        host.SendMessageW(made[1], CB_ADDSTRING, 0, "共享目录")
        for window in made[:2]:
            host.SendMessageW(window, WM_SETFONT, small_font, 1)
        host.SendMessageW(made[2], SB_SETBKCOLOR, 0, green)
        return made

    def looks(list_box, combo, status_bar):
        return (host.SendMessageW(list_box, LB_GETITEMHEIGHT, 0, 0), host.SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0),
                host.SendMessageW(status_bar, SB_SETBKCOLOR, 0, CLR_DEFAULT) & 0xFFFFFFFF)

    skinned, native = controls(10, 1001), controls(230, never_skinned)
    host.RedrawWindow(dialog, 0, 0, 0x585)
    assert all(mine != theirs for mine, theirs in zip(looks(*skinned), looks(*native))), "the skin has changed them"
    host.SendMessageW(skinned[2], SB_SETBKCOLOR, 0, green)
    host.SendMessageW(native[2], SB_SETBKCOLOR, 0, green)
    host.RedrawWindow(dialog, 0, 0, 0x585)  # where the skin puts its own colour back

    assert host.SkinUnLoad() == 1
    mine, theirs = looks(*skinned), looks(*native)
    assert mine == theirs and theirs[2] == green


def test_a_fitted_tool_tip_gets_its_margin_even_at_the_size_that_it_had_before(skin_host):
    host = skin_host
    host.load(skins.flat({Kind.TOOLTIP: dict(fit=1)}))
    gallery = Gallery(host)
    margin, TTM_SETMARGIN, TTM_UPDATETIPTEXTW = 3, 0x41A, 0x439  # the flat skin's margin

    def size():
        left, top, right, bottom = host.rect(gallery.tip)
        return right - left, bottom - top

    point_at(host, gallery.control_bar, 5, 8)
    wait_until(lambda: host.GetWindowLongW(gallery.tip, -16) & WS_VISIBLE, "the tool-tip")
    first = size()
    # While it is shown, the control's own margins and a text of the same width make the natural size the
    # fitted one.
    gallery.send(gallery.tip, TTM_SETMARGIN, 0, struct.pack("4i", margin, margin, margin, margin))
    tool = struct.pack("IIPP24xP8x", 64, 0x11, gallery.dialog, gallery.control_bar, host.keep("栏控制"))
    gallery.send(gallery.tip, TTM_UPDATETIPTEXTW, 0, tool)
    wait_until(lambda: host.text(gallery.tip) == "栏控制", "the new text")
    assert size() == (first[0] + 2 * margin, first[1] + 2 * margin)
    host.expect(gallery.tip, -1, -1, colour(Kind.TOOLTIP, "frame"))
    park(gallery)


def test_skins_with_gaps_and_controls_that_were_there_first(skin_host):
    host = skin_host
    dialog = host.dialog()
    bar = host.control(dialog, "ScrollBar", "", 0, (10, 10, 200, 17))
    host.SetScrollInfo(bar, SB_CTL, struct.pack("IIiiIii", 28, 7, 0, 99, 20, 80, 0), 1)
    hole = Image.new("RGB", (17, 17), KEY)
    host.load(skins.flat({Kind.TAB: dict(h_body=hole), Kind.TOOLBAR: dict(hot=None), Kind.GROUPBOX: dict(frame=None)}))

    # The range goes over to the skin and comes back.
    host.expect(bar, -ARROW - 8, 8, colour(Kind.SCROLLBAR, "h_thumb", NORMAL))
    host.SetScrollPos(bar, SB_CTL, 30, 1)

    tabs = host.control(dialog, "SysTabControl32", "", 0, (10, 40, 80, 60))
    host.expect(tabs, 40, 30, colour(Kind.TAB, "back"))
    group = host.control(dialog, "Button", "", 7, (100, 40, 80, 60))
    host.expect(group, 1, 30, colour(Kind.GROUPBOX, "line"))

    # A button four pixels high leaves two for the gradient, which is too few for any step.
    toolbar = host.control(dialog, "ToolbarWindow32", "", 0x184C, (10, 110, 80, 24))
    for message in [
        (0x41E, 32, 0),  # TB_BUTTONSTRUCTSIZE
        (0x457, 0, 0),  # TB_SETPADDING
        (0x420, 0, 0x4_0010),  # TB_SETBITMAPSIZE
        (0x444, 1, struct.pack("iiBB22x", 0, 901, 6, 0)),  # TB_ADDBUTTONSW, a pressed one
    ]:
        host.SendMessageW(toolbar, *message)
    assert host.SendMessageW(toolbar, 0x43A, 0, 0) >> 16 == 4  # TB_GETBUTTONSIZE
    host.expect(toolbar, 8, 1, colour(Kind.TOOLBAR, "hot_to"))

    # An item's text may have any length.
    items = host.control(dialog, "ListBox", "", 0, (100, 110, 80, 60))
    host.SendMessageW(items, LB_ADDSTRING, 0, "■" * 5000)
    wait_until(lambda: colour(Kind.LISTBOX, "text") in host.colours(host.rect(items)), "the long item")

    radio = host.window("Button", "", 0x40020004, (0, 0, 10, 10), dialog)
    assert host.GetWindowLongW(radio, -16) == 0x48030009

    host.SkinUnLoad()
    assert scroll_info(host, bar, SB_CTL) == (0, 99, 20, 30)


def test_odd_controls_and_ranges_are_drawn_soundly(skin_host):
    host = skin_host
    host.load(skins.flat({Kind.TOOLTIP: dict(fit=1), Kind.TOOLBAR: dict(hot=None), Kind.PROGRESS: dict(mode=1)}))
    gallery = Gallery(host)

    for low, high, position, image in [(-(2**31), 2**31 - 1, 2**30, "h_fill"), (5, 5, 5, "h_back")]:
        gallery.send(gallery.progress, PBM_SETRANGE32, low, high)
        gallery.send(gallery.progress, PBM_SETPOS, position)
        host.expect(gallery.progress, 200, 7, colour(Kind.PROGRESS, image, NORMAL))
    gallery.send(gallery.slider, TBM_SETPOS, 1, 100)
    host.expect(gallery.slider, -14, 10, colour(Kind.TRACKBAR, "h_thumb", NORMAL))
    host.SetScrollInfo(gallery.scroll_bar, SB_CTL, struct.pack("IIiiIii", 28, 7, 1, 0, 0, 9, 0), 1)
    host.expect(gallery.scroll_bar, 30, 8, colour(Kind.SCROLLBAR, "h_track", NORMAL))
    assert host.GetScrollPos(gallery.scroll_bar, SB_CTL) == 9

    # Without a hot image the toolbar draws a frame of its own.
    point_at(host, gallery.toolbar)
    host.expect(gallery.toolbar, 8, 1, colour(Kind.TOOLBAR, "hot_from"))

    # What the host draws itself stays the host's: its item data are no texts.
    for class_name, style, messages in [
        ("ListBox", 0x10, [(LB_ADDSTRING, 0, 1)]),
        ("ComboBox", 0x13, [(CB_ADDSTRING, 0, 1), (CB_SETCURSEL, 0, 0)]),
        ("SysTabControl32", 0x2000, [(TCM_INSERTITEM, 0, bytes(40))]),
    ]:
        window = gallery.add(class_name, "", style, (600, 574, 100, 30))
        for message in messages:
            gallery.send(window, *message)
        wait_until(lambda: host.GetDlgCtrlID(window) in host.received(gallery.dialog, WM_DRAWITEM), class_name)
        host.DestroyWindow(window)

    # A fitted tool-tip keeps its size, and appears where the pointer is now.
    places = []
    for x in (5, 60):
        point_at(host, gallery.control_bar, x, 8)
        wait_until(lambda: host.GetWindowLongW(gallery.tip, -16) & WS_VISIBLE, "the tool-tip")
        host.expect(gallery.tip, -1, -1, colour(Kind.TOOLTIP, "frame"))
        places.append(host.rect(gallery.tip))
        park(gallery)
        wait_until(lambda: not host.IsWindowVisible(gallery.tip), "the tool-tip to go")
    assert [second - first for first, second in zip(*places)] == [55, 0, 55, 0]
