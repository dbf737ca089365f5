"""Ostrand on a Machine: its settings, its life and its log."""

import configparser
import os
import re
import signal
from pathlib import Path

from .network import listening_ports
from .services import is_running, kill_process
from .waiting import PATIENCE, wait_until

PEER_PORT = 5200
PLAYER_PORT = 18680
LIVE_PORT = 18780
BROWSER_PORT = 8780

STARTED_LINE = "App Initialing...Start all modules...Finish."

# A server that needs no tracker, serves HTTP, and logs its start and stop.
_PRESET_SETTINGS = {
    "MAIN": {"srcLimit": 0, "htpLimit": 255},
    "NET_MOD": {"downPath": "D:\\zelkMedia\\"},
    "DEV": {"msgLev": 1},
}


def read_ini(file):
    settings = configparser.ConfigParser(interpolation=None)
    settings.optionxform = str
    settings.read(file, encoding="gbk")
    return settings


class Server:
    def __init__(self, machine):
        self.machine = machine
        self.folder = machine.folder
        self.process = None
        # Further arguments of the process's start, such as the user it runs as.
        self.process_options = {}
        self._output = machine.root / "server-output"
        self._closed = False
        machine.file("D:\\zelkMedia").mkdir(exist_ok=True)
        self.configure(**_PRESET_SETTINGS)

    @property
    def settings(self):
        return read_ini(self.folder / "main.ini")

    def configure(self, **sections):
        """configure(MAIN={"npLimit": 2}); a value of None takes the key out."""
        settings = self.settings
        for section, values in sections.items():
            settings.read_dict({section: {key: value for key, value in values.items() if value is not None}})
            for key in [key for key, value in values.items() if value is None]:
                settings.remove_option(section, key)
        with open(self.folder / "main.ini", "w", encoding="gbk", newline="\r\n") as file:
            settings.write(file, space_around_delimiters=False)
        return self

    def start(self, **sections):
        """Applies the settings, and returns when the start sequence has ended (msgLev must be 0 or 1)."""
        self.configure(**sections)
        starts = self.log().count(STARTED_LINE)
        self.launch()

        def has_started():
            assert self.is_running(), f"the server ended with {self.process.returncode}"
            return self.log().count(STARTED_LINE) > starts

        wait_until(has_started, "the server's start")
        return self

    def launch(self):
        """Natively as the service, which a signal stops; under Wine in the foreground."""
        with open(self._output, "ab") as output:
            switches = ["--hault"] if self.machine.is_windows else []
            self.process = self.machine.start(
                "Ostrand", *switches, stdout=output, stderr=output, **self.process_options
            )
        # Owned after its process, so that it is stopped before the machine kills that.
        self.machine.own(self)

    def is_running(self):
        return self.process is not None and self.process.poll() is None

    def kill(self):
        assert self.is_running(), "the server had already ended"
        # The admin port too, or the next start would fall back on a random one. It is not written down
        # before the first start has opened it.
        admin_port = self.settings.getint("NET_MOD", "cmdPort", fallback=None)
        ports = self._listening_ports() & {PEER_PORT, PLAYER_PORT, LIVE_PORT, BROWSER_PORT, admin_port}
        self._end_process()
        if self.machine.is_windows:
            self._release(ports)

    def _end_process(self):
        self.process.kill()
        self.process.wait()
        self.process = None

    def _release(self, ports):
        """Wine closes a dead program's sockets a moment later. When the program died just as a wait on
        them ended, Wine's server keeps them for good, and only a reboot of the prefix frees them."""

        def are_free():
            return not ports & self._listening_ports()

        try:
            wait_until(are_free, timeout=10)
        except AssertionError:
            self.machine.prefix.close()
            with self.machine.network.entered():
                self.machine.prefix.boot()
            wait_until(are_free, "the server's ports to close")

    def stop(self):
        """The clean stop. In the foreground under Wine there is none, so there it is a kill."""
        if self.machine.is_windows:
            return self.kill()
        assert self.is_running(), "the server had already ended"
        process, self.process = self.process, None
        process.send_signal(signal.SIGTERM)
        assert process.wait(PATIENCE) == 0

    def close(self):
        """Fails the test when the server has died, does not stop cleanly, or a sanitizer has spoken."""
        if self._closed:
            return
        self._closed = True
        try:
            if self.process is not None and self.machine.is_windows:
                # It goes down with the machine, so nobody needs its ports back.
                assert self.is_running(), "the server had already ended"
            elif self.process is not None:
                self.stop()
            assert not re.search("Sanitizer|runtime error:", self.output())
        finally:
            print(f"--- server log\n{self.log()[-4000:]}\n--- server output\n{self.output()[-12000:]}")

    @property
    def admin_port(self):
        return self.settings.getint("NET_MOD", "cmdPort")

    def log(self):
        files = sorted((self.folder / "log_file").glob("*.log"))
        return b"".join(file.read_bytes() for file in files).decode("gbk", "replace")

    def output(self):
        return self._output.read_bytes().decode("gbk", "replace") if self._output.exists() else ""

    def resident_bytes(self):
        status = Path(f"/proc/{self.process.pid}/status").read_text()
        return int(re.search(r"VmRSS:\s*(\d+) kB", status)[1]) * 1024

    def descriptor_count(self):
        return len(os.listdir(f"/proc/{self.process.pid}/fd"))

    def thread_count(self):
        return len(os.listdir(f"/proc/{self.process.pid}/task"))

    def _listening_ports(self):
        with self.machine.network.entered():
            return listening_ports()


class Service(Server):
    """Ostrand as the service that it is in the field. Natively that is the program, which a signal stops;
    under Wine it is installed and started through the service manager, and `--stop` stops it cleanly."""

    def __init__(self, machine):
        super().__init__(machine)
        self._installed = False
        self._up = False

    def launch(self):
        if not self.machine.is_windows:
            return super().launch()
        # The service reports that it runs before its start sequence begins, so this returns at once.
        result = self.machine.run("Ostrand", "--run" if self._installed else "--install")
        assert result.returncode == 0, result.stdout
        self._installed = self._up = True
        self.machine.own(self)

    def is_running(self):
        if not self.machine.is_windows:
            return super().is_running()
        return is_running(self.machine, "Ostrand.exe")

    def request_stop(self):
        """Asks for the clean stop and returns at once; `stopped` then waits for its end."""
        if not self.machine.is_windows:
            self.process.send_signal(signal.SIGTERM)
            return self.process
        return self.machine.start("Ostrand", "--stop")

    def stopped(self, request):
        """Fails unless the stop that `request` asked for succeeds and the process ends."""
        assert request.wait(PATIENCE) == 0
        wait_until(lambda: not self.is_running(), "the server's process to end")
        self.process = None
        self._up = False

    def stop(self):
        assert self.is_running(), "the server had already ended"
        self.stopped(self.request_stop())

    def _end_process(self):
        if not self.machine.is_windows:
            return super()._end_process()
        kill_process(self.machine, "Ostrand.exe")
        wait_until(lambda: not self.is_running(), "the killed server to end")
        self._up = False

    def close(self):
        if not self.machine.is_windows:
            return super().close()
        if self._closed:
            return
        self._closed = True
        try:
            if self._up:
                self.stop()
        finally:
            print(f"--- server log\n{self.log()[-4000:]}")
