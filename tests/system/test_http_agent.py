"""Ostrand leaves the HTTP agent's loop off. The running agent is tested in tests/unit/msg."""

from kit import player
from kit.peer import listen
from kit.waiting import PATIENCE


def test_the_player_port_is_no_open_proxy(machine, server):
    server.start()
    origin = machine.own(listen())
    host = "%s:%d" % origin.getsockname()
    with player.connect() as browser:
        browser.sendall(player.request_text(f"http://{host}/clip.flv", f"Host: {host}"))
        fetch = machine.own(origin.accept()[0])
        # A whole exchange on the side gives a running agent the time to speak.
        assert player.get("/crossdomain.xml")[1]
    fetch.settimeout(PATIENCE)
    assert fetch.recv(1) == b""
