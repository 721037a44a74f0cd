"""HTTPS version server for tests, on 127.0.0.1 with a certificate the tests generated.

Usage: version_server.py <dir>. Serves what <dir>/routes.json says (re-read on every request):
{"/path": {"status": 200, "body": "text" | "body_file": "name", "stall": seconds, "drip": bytes per second,
"headers": {"Name": "value"}}}, 404 otherwise.
Every request is appended to <dir>/requests.log as "GET /path|<authorization header>".
Writes the chosen port to <dir>/port. Ends by itself after 300 s (VERSION_SERVER_LIFETIME), when its parent
dies, or when <dir> goes or holds a file named "stop" (a test under Wine cannot signal it).
"""
import http.server
import json
import os
import ssl
import sys
import threading
import time

root = sys.argv[1]
parent = os.getppid()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        try:
            self.respond()
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass  # the client stopped reading: refused an oversized body, was cancelled or killed

    def respond(self):
        with open(os.path.join(root, "requests.log"), "a") as log:
            log.write("GET %s|%s\n" % (self.path, self.headers.get("Authorization", "")))
        try:
            with open(os.path.join(root, "routes.json")) as f:
                routes = json.load(f)
        except FileNotFoundError:
            routes = {}
        route = routes.get(self.path, {"status": 404, "body": "not found"})
        if "body_file" in route:
            with open(os.path.join(root, route["body_file"]), "rb") as f:
                body = f.read()
        else:
            body = route.get("body", "").encode()
        self.send_response(route.get("status", 200))
        self.send_header("Content-Length", str(len(body)))
        for name, value in route.get("headers", {}).items():
            self.send_header(name, value)
        self.end_headers()
        drip = route.get("drip", 0)
        if drip:
            try:
                for i in range(0, len(body), drip):
                    self.wfile.write(body[i:i + drip])
                    self.wfile.flush()
                    time.sleep(1)
            except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
                pass
            return
        stall = route.get("stall", 0)
        if stall:
            self.wfile.write(body[:1])
            self.wfile.flush()
            time.sleep(stall)
            return
        self.wfile.write(body)


def watchdog():
    deadline = time.time() + float(os.environ.get("VERSION_SERVER_LIFETIME", "300"))
    stop = os.path.join(root, "stop")
    while time.time() < deadline and os.getppid() == parent and os.path.isdir(root) and not os.path.exists(stop):
        time.sleep(0.5)
    os._exit(0)


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(os.path.join(root, "server.pem"), os.path.join(root, "server.key"))
server.socket = context.wrap_socket(server.socket, server_side=True)
threading.Thread(target=watchdog, daemon=True).start()
with open(os.path.join(root, "port.tmp"), "w") as f:
    f.write(str(server.server_address[1]))
os.rename(os.path.join(root, "port.tmp"), os.path.join(root, "port"))
server.serve_forever()
