"""A TCP server whose every connection is served by a function of the test's own."""

import contextlib
import socket
import struct
import threading

from .admin import ADMIN_PORT, frame
from .network import reset_at_close


class Connection:
    def __init__(self, sock, number):
        self.socket = sock
        self.number = number  # 0 for the server's first
        self._reader = sock.makefile("rb")

    def read(self, count):
        return self._complete(self._reader.read(count), count)

    def read_line(self):
        return self._complete(self._reader.readline(), 1)

    def read_head(self):
        """An HTTP head, with its blank line."""
        head = b""
        while not head.endswith(b"\r\n\r\n"):
            head += self.read_line()
        return head

    def send(self, *segments):
        for segment in segments:
            self.socket.sendall(segment)

    def trickle(self, data):
        """A segment for each byte."""
        self.send(*(data[i : i + 1] for i in range(len(data))))

    def wait_for_close(self):
        self._reader.read()

    def reset(self):
        """Makes the close that follows a failure instead of an orderly end."""
        reset_at_close(self.socket)

    def close(self):
        self._reader.close()
        self.socket.close()

    @staticmethod
    def _complete(data, count):
        if len(data) < count:
            raise ConnectionError("the client has gone")
        return data


class ScriptedServer:
    """Calls `serve(connection)` on a thread for each client, and closes the connection when it returns.
    A client that goes away is no error; anything else that `serve` raises fails the test at `close`."""

    def __init__(self, serve, port=0):
        self.serve = serve
        self.connections = 0
        self._errors = []
        self._listener = socket.create_server(("127.0.0.1", port))
        self.port = self._listener.getsockname()[1]
        threading.Thread(target=self._accept, daemon=True).start()

    def close(self):
        with contextlib.suppress(OSError):
            self._listener.shutdown(socket.SHUT_RDWR)
        self._listener.close()
        if self._errors:
            raise self._errors[0]

    def _accept(self):
        with contextlib.suppress(OSError):
            while True:
                sock, _ = self._listener.accept()
                sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
                connection = Connection(sock, self.connections)
                self.connections += 1
                threading.Thread(target=self._run, args=[connection], daemon=True).start()

    def _run(self, connection):
        try:
            self.serve(connection)
        except ConnectionError:
            pass
        except Exception as error:
            self._errors.append(error)
        finally:
            connection.close()


class AdminPeer(ScriptedServer):
    """Takes the server's place on the admin port. It answers each request with `answer(connection, command)`,
    by default with a bare head, and hangs up when that gives True."""

    def __init__(self, port=ADMIN_PORT):
        self.requests = []
        self.reply_with(b"")
        super().__init__(self._serve, port)

    def _serve(self, connection):
        while True:
            total, command = struct.unpack(">II", connection.read(8))
            self.requests.append((command, connection.read(total - 8)))
            if self.answer(connection, command):
                return

    def reply_with(self, payload):
        self.answer = lambda connection, command: connection.send(frame(command, payload))

    def hang_up_after(self, data):
        self.answer = lambda connection, _: connection.send(data) or True


class FixedHttpServer(ScriptedServer):
    """Answers every request with `reply`, in two segments, and closes. `requests` has the heads as texts."""

    def __init__(self, reply, port=0):
        self.reply = reply
        self.requests = []
        super().__init__(self._serve, port)

    def _serve(self, connection):
        self.requests.append(connection.read_head().decode("gbk"))
        connection.send(self.reply[:30], self.reply[30:])
