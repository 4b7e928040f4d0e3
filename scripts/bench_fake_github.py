#!/usr/bin/env python3
"""A small GitHub API on 127.0.0.1 for scripts/bench.sh.

It answers the two requests of `kov pr list` the way GitHub's REST API does:
GET /api/v3/user (the current user, for the one token it knows; 401 for any
other) and GET /api/v3/repos/o/r/pulls (one open pull request). The pulls of
o/SHAPE-Nmb fail with a 500 whose message is N MB of one shape (see
error_body). Anything else is 404. It listens on a free port of 127.0.0.1
only, prints that port on its first line of output and serves until it is
stopped.

    bench_fake_github.py TOKEN
"""
import json
import re
import sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

TOKEN = sys.argv[1] if len(sys.argv) > 1 else "ghp_bench_token"


def user(login, uid):
    return {
        "login": login,
        "id": uid,
        "node_id": "MDQ6VXNlcjE=",
        "type": "User",
        "site_admin": False,
        "html_url": "http://127.0.0.1/" + login,
    }


BODY_PATH = re.compile(r"^/api/v3/repos/o/(plain|introducers|copies)-(\d+)mb/pulls$")
bodies = {}


def error_body(shape, mb):
    """An error message of mb MB: plain words; the 8-bit string introducers (U+009D, U+0090, U+0098,
    U+009E, U+009F), each before a letter and never terminated; or the token and a colour, over and over."""
    piece = {"plain": "words and ", "introducers": "\u009da\u0090a\u0098a\u009ea\u009fa",
             "copies": TOKEN + "\x1b[31m"}[shape]
    return piece * ((mb << 20) // len(piece.encode()))


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Headers and body go out as two writes: without this, Nagle's algorithm holds the body back until
    # the client's delayed acknowledgement of the headers (40 ms) on a connection kept alive.
    disable_nagle_algorithm = True

    def log_message(self, *args):  # quiet
        pass

    def reply(self, status, body):
        data = json.dumps(body).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        if self.headers.get("Authorization") != "Bearer " + TOKEN:
            self.reply(401, {"message": "Bad credentials", "documentation_url": "https://docs.github.com/rest"})
            return
        path = self.path.split("?", 1)[0]
        big = BODY_PATH.match(path)
        if big:
            key = (big.group(1), int(big.group(2)))
            if key not in bodies:
                bodies[key] = json.dumps({"message": error_body(*key)}, ensure_ascii=False).encode()
            self.send_response(500)
            self.send_header("Content-Type", "application/json; charset=utf-8")
            self.send_header("Content-Length", str(len(bodies[key])))
            self.end_headers()
            self.wfile.write(bodies[key])
        elif path == "/api/v3/user":
            body = user("octocat", 1)
            body.update({"name": "The Octocat", "email": None, "created_at": "2011-01-25T18:44:36Z"})
            self.reply(200, body)
        elif path == "/api/v3/repos/o/r/pulls":
            base = "http://127.0.0.1:%d" % self.server.server_address[1]
            self.reply(200, [{
                "url": base + "/api/v3/repos/o/r/pulls/1",
                "id": 1,
                "html_url": base + "/o/r/pull/1",
                "number": 1,
                "state": "open",
                "locked": False,
                "title": "Fix the thing",
                "user": user("octocat", 1),
                "body": "Body text",
                "labels": [],
                "milestone": None,
                "created_at": "2024-01-02T03:04:05Z",
                "updated_at": "2024-01-02T03:04:05Z",
                "closed_at": None,
                "merged_at": None,
                "assignee": None,
                "assignees": [],
                "requested_reviewers": [],
                "head": {"label": "o:fix", "ref": "fix", "sha": "a" * 40, "user": user("o", 2)},
                "base": {"label": "o:main", "ref": "main", "sha": "b" * 40, "user": user("o", 2)},
                "draft": False,
                "author_association": "OWNER",
            }])
        else:
            self.reply(404, {"message": "Not Found", "documentation_url": "https://docs.github.com/rest"})


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
