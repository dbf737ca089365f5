"""Skin files from the generator, sound and damaged, against the reader."""

import gzip
import io
import json
import struct
import zlib

import pytest
from PIL import Image

from kit import skins
from kit.skin_host import WM_COMMAND
from kit.waiting import wait_until
from tools.skin import console_buttons
from tools.skin.skin_file import Kind, archive, pack

CANNOT_OPEN, CANNOT_UNPACK, READ_ERROR = "打开皮肤文件失败", "解压数据失败", "ReadSection error"
PIXEL_OFFSET, INFO_SIZE, WIDTH, HEIGHT, COMPRESSION, PIXEL_BYTES, COLOURS = 10, 14, 18, 22, 30, 34, 46


def _bitmap(mode):
    file = io.BytesIO()
    Image.new(mode, (8, 8)).save(file, "BMP")
    return file.getvalue()


def with_bitmap(fields, mode="RGB", more=b""):
    """A skin whose first bitmap has these header fields overwritten."""
    bitmap = bytearray(_bitmap(mode))
    for offset, value in fields.items():
        struct.pack_into("<I", bitmap, offset, value % 2**32)
    return pack(archive({Kind.BUTTON: dict(states=[bytes(bitmap) + more])}))


def with_region(rectangles, stored):
    data = struct.pack("<8i", 32, 1, rectangles, 0, 0, 0, 9, 9) + struct.pack("<4i", 0, 0, 9, 9) * stored
    return pack(archive({Kind.DIALOG: dict(image_mode=1, region=data)}))


# The bounds of one load, as the reader holds them.
GREATEST_SIDE, GREATEST_CAPTION, GREATEST_BOTTOM = 15, 64, 7
GREATEST_MARGINS = dict(left=GREATEST_SIDE, top=GREATEST_CAPTION, right=GREATEST_SIDE, bottom=GREATEST_BOTTOM)
GREATEST_INSET, LONGEST_ALPHA_SIDE, LONGEST_ARCHIVE, MOST_SCANS = 256, 8192, 64 << 20, 64
LONGEST_BUTTON_SIDE = GREATEST_CAPTION
LONGEST_CONTROL_PART, GREATEST_ITEM_HEIGHT = 48, 48
PIXEL_BYTES_A_LOAD, ALPHA_BYTES_A_PIXEL, MOST_EXTRAS = 32 << 20, 16, 4096
# The dialog's distances held within its caption, and those held to the greatest inset.
TOPS, INSETS = ("title_top", "buttons_top"), ("title_left", "title_right", "buttons_right")


def png_stating(width, height):
    """A PNG of one pixel whose header states these sides."""
    file = io.BytesIO()
    Image.new("RGBA", (1, 1)).save(file, "PNG")
    png = bytearray(file.getvalue())
    struct.pack_into(">II", png, 16, width, height)
    return bytes(png)


def run_length_bmp(side):
    """An 8-bit run-length BMP of these sides whose only code ends it."""
    header = struct.pack("<IiiHHIIiiII", 40, side, side, 1, 8, 1, 2, 0, 0, 1, 0)
    return b"BM" + struct.pack("<IHHI", 14 + 40 + 4 + 2, 0, 0, 14 + 40 + 4) + header + bytes(4) + b"\0\1"


def one_bit_bmp(width, height):
    """With all its rows, which are far fewer bytes than the pixels take once drawn."""
    rows = (width + 31) // 32 * 4 * height
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 1, 0, rows, 0, 0, 2, 0)
    return b"BM" + struct.pack("<IHHI", 14 + 40 + 8 + rows, 0, 0, 14 + 40 + 8) + header + bytes(8 + rows)


def png16(width, height):
    """An RGBA PNG of 16 bits a channel whose rows are all the same, which compresses to a few hundred bytes."""
    deflate, row = zlib.compressobj(9), b"\0" + bytes(8 * width)
    rows = b"".join(deflate.compress(row) for _ in range(height)) + deflate.flush()

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 16, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", rows) + chunk(b"IEND", b"")


