"""What is shipped: the libraries' exports, and the archive that a provider unpacks."""

import re
import shutil
import subprocess
import zipfile

import pytest

from kit.console import Console
from kit.services import service_state
from kit.waiting import wait_until

# Glaseth's are in the order of their ordinals, which hosts may import by.
EXPORTS = {
    "Hoardel": """Zelk_ClearAllCacheFile Zelk_GetMostUnHotFile Zelk_InitCacheServer Zelk_ProcessCacheFile_Add_Del
        Zelk_RankUnHotFiles Zelk_StartCacheServer Zelk_StopCacheServer""",
    "Lintrove": """_ClearLintrove _InitLintrove _Net_ConnectRemoteSever _Net_DisConnectRemoteSever _Net_GetErrorMsg
        _Net_StartRemoteService _Net_StopRemoteService _ReInitLintrove _Version""",
    "Glaseth": """BindRes2CtrlbyHWND BindRes2CtrlbyID BuildUnSkinCtrlID BuildUnSkinCtrlType GetIsSkinOwnerDrawCtrl
        SetSkinOwnerCrawCtrl SkinLoad SkinUnLoad""",
}
BINARIES = "Ostrand.exe Hoardel.dll Lintrove.dll Glaseth.dll Wardlow.exe Pellwick.exe accel/Tessmire.exe".split()
ACTIONS = ["install", "uninstall", "run", "stop"]


def output(*command):
    return subprocess.run(command, capture_output=True, text=True, errors="replace", check=True).stdout


def headers(binary):
    return output("x86_64-w64-mingw32-objdump", "-p", binary)


@pytest.mark.presets("native", "windows")
def test_each_library_exports_its_own_functions_and_no_other(machine):
    for library, names in EXPORTS.items():
        if machine.is_windows:
            table = re.findall(r"^\s+\[ *(\d+)\] (\w+)$", headers(machine.folder / f"{library}.dll"), re.MULTILINE)
            assert [name for _, name in sorted(table)] == names.split()
        elif library != "Glaseth":
            listing = output("nm", "--dynamic", "--defined-only", "--just-symbols", machine.folder / f"{library}.so")
            assert sorted(listing.split()) == names.split()


@pytest.mark.presets("windows")
@pytest.mark.desktop
def test_the_archive_holds_the_product_alone_and_runs_where_it_is_unpacked(machine):
    output("cpack", "--config", machine.build / "CPackConfig.cmake", "-B", machine.root / "package")
    (archive,) = (machine.root / "package").glob("*.zip")
    shutil.rmtree(machine.folder)
    zipfile.ZipFile(archive).extractall(machine.drive("d") / "My Programs")
    machine.folder = machine.drive("d") / "My Programs" / archive.stem

    files = {str(file.relative_to(machine.folder)) for file in machine.folder.rglob("*") if file.is_file()}
    scripts = ["{}_ostrand.bat", "{}_keepAlive.bat", "accel/{}_ostrand2.bat", "accel/{}_keepAlive.bat"]
    assert {name for name in files if not name.startswith("web/")} == {
        *BINARIES,
        *(script.format(action) for script in scripts for action in ACTIONS),
        *["server.osk", "accel/Pellwick2.exe", "accel/zelk_keep_alive.ini"],
    }
    assert "web/index.htm" in files
    for binary in BINARIES:
        description = headers(machine.folder / binary)
        icon_group, version = "Entry: ID: 0x00000e", "Entry: ID: 0x000010"
        assert icon_group in description and version in description
        assert not re.search(r"DLL Name: lib", description), "the C++ run time is linked statically"
    for binary in [*BINARIES, "accel/Pellwick2.exe"]:
        sections = output("x86_64-w64-mingw32-objdump", "--section-headers", machine.folder / binary)
        assert not re.search(r"\s\.debug_", sections), f"{binary} is stripped"
    assert (machine.folder / "accel/Pellwick2.exe").read_bytes() == (machine.folder / "Pellwick.exe").read_bytes()

    for script, service in [("install_ostrand.bat", "Zelk_Server"), ("accel\\install_keepAlive.bat", "Pellwick2")]:
        assert machine.run("cmd", "/c", script).returncode == 0
        wait_until(lambda: service_state(machine, service) == "RUNNING", f"the service {service}")
    Console(machine).start(connected=True).close()
