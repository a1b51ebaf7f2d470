#!/usr/bin/env python3
"""Serves the built page on 127.0.0.1 as a static host should: each file's
.br or .gz twin (made by scripts/web.sh --build) when the browser accepts that
encoding, with Content-Encoding, Vary: Accept-Encoding and the original
file's Content-Type; the file itself otherwise.

    serve.py DIR PORT
"""
import http.server
import os
import sys

# Brotli first: the smaller of the two.
ENCODINGS = (("br", ".br"), ("gzip", ".gz"))


def accepted(header):
    """The content codings an Accept-Encoding header allows (q=0 refuses)."""
    codings = set()
    for part in (header or "").split(","):
        name, _, params = part.strip().partition(";")
        q = params.strip()
        if q.startswith("q="):
            try:
                if float(q[2:]) == 0:
                    continue
            except ValueError:
                continue
        if name:
            codings.add(name.strip().lower())
    return codings


class PrecompressedHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
        ".webmanifest": "application/manifest+json",
    }

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            if not self.path.split("?", 1)[0].endswith("/"):
                return super().send_head()  # the redirect to DIR/
            path = os.path.join(path, "index.html")
        if os.path.isfile(path) and not path.endswith((".br", ".gz")):
            allowed = accepted(self.headers.get("Accept-Encoding"))
            size = os.path.getsize(path)
            for coding, suffix in ENCODINGS:
                # A twin no smaller (a PNG's) is not worth the browser's work.
                twin = path + suffix
                if coding in allowed and os.path.isfile(twin) and os.path.getsize(twin) < size:
                    return self.send_file(twin, self.guess_type(path), coding)
            return self.send_file(path, self.guess_type(path), None)
        return super().send_head()

    def send_file(self, path, content_type, coding):
        try:
            f = open(path, "rb")
        except OSError:
            self.send_error(404, "File not found")
            return None
        self.send_response(200)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(os.fstat(f.fileno()).st_size))
        if coding:
            self.send_header("Content-Encoding", coding)
        self.send_header("Vary", "Accept-Encoding")
        self.send_header("Cache-Control", "no-cache")
        self.end_headers()
        return f

    def log_message(self, format, *args):
        pass  # the page's requests are not news


def main():
    if len(sys.argv) != 3 or not sys.argv[2].isdigit():
        sys.exit("usage: serve.py DIR PORT")
    directory, port = sys.argv[1], int(sys.argv[2])

    def handler(*args, **kwargs):
        return PrecompressedHandler(*args, directory=directory, **kwargs)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
