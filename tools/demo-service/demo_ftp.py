"""FTP side of the demo service, on pyftpdlib (Debian: python3-pyftpdlib).

start(host, port, root) serves `root` to the order account on a background thread and returns the port it
listens on (port 0 picks a free one). Active mode works as long as the client asks for a data connection to
its own address, which on loopback it does.
"""

import logging
import os
import sys
import threading

try:
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import FTPHandler
    from pyftpdlib.servers import FTPServer
except ImportError:
    # A Python outside Debian's (pyenv, a venv) does not see Debian's packages; pyftpdlib is pure Python,
    # so its Debian copy serves any Python 3. Debian's pyOpenSSL is not: it is kept out, and pyftpdlib then
    # simply offers no TLS, which the demo does not use.
    sys.path.append("/usr/lib/python3/dist-packages")
    sys.modules.setdefault("OpenSSL", None)
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import FTPHandler
    from pyftpdlib.servers import FTPServer

# The order account the client logs in with.
FTP_USER = "tessaly_ftp"
FTP_PASSWORD = "mwzqpb~"

# Folders the service keeps; the client creates the dated folders below them.
SERVICE_FOLDERS = ("images/thumbs", "test_images")


class _QuietHandler(FTPHandler):
    banner = "Tessaly demo FTP server ready."
    # Passive mode is offered by pyftpdlib but the client uses PORT only; foreign PORT addresses stay refused.
    permit_foreign_addresses = False
    # A short pause after a refused login keeps the refusal tests quick; a public server would wait longer.
    auth_failed_timeout = 0.2


def make_server(host, port, root):
    root = os.path.abspath(root)
    for folder in SERVICE_FOLDERS:
        os.makedirs(os.path.join(root, folder), exist_ok=True)
    authorizer = DummyAuthorizer()
    # e: CWD, l: LIST, r: RETR, a: APPE, d: DELE, f: RNFR/RNTO, m: MKD, w: STOR, M: SITE CHMOD, T: MFMT
    authorizer.add_user(FTP_USER, FTP_PASSWORD, root, perm="elradfmwMT")
    handler = type("TessalyFtpHandler", (_QuietHandler,), {})
    handler.authorizer = authorizer
    server = FTPServer((host, port), handler)
    server.max_cons = 64
    return server


def start(host, port, root):
    """Starts serving `root` on a daemon thread; returns the port it listens on."""
    # pyftpdlib logs every command to stderr unless its logger already has a handler; warnings still show.
    ftp_log = logging.getLogger("pyftpdlib")
    if not ftp_log.handlers:
        ftp_log.addHandler(logging.NullHandler())
    ftp_log.setLevel(logging.WARNING)
    server = make_server(host, port, root)
    thread = threading.Thread(target=server.serve_forever, kwargs={"handle_exit": False}, daemon=True)
    thread.start()
    return server.address[1]


if __name__ == "__main__":
    import argparse
    import time

    parser = argparse.ArgumentParser(description="Serves a folder as the demo FTP server.")
    parser.add_argument("root")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()
    print(f"FTP port {start(args.host, args.port, args.root)}", flush=True)
    while True:
        time.sleep(3600)
