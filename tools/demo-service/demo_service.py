#!/usr/bin/env python3
"""A stand-in for the photo-printing service, on loopback only.

Web side (python3 standard library):
  /clients/collect_top.html       banner page, larger than the client's 97-pixel strip
  /app_login.php?userid=&pass=    body exactly "OK" for a demo account, "FAIL" otherwise
  /OneClick/NowDateTime.html      server clock, e.g. 20261211153012
  /mymenu/newp_bsprocess_test.html  cart page showing its query

Prints one line "READY web=<port> ftp=<port>" on stdout once it listens, then serves until
SIGTERM, SIGINT or the end of its standard input (when --exit-on-stdin-eof is given).
"""

import argparse
import html
import os
import signal
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

# Demo member accounts (id -> password). Documented in README.md. "lee" has a password with every character that
# only arrives whole when the client percent-encodes it (and a literal "%20", which must not be decoded twice).
DEMO_ACCOUNTS = {"kim": "1234", "demo": "demo", "lee": "a+b %20&c#d e"}


class ServiceState:
    def __init__(self, args):
        self.request_log = args.request_log
        self.clock = args.clock
        self.ftp_root = args.ftp_root
        self.lock = threading.Lock()

    def record(self, raw_line):
        if not self.request_log:
            return
        with self.lock, open(self.request_log, "ab") as log:
            log.write(raw_line.rstrip(b"\r\n") + b"\n")

    def now_text(self):
        return self.clock if self.clock is not None else time.strftime("%Y%m%d%H%M%S")


def make_handler(state):
    class Handler(BaseHTTPRequestHandler):
        server_version = "TessalyDemo/1.0"
        protocol_version = "HTTP/1.1"

        def log_message(self, fmt, *args):  # keep test output quiet
            pass

        def parse_request(self):
            # A client that put values into the target unescaped would leave a blank inside it
            # ("GET /app_login.php?userid=a b&pass=x HTTP/1.1"). Take the first word as the method and the last
            # as the version, and keep everything between them as the target.
            self.original_requestline = self.raw_requestline
            line = self.raw_requestline.rstrip(b"\r\n")
            words = line.split(b" ")
            if len(words) > 3 and words[-1].startswith(b"HTTP/"):
                target = b" ".join(words[1:-1]).replace(b" ", b"\x00")
                self.raw_requestline = b" ".join([words[0], target, words[-1]]) + b"\r\n"
            if not super().parse_request():
                return False
            self.path = self.path.replace("\x00", " ")
            return True

        def send_body(self, body, content_type="text/html; charset=utf-8", status=200):
            data = body.encode("utf-8") if isinstance(body, str) else body
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def do_GET(self):
            state.record(self.original_requestline)
            path, _, query = self.path.partition("?")
            if path == "/clients/collect_top.html":
                self.send_body(BANNER_PAGE)
            elif path == "/app_login.php":
                # The values arrive percent-encoded; "+" is a plus here, not a blank (RFC 3986, not HTML forms).
                fields = {k: urllib.parse.unquote(v) for k, v in (p.partition("=")[::2] for p in query.split("&") if p)}
                user, password = fields.get("userid"), fields.get("pass")
                ok = user in DEMO_ACCOUNTS and DEMO_ACCOUNTS[user] == password
                self.send_body("OK" if ok else "FAIL", "text/plain")
            elif path == "/OneClick/NowDateTime.html":
                self.send_body(state.now_text(), "text/plain")
            elif path == "/mymenu/newp_bsprocess_test.html":
                self.send_body(cart_page(state, query))
            elif path.startswith("/ftp-files/") and state.ftp_root:
                self.send_ftp_file(urllib.parse.unquote(path[len("/ftp-files/"):]))
            else:
                self.send_body("<h1>404</h1>", status=404)

        def send_ftp_file(self, relative):
            root = os.path.realpath(state.ftp_root)
            full = os.path.realpath(os.path.join(root, relative))
            if not full.startswith(root + os.sep) or not os.path.isfile(full):
                self.send_body("<h1>404</h1>", status=404)
                return
            with open(full, "rb") as f:
                data = f.read()
            kind = "image/jpeg" if full.lower().endswith(".jpg") else "text/plain; charset=utf-8"
            self.send_body(data, kind)

    return Handler


