"""Clients of the player port and of the browser administration, byte by byte."""

import contextlib
import itertools
import re
import socket

from .server import PLAYER_PORT
from .waiting import PATIENCE

_addresses = itertools.cycle(f"127.0.{block}.{host}" for block in range(1, 9) for host in range(1, 255))


def next_address():
    """The player port admits one connection an address."""
    return next(_addresses)


def connect(source=None, host="127.0.0.1", port=PLAYER_PORT, receive_buffer=None):
    """A `receive_buffer` is set before the connection is made, so that it bounds what the server can send
    to a player that does not read."""
    connection = socket.socket()
    with contextlib.ExitStack() as on_failure:
        on_failure.callback(connection.close)
        connection.settimeout(PATIENCE)
        if receive_buffer:
            connection.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
        connection.bind((source or next_address(), 0))
        connection.connect((host, port))
        on_failure.pop_all()
    return connection


def request_text(target, *headers):
    return "\r\n".join([f"GET {target} HTTP/1.1", *headers, "", ""]).encode("gbk")


def read_reply(connection, with_body=True):
    """(head, body); both are empty when the server closes without a word."""
    head = b""
    with connection.makefile("rb") as stream, contextlib.suppress(ConnectionResetError):
        while not head.endswith(b"\r\n\r\n") and (line := stream.readline()):
            head += line
        if with_body:
            length = re.search(rb"Content-Length: (\d+)", head)
            return head.decode("gbk"), stream.read(int(length[1]) if length else -1)
    return head.decode("gbk"), b""


def get(target, *headers, with_body=True, **where):
    with connect(**where) as connection:
        connection.sendall(request_text(target, *headers))
        return read_reply(connection, with_body)