def jpeg_of_scans(total):
    """A grey progressive JPEG whose last scan is repeated to make `total` scans."""
    file = io.BytesIO()
    Image.new("L", (64, 64), 128).save(file, "JPEG", progressive=True)
    data, scans, at = file.getvalue(), [], 2
    while data[at + 1] != 0xD9:
        (length,) = struct.unpack_from(">H", data, at + 2)
        end = at + 2 + length
        if data[at + 1] == 0xDA:
            while data[end] != 0xFF or data[end + 1] == 0 or 0xD0 <= data[end + 1] <= 0xD7:
                end += 1
            scans.append((at, end))
        at = end
    first, last = scans[0][0], scans[-1][1]
    repeated = data[scans[-1][0] : last] * (total - len(scans))
    return data[:first] + data[first:last] + repeated + data[last:]


def scroll_bars(count):
    """A skin of this many extra scroll bars without images."""
    return pack(archive({}, [(1000 + number, Kind.SCROLLBAR, {}) for number in range(count)]))


def alpha_dialog(images, others=None):
    """A skin whose alpha dialogs have these images as their frames, two a dialog: the fixed one's, then extra
    ones'. A frame is stretched to its window, so only the load's bounds hold its images."""
    dialogs = [dict(image_mode=2, **dict(zip(("frame", "inactive_frame"), images[at : at + 2]))) for at in range(0, len(images), 2)]
    extras = [(2000 + number, Kind.DIALOG, dialog) for number, dialog in enumerate(dialogs[1:])]
    return pack(archive({**(others or {}), Kind.DIALOG: dialogs[0]}, extras))


def with_buttons(mode, width, height, name="close"):
    """A skin whose dialog has caption button images of these sides: bitmaps in image mode 0, PNGs from 2 on."""
    image = Image.new("RGBA" if mode >= 2 else "RGB", (width, height), (0, 160, 0, 255))
    if mode >= 2:
        file = io.BytesIO()
        image.save(file, "PNG")
        image = file.getvalue()
    return pack(archive({Kind.DIALOG: dict(image_mode=mode, **{name: [image]})}))


def with_part(kind, name, width, height):
    """A skin whose element of this kind has its set or image `name` of these sides."""
    return pack(archive({kind: {name: [one_bit_bmp(width, height)]}}))


def with_dialog(**numbers):
    return pack(archive({Kind.DIALOG: numbers}))


def refused_then_cut():
    compressed = bytearray(_bitmap("RGB"))
    struct.pack_into("<I", compressed, COMPRESSION, 1)
    return pack(archive({Kind.BUTTON: dict(states=[bytes(compressed)])})[:-1])


