"""The request handler every HTTP peer of the tests starts from."""

import socket
from http.server import BaseHTTPRequestHandler


class PeerHandler(BaseHTTPRequestHandler):
    """Keeps connections alive (HTTP/1.1), as the services the peers stand for do, and says
    nothing on stderr."""

    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def setup(self):
        super().setup()
        # A response leaves in two writes, the headers and the body; on a kept-alive
        # connection the second waited for the client's delayed acknowledgement, 40 ms each.
        self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
