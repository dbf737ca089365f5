"""A dialog in the skin host that holds every kind of control. The controls are its attributes;
`parking` is a push button for the focus to rest on."""

import struct

from .skin_host import DIALOG_STYLE, WS_BORDER, WS_DISABLED, WS_POPUP, WS_VISIBLE, wide

WS_TABSTOP, WS_GROUP, WS_HSCROLL, WS_VSCROLL, CLIENT_EDGE = 0x10000, 0x20000, 0x100000, 0x200000, 0x200
BM_GETCHECK, BM_SETCHECK = 0xF0, 0xF1
CB_ADDSTRING, CB_GETCURSEL, CB_SETCURSEL, CB_GETDROPPEDSTATE = 0x143, 0x147, 0x14E, 0x157
LB_ADDSTRING, LB_SETCURSEL, LB_GETCURSEL = 0x180, 0x186, 0x188
PBM_SETPOS, PBM_SETRANGE32, TBM_SETPOS, TCM_INSERTITEM = 0x402, 0x406, 0x405, 0x133E
SB_HORZ, SB_VERT, SB_CTL = range(3)
WM_SETREDRAW = 0x0B
ROWS = 1000
_FREE_BAR = 0x4 | 0x8 | 0x40  # neither aligns nor sizes itself, and has no divider