def files():
    """name: (content, result, messages)"""
    flat, empty = skins.flat_archive(), archive({})
    margins = ("left", "top", "right", "bottom")
    packed = pack(flat)
    alpha = archive({Kind.DIALOG: dict(image_mode=2, frame=b"not an image")})
    return {
        "stored blocks": (pack(flat, level=0), 1, []),
        "fixed codes": (pack(flat, strategy=zlib.Z_FIXED), 1, []),
        "dynamic codes, far more than five to one": (packed, 1, []),
        "no matches": (pack(flat, strategy=zlib.Z_HUFFMAN_ONLY), 1, []),
        "one distance": (pack(empty, strategy=zlib.Z_RLE), 1, []),
        "missing": (None, 0, [CANNOT_OPEN]),
        "empty": (b"", 0, [CANNOT_UNPACK]),
        "standard gzip": (gzip.compress(flat), 0, [CANNOT_UNPACK]),
        "bad checksum": (packed[:-8] + bytes([packed[-8] ^ 1]) + packed[-7:], 0, [CANNOT_UNPACK]),
        "trailing byte": (packed + b"\0", 0, [CANNOT_UNPACK]),
        "second trailer": (packed + packed[-8:], 0, [CANNOT_UNPACK]),
        "truncated": (packed[: len(packed) // 2], 0, [CANNOT_UNPACK]),
        "impossible length": (packed[:-4] + b"\xff" * 4, 0, [CANNOT_UNPACK]),
        "archive one byte short": (pack(empty[:-1]), 0, [CANNOT_UNPACK]),
        "negative count of extras": (pack(empty[:-4] + struct.pack("<i", -1)), 1, []),
        "more extras than data": (pack(empty[:-4] + struct.pack("<i", 2**31 - 1)), 0, [CANNOT_UNPACK]),
        "face name without an end": (pack(archive({Kind.STATIC: dict(face="x" * 260)})), 1, []),
        "region": (with_region(2, stored=2), 1, []),
        "region without its rectangles": (with_region(2**28, stored=1), 0, [CANNOT_UNPACK]),
        "undecodable alpha image": (pack(alpha), 1, []),
        "alpha image past the end": (pack(alpha.replace(b"\x0c\0\0\0not", b"\xff\xff\xff\xffnot")), 0, [CANNOT_UNPACK]),
        "top-down bitmap": (with_bitmap({HEIGHT: -8, PIXEL_BYTES: 0}), 1, []),
        "surplus pixel bytes": (with_bitmap({PIXEL_BYTES: 192 + 9000}, more=b"\xff" * 9000), 1, []),
        "oversized colour count": (with_bitmap({COLOURS: 2**30}, mode="L"), 1, []),
        "compressed bitmap": (with_bitmap({COMPRESSION: 1}), 1, [READ_ERROR]),
        "other header size": (with_bitmap({INFO_SIZE: 108}), 1, [READ_ERROR]),
        "oversized sides": (with_bitmap({WIDTH: 2**31 - 1, HEIGHT: 2**31 - 1}), 1, [READ_ERROR]),
        "sides beyond the stored bytes": (with_bitmap({WIDTH: 1024, HEIGHT: 1024}, more=bytes(2**22)), 1, [READ_ERROR]),
        "oversized sides and no byte count": (with_bitmap({WIDTH: 2**30, PIXEL_BYTES: 0}), 0, [READ_ERROR]),
        "oversized byte count": (with_bitmap({PIXEL_BYTES: -1}), 0, [READ_ERROR]),
        "pixel offset inside the header": (with_bitmap({PIXEL_OFFSET: 13}), 0, [READ_ERROR]),
        "oversized pixel offset": (with_bitmap({PIXEL_OFFSET: -1}), 0, [READ_ERROR]),
        "a refused bitmap, then an archive cut short": (refused_then_cut(), 0, [READ_ERROR]),
        "margins at the bound": (with_dialog(**GREATEST_MARGINS), 1, []),
        "a negative margin": (with_dialog(left=-1), 0, [CANNOT_UNPACK]),
        "a bottom margin a pixel past it": (with_dialog(bottom=GREATEST_BOTTOM + 1), 0, [CANNOT_UNPACK]),
        "a side margin a pixel past it": (with_dialog(right=GREATEST_SIDE + 1), 0, [CANNOT_UNPACK]),
        "a caption a pixel past it": (with_dialog(top=GREATEST_CAPTION + 1), 0, [CANNOT_UNPACK]),
        "margins past it": (with_dialog(**dict.fromkeys(margins, 12000)), 0, [CANNOT_UNPACK]),
        "insets and tops at their bounds": (with_dialog(top=20, **dict.fromkeys(INSETS, GREATEST_INSET), **dict.fromkeys(TOPS, 20)), 1, []),
        "an inset a pixel past it": (with_dialog(buttons_right=GREATEST_INSET + 1), 0, [CANNOT_UNPACK]),
        "a buttons' top a pixel below the caption": (with_dialog(top=20, buttons_top=21), 0, [CANNOT_UNPACK]),
        "a title's top a pixel below the caption": (with_dialog(top=20, title_top=21), 0, [CANNOT_UNPACK]),
        "a title inset past it": (with_dialog(title_left=-GREATEST_INSET - 1), 0, [CANNOT_UNPACK]),
        "a mini frame's margins at the bound": (pack(archive({Kind.MINIFRAME: GREATEST_MARGINS})), 1, []),
        "a mini frame's margin a pixel past it": (pack(archive({Kind.MINIFRAME: dict(left=GREATEST_SIDE + 1)})), 0, [CANNOT_UNPACK]),
        "a mini frame's margin past it": (pack(archive({Kind.MINIFRAME: dict(top=8000)})), 0, [CANNOT_UNPACK]),
        "an alpha image of the longest side": (alpha_dialog([png_stating(LONGEST_ALPHA_SIDE, 1)]), 1, []),
        "an alpha image a pixel longer": (alpha_dialog([png_stating(LONGEST_ALPHA_SIDE + 1, 1)]), 0, [READ_ERROR]),
        "an alpha image of 30,000 by 30,000": (alpha_dialog([png_stating(30000, 30000)]), 0, [READ_ERROR]),
        "alpha images that fill the budget": (alpha_dialog([png_stating(1024, 512)] * 4), 1, []),
        "an alpha image a row over it": (alpha_dialog([png_stating(1024, PIXEL_BYTES_A_LOAD // ALPHA_BYTES_A_PIXEL // 1024 + 1)]), 0, [READ_ERROR]),
        "a 16-bit alpha image of 4,096 by 4,096": (alpha_dialog([png16(4096, 4096)]), 0, [READ_ERROR]),
        "twelve run-length alpha images of 8,000 by 8,000": (alpha_dialog([run_length_bmp(8000)] * 12), 0, [READ_ERROR]),
        "alpha images and a bitmap over the budget": (
            alpha_dialog([png_stating(1024, 512)] * 4, {Kind.BUTTON: dict(states=[one_bit_bmp(64, 64)])}), 0, [READ_ERROR]),
        "caption buttons at the bound": (with_buttons(0, LONGEST_BUTTON_SIDE, LONGEST_BUTTON_SIDE), 1, []),
        "alpha caption buttons at it": (with_buttons(2, LONGEST_BUTTON_SIDE, LONGEST_BUTTON_SIDE), 1, []),
        "a close button a pixel wider": (with_buttons(0, LONGEST_BUTTON_SIDE + 1, 18), 0, [READ_ERROR]),
        "an alpha minimise button a pixel higher": (with_buttons(2, 18, LONGEST_BUTTON_SIDE + 1, "minimise"), 0, [READ_ERROR]),
        "a close button of the console's window's size": (with_buttons(0, 1024, 743), 0, [READ_ERROR]),
        "an alpha one of that size": (with_buttons(2, 1024, 743), 0, [READ_ERROR]),
        "a vertical scroll track at the bound": (with_part(Kind.SCROLLBAR, "v_track", LONGEST_CONTROL_PART, 1), 1, []),
        "one a pixel wider": (with_part(Kind.SCROLLBAR, "v_track", LONGEST_CONTROL_PART + 1, 1), 0, [READ_ERROR]),
        "one of 1,000,000 by 1": (with_part(Kind.SCROLLBAR, "v_track", 1_000_000, 1), 0, [READ_ERROR]),
        "a vertical scroll track as long as the window": (with_part(Kind.SCROLLBAR, "v_track", 17, 743), 1, []),
        "an up arrow a pixel wider": (with_part(Kind.SCROLLBAR, "up", LONGEST_CONTROL_PART + 1, 17), 0, [READ_ERROR]),
        "a horizontal scroll track as wide as the window": (with_part(Kind.SCROLLBAR, "h_track", 1024, 17), 1, []),
        "check marks at the bound": (with_part(Kind.CHECKBOX, "unchecked", LONGEST_CONTROL_PART, LONGEST_CONTROL_PART), 1, []),
        "a check mark a pixel wider": (with_part(Kind.CHECKBOX, "unchecked", LONGEST_CONTROL_PART + 1, 13), 0, [READ_ERROR]),
        "a radio mark a pixel higher": (with_part(Kind.RADIOBOX, "unchecked", 13, LONGEST_CONTROL_PART + 1), 0, [READ_ERROR]),
        "a trackbar thumb a pixel longer": (with_part(Kind.TRACKBAR, "h_thumb", LONGEST_CONTROL_PART + 1, 25), 0, [READ_ERROR]),
        "a vertical one a pixel longer": (with_part(Kind.TRACKBAR, "v_thumb", 25, LONGEST_CONTROL_PART + 1), 0, [READ_ERROR]),
        "a progress bar's filling as wide as the window": (with_part(Kind.PROGRESS, "h_fill", 1024, 15), 1, []),
        "a combo box's items at the greatest height": (pack(archive({Kind.COMBOBOX: dict(item_height=GREATEST_ITEM_HEIGHT)})), 1, []),
        "a pixel higher": (pack(archive({Kind.COMBOBOX: dict(item_height=GREATEST_ITEM_HEIGHT + 1)})), 0, [CANNOT_UNPACK]),
        "a one-bit bitmap of 2^31-1 by 1": (pack(archive({Kind.BUTTON: dict(states=[one_bit_bmp(2**31 - 1, 1)])})), 0, [CANNOT_UNPACK]),
        "five one-bit bitmaps of 7,000 by 7,000": (pack(archive({Kind.BUTTON: dict(states=[one_bit_bmp(7000, 7000)] * 5)})), 0, [READ_ERROR]),
        "a progressive JPEG of as many scans as may be": (alpha_dialog([jpeg_of_scans(MOST_SCANS)]), 1, []),
        "one of a scan more": (alpha_dialog([jpeg_of_scans(MOST_SCANS + 1)]), 0, [READ_ERROR]),
        "as many extra elements as may be": (scroll_bars(MOST_EXTRAS), 1, []),
        "one more": (scroll_bars(MOST_EXTRAS + 1), 0, [CANNOT_UNPACK]),
        "the longest archive": (pack(empty + bytes(LONGEST_ARCHIVE - len(empty))), 1, []),
        "a byte longer": (pack(empty + bytes(LONGEST_ARCHIVE + 1 - len(empty))), 0, [CANNOT_UNPACK]),
    }


def probe(machine, contents):
    for number, content in enumerate(contents):
        if content is not None:
            (machine.folder / f"{number}.osk").write_bytes(content)
    done = machine.run("skin_probe", *(f"{number}.osk" for number in range(len(contents))))
    assert done.returncode == 0, done.stderr
    return [json.loads(line) for line in done.stdout.splitlines()]


def test_the_reader_accepts_and_refuses_the_right_files(machine):
    table = files()
    reports = probe(machine, [content for content, _, _ in table.values()])
    seen = {name: (report["loaded"], report["messages"]) for name, report in zip(table, reports)}
    assert seen == {name: row[1:] for name, row in table.items()}


def test_generator_and_reader_agree_on_every_element(machine):
    assert len(archive({})) == 3632
    every_kind = [(int(kind), kind, skins.element(kind)) for kind in Kind]
    # The second record repeats an id and the third has no kind; neither has a payload to skip.
    refused = archive({}, [(7, Kind.BUTTON, {})])
    refused = refused[:3628] + struct.pack("<i", 3) + refused[3632:] + struct.pack("<4I", 7, Kind.EDIT, 8, 32)
    sparse = archive({Kind.BUTTON: dict(states=[Image.new("RGB", (12, 12)), None, Image.new("RGB", (14, 14))])})
    buttons = console_buttons.console_buttons()
    contents = [skins.flat(extras=every_kind), pack(refused), pack(sparse), pack(archive({}, buttons))]
    flat, refused, sparse, console = probe(machine, contents)

    backs = [skins.colour(Kind.DIALOG if kind == Kind.FRAME else kind, "back") for kind in Kind]
    assert flat["backs"] == [int.from_bytes(bytes(colour), "little") for colour in backs]
    assert flat["extras"] == [[kind, kind] for kind in Kind]
    assert (refused["loaded"], refused["extras"]) == (1, [[7, Kind.BUTTON]])
    assert refused["button_widths"] == [10] * 5
    assert sparse["button_widths"] == [12, 12, 14, 12, 12]
    assert console["extras"] == [[number, Kind.BUTTON] for number in range(102, 117)]


@pytest.mark.desktop
@pytest.mark.presets("windows")
def test_skin_load_gives_each_file_its_result_and_message(skin_host):
    host = skin_host
    for name, (content, result, messages) in files().items():
        finish = host.begin("SkinLoad", b"D:\\none.osk\0" if content is None else host.skin_path(content))
        for message in messages:
            box = host.find("#32770", "Glaseth")
            assert host.message_text(box) == message, name
            host.PostMessageW(box, WM_COMMAND, 1, 0)
            wait_until(lambda: not host.IsWindow(box), "the message box to close")
        assert finish() & 0xFFFFFFFF == result, name
    host.load()


@pytest.mark.desktop
@pytest.mark.presets("windows")
def test_twenty_thousand_bitmaps_give_one_message_and_a_bounded_number_of_gdi_objects(skin_host):
    host = skin_host
    host.load()
    before = host.CountGdiObjects()
    file = io.BytesIO()
    Image.new("RGB", (1, 1)).save(file, "BMP")
    tiny = file.getvalue()
    compressed = tiny[:COMPRESSION] + struct.pack("<I", 1) + tiny[COMPRESSION + 4 :]
    for name, bitmap in [("sound", tiny), ("refused", compressed)]:
        extras = [(number, Kind.BUTTON, dict(states=[bitmap] * 5)) for number in range(4000)]
        finish = host.begin("SkinLoad", host.skin_path(pack(archive({}, extras))))
        box = host.find("#32770", "Glaseth")
        assert host.message_text(box) == READ_ERROR, name
        host.PostMessageW(box, WM_COMMAND, 1, 0)
        assert finish() == 1, name
        assert not host.IsWindow(host.FindWindowW("#32770", "Glaseth")), name
        # At most 2,048 bitmaps a load, and the skin before is gone by the end of it.
        assert host.CountGdiObjects() <= before + 2048, name