BANNER_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Tessaly banner</title>
<style>
body { margin: 0; font-family: sans-serif; background: #3b5a82; color: white; }
.strip { width: 1600px; height: 240px; padding: 12px 20px;
         background: linear-gradient(90deg, #3b5a82, #6f8fc0 60%, #b6b7d1); }
h1 { margin: 0; font-size: 28px; } p { margin: 6px 0 0; font-size: 14px; }
</style></head>
<body><div class="strip"><h1>테살리 포토 · 분할사진</h1>
<p>한 장에 2장부터 8장까지, 원하는 사진을 골라 인화하세요. (데모 서비스)</p></div></body></html>
"""


def cart_page(state, query):
    # The client sends the values percent-encoded.
    fields = {k: urllib.parse.unquote(v) for k, v in (part.partition("=")[::2] for part in query.split("&") if part)}
    rows = "".join(
        f"<tr><th>{html.escape(k)}</th><td>{html.escape(v)}</td></tr>" for k, v in fields.items()
    )
    stored = ""
    if state.ftp_root:
        stored = stored_order_html(state.ftp_root, fields)
    return f"""<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>테살리 장바구니 (데모)</title></head>
<body><h1>장바구니 (데모)</h1>
<p>query: <code>{html.escape(query)}</code></p><table border="1">{rows}</table>{stored}</body></html>
"""


def stored_order_html(ftp_root, fields):
    """Shows the cart record and thumbnail the client stored for this query, when they exist.

    The record lies in the image folder "/test_images/<dir>/<id>", which the client's folder walk splits at
    blanks (an id "kim lee" gives the folders kim/lee). The record's first field is the image file name; the
    thumbnail has the same name under "/images/thumbs/<dir>/<id>" with every blank turned into "_".
    """
    day, user, record_name = fields.get("dir", ""), fields.get("id", ""), fields.get("cartinfo", "")
    parts = []
    user_folders = user.split()
    record_path = os.path.join(ftp_root, "test_images", *day.split(), *user_folders, record_name)
    inside = os.path.realpath(record_path).startswith(os.path.realpath(ftp_root) + os.sep)
    if record_name and user_folders and inside and os.path.isfile(record_path):
        with open(record_path, "rb") as f:
            record = f.read().decode("utf-8", "replace")
        parts.append(f"<h2>cart record</h2><pre>{html.escape(record)}</pre>")
        # 18 fields; the file name itself may hold ":" (a clock text such as "20261211 15:30").
        image_name = record.rsplit(":", 17)[0]
        thumb = f"images/thumbs/{day}/{user}/{image_name}".replace(" ", "_")
        image = "/".join(["test_images", *day.split(), *user_folders, image_name])
        parts.append(f'<h2>thumbnail</h2><img alt="thumbnail" src="/ftp-files/{urllib.parse.quote(thumb)}">')
        parts.append(f'<p><a href="/ftp-files/{urllib.parse.quote(image)}">{html.escape(image_name)}</a></p>')
    else:
        parts.append("<p>(no stored cart record for this query)</p>")
    return "".join(parts)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--web-port", type=int, default=0, help="0 picks a free port")
    parser.add_argument("--ftp-port", type=int, default=0, help="0 picks a free port")
    parser.add_argument("--ftp-root", help="folder served by the FTP side (created when missing)")
    parser.add_argument("--no-ftp", action="store_true", help="web side only")
    parser.add_argument("--request-log", help="append every raw HTTP request line to this file")
    parser.add_argument("--clock", help="fixed text for /OneClick/NowDateTime.html")
    parser.add_argument("--exit-on-stdin-eof", action="store_true")
    args = parser.parse_args()

    state = ServiceState(args)
    web = ThreadingHTTPServer((args.host, args.web_port), make_handler(state))
    web.daemon_threads = True
    threading.Thread(target=web.serve_forever, daemon=True).start()

    ftp_port = 0
    if not args.no_ftp:
        try:
            import demo_ftp
        except ImportError:
            demo_ftp = None
        if demo_ftp is not None and args.ftp_root:
            ftp_port = demo_ftp.start(args.host, args.ftp_port, args.ftp_root)

    print(f"READY web={web.server_address[1]} ftp={ftp_port}", flush=True)

    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    if args.exit_on_stdin_eof:
        def watch_stdin():
            sys.stdin.read()
            stop.set()
        threading.Thread(target=watch_stdin, daemon=True).start()
    stop.wait()
    web.shutdown()


if __name__ == "__main__":
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    main()