class Gallery:
    def __init__(self, host):
        self.host = host
        self._last_id = 1000
        self.dialog = host.dialog("控件一览", (20, 20, 10, 10), DIALOG_STYLE & ~WS_VISIBLE)
        host.MoveWindow(self.dialog, 30, 30, 900, 640, 0)
        for add in (self._bars, self._buttons, self._fields, self._gauges, self._lists, self._others, self._tool_tip):
            add()
        host.SetActiveWindow(0)
        host.ShowWindow(self.dialog, 1)
        host.SetForegroundWindow(self.dialog)
        host.SetFocus(self.parking)

    def add(self, class_name, text, style, box, ex_style=0, control_id=None, parent=None):
        self._last_id += 1
        control_id = control_id or self._last_id
        return self.host.control(parent or self.dialog, class_name, text, style, box, control_id, ex_style)

    def send(self, window, message, wparam=0, lparam=0):
        return self.host.SendMessageW(window, message, wparam, lparam)

    def _send_each(self, window, message, pairs):
        answers = [self.host.begin("SendMessageW", window, message, *pair) for pair in pairs]
        return [answer() for answer in answers]

    def _keep_all(self, texts):
        address = self.host.keep(b"".join(map(wide, texts)))
        for text in texts:
            yield address
            address += len(wide(text))

    def _bars(self):
        host = self.host
        self.rebar = self.add("ReBarWindow32", "", _FREE_BAR, (0, 0, 300, 30))
        self.toolbar = self.add("ToolbarWindow32", "", _FREE_BAR | 0x800, (4, 3, 230, 24), parent=self.rebar)
        images = host.call("ImageList_Create", 16, 16, 0x21, 4, 0)
        for icon in range(32513, 32517):
            host.ImageList_ReplaceIcon(images, -1, host.call("LoadImageW", 0, icon, 1, 16, 16, 0x8000))
        self.send(self.toolbar, 0x41E, 32)  # TB_BUTTONSTRUCTSIZE
        self.send(self.toolbar, 0x430, 0, images)  # TB_SETIMAGELIST
        # image, command, state, style: plain, checked, a separator, disabled, with a drop-down arrow
        buttons = [(3, 901, 4, 0), (1, 902, 5, 2), (0, 0, 4, 1), (0, 903, 0, 0), (2, 904, 4, 0x80)]
        records = b"".join(struct.pack("iiBB22x", *button) for button in buttons)
        self.send(self.toolbar, 0x444, len(buttons), records)  # TB_ADDBUTTONSW

        host.register_class("AfxControlBar42")
        self.control_bar = self.add("AfxControlBar42", "", 0, (300, 0, 592, 30))
        self.status_bar = self.add("msctls_statusbar32", "", 0, (0, 0, 0, 0))
        self.send(self.status_bar, 0x404, 2, struct.pack("2i", 300, -1))  # SB_SETPARTS
        self._send_each(self.status_bar, 0x40B, [(0x100, " 就绪"), (0x101, f"共 {ROWS} 个文件")])  # SB_SETTEXTW

    def _buttons(self):
        self.group_box = self.add("Button", "按钮", 7, (12, 40, 280, 166))
        self.button = self.add("Button", "发布", WS_TABSTOP | WS_GROUP, (26, 64, 78, 26))
        self.parking = self.add("Button", "导出", WS_TABSTOP, (112, 64, 78, 26))
        self.add("Button", "删除", WS_DISABLED, (198, 64, 78, 26))
        self.check_box = self.add("Button", "开机启动", 3 | WS_TABSTOP | WS_GROUP, (26, 104, 110, 20))
        self.checked_box = self.add("Button", "限制速度", 3 | WS_TABSTOP, (26, 128, 110, 20))
        self.mixed_box = self.add("Button", "部分选中", 6, (26, 152, 110, 20))
        self.add("Button", "不可用", 3 | WS_DISABLED, (26, 176, 110, 20))
        # Two groups, with ids that fall while the window order rises.
        styles = [9 | WS_GROUP | WS_TABSTOP, 9]
        self.radios = [
            self.add("Button", text, styles[i % 2], (160, 104 + 24 * i, 110, 20), control_id=990 - i)
            for i, text in enumerate(["允许访问", "禁止访问", "按名称", "按时间"])
        ]
        self.radio = self.radios[0]
        for window, value in [(self.checked_box, 1), (self.mixed_box, 2), (self.radios[1], 1), (self.radios[2], 1)]:
            self.send(window, BM_SETCHECK, value)

    def _fields(self):
        self.add("Button", "输入", 7 | WS_GROUP, (304, 40, 280, 226))
        labels = ["名称", "只读", "地址", "热键", "日期", "分类", "端口"]
        self.label, *_ = [self.add("Static", text, 0, (318, 67 + 28 * i, 44, 16)) for i, text in enumerate(labels)]

        # Edits write from the top down, so their text is centred only in a field that just holds it.
        def field(class_name, text, style, row, width=204, height=20, ex_style=CLIENT_EDGE):
            top = 74 + 28 * row - min(height, 22) // 2
            return self.add(class_name, text, style | WS_TABSTOP, (366, top, width, height), ex_style)

        self.edit = field("Edit", "内容服务器", 0x80, 0)
        field("Edit", "不可修改", WS_DISABLED, 1)
        self.address = field("SysIPAddress32", "", 0, 2, height=22)
        self.send(self.address, 0x465, 0, 0xC0A80114)  # IPM_SETADDRESS
        self.hot_key = field("msctls_hotkey32", "", 0, 3)
        self.send(self.hot_key, 0x401, 0x0250)  # HKM_SETHOTKEY
        self.date = field("SysDateTimePick32", "", 0, 4, height=22)
        self.combo = field("ComboBox", "", 3 | WS_VSCROLL, 5, height=190, ex_style=0)
        self._send_each(self.combo, CB_ADDSTRING, [(0, f"频道 {i + 1}") for i in range(60)])
        self.send(self.combo, CB_SETCURSEL, 0)
        self.port = field("ComboBox", "", 2, 6, width=110, height=120, ex_style=0)
        self._send_each(self.port, CB_ADDSTRING, [(0, text) for text in ("18680", "18780", "8780")])
        self.send(self.port, CB_SETCURSEL, 0)
        self.add("Edit", "8", WS_TABSTOP, (484, 232, 66, 20), CLIENT_EDGE)
        self.spin = self.add("msctls_updown32", "", 0, (551, 231, 19, 22))

    def _gauges(self):
        self.progress = self.add("msctls_progress32", "", 0, (12, 218, 280, 14))
        self.send(self.progress, PBM_SETPOS, 60)
        self.slider = self.add("msctls_trackbar32", "", WS_TABSTOP, (12, 240, 280, 25))
        self.send(self.slider, TBM_SETPOS, 1, 30)
        self.scroll_bar = self.add("ScrollBar", "", 0, (12, 278, 280, 17))
        self.host.SetScrollInfo(self.scroll_bar, SB_CTL, struct.pack("IIiiIii", 28, 7, 0, 99, 20, 0, 0), 1)

    def _lists(self):
        style = WS_TABSTOP | WS_GROUP
        self.list_box = self.add("ListBox", "", style | WS_VSCROLL | 0x101, (12, 310, 140, 260), CLIENT_EDGE)
        self._send_each(self.list_box, LB_ADDSTRING, [(0, f"共享目录 {i + 1}") for i in range(100)])
        self.send(self.list_box, LB_SETCURSEL, 1)

        self.tree = self.add("SysTreeView32", "", style | WS_BORDER | 0x27, (164, 310, 190, 260))

        def insert(parent, texts):  # TVM_INSERTITEMW, each at the end
            records = [struct.pack("PqI20xP40x", parent, -0xFFFE, 1, text) for text in self._keep_all(texts)]
            return self._send_each(self.tree, 0x1132, [(0, record) for record in records])

        (root,) = insert(0, ["我的电脑"])
        insert(root, [f"文件夹 {i + 1}" for i in range(100)])
        self.send(self.tree, 0x1102, 2, root)  # TVM_EXPAND

        self.list_view = self.add("SysListView32", "", style | 0x9, (366, 310, 514, 260), CLIENT_EDGE)
        titles = self._keep_all(["文件名", "大小", "状态"])
        columns = [struct.pack("@IiiP32x", 6, 0, width, title) for width, title in zip((260, 120, 200), titles)]
        self._send_each(self.list_view, 0x1061, enumerate(columns))  # LVM_INSERTCOLUMNW

        def fill(column, texts):
            cells = [struct.pack("Iii12xP56x", 1, row, column, text) for row, text in enumerate(self._keep_all(texts))]
            message = 0x104C if column else 0x104D  # LVM_SETITEMW, LVM_INSERTITEMW
            self._send_each(self.list_view, message, [(0, cell) for cell in cells])

        self.send(self.list_view, WM_SETREDRAW, 0)  # or every row costs a layout
        fill(0, [f"第 {i + 1} 集.mp4" for i in range(ROWS)])
        fill(1, [f"{310 + 37 * i % 90} MB" for i in range(20)])
        fill(2, ["已发布"] * 20)
        self.send(self.list_view, WM_SETREDRAW, 1)
        self.header = self.send(self.list_view, 0x101F)  # LVM_GETHEADER

    def _others(self):
        self.calendar = self.add("SysMonthCal32", "", 0x18, (604, 46, 267, 150))
        self.tabs = self.add("SysTabControl32", "", WS_TABSTOP, (596, 206, 284, 92))
        titles = self._keep_all(["常规", "网络", "访问控制"])
        self._send_each(self.tabs, TCM_INSERTITEM, enumerate(struct.pack("@IIIP24x", 1, 0, 0, text) for text in titles))
        text = "较长的说明文字会像原生控件那样自动换行，而不是被截断。"
        self.add("Static", text, 0, (12, 36, 200, 44), parent=self.tabs)
        self.animation = self.add("SysAnimate32", "", 0, (304, 274, 24, 24))
        self.add("Static", "", 0x10, (340, 286, 244, 2))  # an etched line

    def _tool_tip(self):
        self.tip = self.host.window("tooltips_class32", "", WS_POPUP | 1, (0, 0, 0, 0), self.dialog)
        tool = struct.pack("IIPP24xP8x", 64, 0x11, self.dialog, self.control_bar, self.host.keep("控制栏"))
        assert self.send(self.tip, 0x432, 0, tool)  # TTM_ADDTOOLW
