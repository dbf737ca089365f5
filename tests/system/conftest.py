"""Every test runs once for each preset, on a machine of its own, and inside that machine's network."""

import contextlib
import tempfile
from pathlib import Path

import pytest

from kit.machine import Machine
from kit.network import gain_network_rights
from kit.server import Server, Service
from kit.skin_host import SkinHost

gain_network_rights()


def pytest_addoption(parser):
    parser.addoption("--preset", action="append", default=[], help="a built preset to test; may be repeated")
    parser.addoption("--long", action="store_true", help="soak for ten minutes, and kill a hundred times")


@pytest.hookimpl(tryfirst=True)
def pytest_configure(config):
    if config.getoption("long"):
        config.option.timeout = 1800


def pytest_generate_tests(metafunc):
    if "preset" in metafunc.fixturenames:
        metafunc.parametrize("preset", metafunc.config.getoption("preset") or ["native"])


def pytest_collection_modifyitems(items):
    def applies(item):
        marker = item.get_closest_marker("presets")
        return marker is None or item.callspec.params["preset"] in marker.args

    items[:] = filter(applies, items)


@pytest.fixture
def long_form(request):
    return request.config.getoption("long")


@pytest.fixture
def new_machine():
    """Makes machines, and takes them down when the test ends."""
    with contextlib.ExitStack() as cleanup:

        def make(preset, desktop=False):
            root = cleanup.enter_context(tempfile.TemporaryDirectory(prefix="vantrel-"))
            return cleanup.enter_context(contextlib.closing(Machine(preset, Path(root), desktop)))

        yield make


@pytest.fixture
def machine(request, preset, new_machine):
    made = new_machine(preset, desktop=request.node.get_closest_marker("desktop") is not None)
    with made.network.entered():
        yield made


@pytest.fixture
def screen(machine):
    assert machine.screen, "mark the test with pytest.mark.desktop"
    return machine.screen


@pytest.fixture
def server(machine):
    """Configured, but not yet started."""
    return Server(machine)


@pytest.fixture
def service(machine):
    """As `server`, but under Wine the installed service, which stops cleanly."""
    return Service(machine)


@pytest.fixture
def other_server(machine, new_machine):
    """Makes a server on a further machine, cabled to the test's own; by default of the native build
    when the test's is the Windows one. Reach its loopback ports inside `its.machine.network.entered()`."""

    def make(preset=None):
        other = new_machine(preset or ("native" if machine.is_windows else machine.preset))
        machine.network.join(other.network)
        return Server(other)

    return make


@pytest.fixture
def skin_host(machine, screen):
    """A running program that links Glaseth, with no skin and no window yet."""
    return SkinHost(machine)
