#!/usr/bin/env python3
"""Listener load: concurrent clients send requests to one fmhost (well-formed, cut, oversized,
and some that connect and send nothing). Every client must get a reply or a close, fmhost must
keep serving, and its memory must stay flat. Prints the figures; exits 1 when a check fails."""
import argparse
import os
import random
import socket
import subprocess
import sys
import tempfile
import threading
import time

ap = argparse.ArgumentParser()
ap.add_argument("--fmhost", required=True)
ap.add_argument("--clients", type=int, default=8)
ap.add_argument("--requests", type=int, default=10000)
args = ap.parse_args()

GOOD = "<html><body><!--0--></body></html>"


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def rss_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


data = tempfile.mkdtemp(prefix="velcast-load-")
port = free_port()
host = subprocess.Popen([args.fmhost, "--idle-hz", "2000", "-c", "init", "-c", "eval twk_vc_SetIdleTimer ( 0 ; \"safeidle\" )",
                         "-c", "eval twk_vc_SetListeningPort ( %d )" % port, "-c", "run forever 0"],
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                        env=dict(os.environ, XDG_DATA_HOME=data))


def exchange(payload, close_write=True, wait=15.0):
    """Sends `payload`; answers (reply bytes, closed by the listener)."""
    s = socket.create_connection(("127.0.0.1", port), timeout=wait)
    try:
        if payload:
            try:
                s.sendall(payload)
            except OSError:
                return b"", True  # the listener closed while we were still sending
        if close_write:
            try:
                s.shutdown(socket.SHUT_WR)
            except OSError:
                return b"", True  # already closed by the listener
        got = b""
        deadline = time.time() + wait
        while time.time() < deadline:
            try:
                chunk = s.recv(65536)
            except socket.timeout:
                break
            except ConnectionResetError:
                return got, True
            if not chunk:
                return got, True
            got += chunk
        return got, False
    finally:
        s.close()


for _ in range(200):  # wait for the port
    try:
        if exchange(b"GET /run?script=Warm HTTP/1.0\r\n", wait=2)[0].decode() == GOOD:
            break
    except OSError:
        pass
    time.sleep(0.05)

counts = {"well-formed": 0, "cut": 0, "oversized": 0, "silent": 0}
failures = []
unanswered = [0]
lock = threading.Lock()
per_client = args.requests // args.clients


def client(n):
    rnd = random.Random(n)
    for i in range(per_client):
        r = rnd.random()
        if r < 0.005:
            kind, payload = "silent", b""
        elif r < 0.15:
            kind = "cut"
            full = b"GET /run?file=Load&script=S%d&scriptParameter=%d HTTP/1.0\r\n" % (n, i)
            payload = full[:rnd.randrange(1, len(full) - 2)]
        elif r < 0.25:
            kind, payload = "oversized", b"GET /run?script=" + b"x" * rnd.randrange(2048, 20000) + b" HTTP/1.0\r\n"
        else:
            kind, payload = "well-formed", b"GET /run?file=Load&script=S%d&scriptParameter=%d HTTP/1.0\r\n" % (n, i)
        try:
            got, closed = exchange(payload, close_write=kind != "silent")
        except OSError as e:
            got, closed = b"", False
            with lock:
                failures.append("%s request: %s" % (kind, e))
        with lock:
            counts[kind] += 1
            text = got.decode("utf-8", "replace")
            if not closed:
                failures.append("%s request: no reply and no close" % kind)
            elif kind == "well-formed" and not text:
                # The listener reads once, right after the accept; a connection that reached the
                # accept queue before its data (after a full listen queue) is closed unanswered.
                unanswered[0] += 1
            elif kind == "well-formed" and text != GOOD:
                failures.append("well-formed request answered %r" % text[:80])
            elif text and not (text.startswith("<html><body><!--") and text.endswith("--></body></html>")):
                failures.append("%s request answered %r" % (kind, text[:80]))


def run_clients():
    threads = [threading.Thread(target=client, args=(n,)) for n in range(args.clients)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()


started = time.time()
rss_start = rss_kb(host.pid)
run_clients()
rss_end = rss_kb(host.pid)
elapsed = time.time() - started
after, closed = exchange(b"GET /run?script=After HTTP/1.0\r\n")
alive = host.poll() is None
if not alive:
    failures.append("fmhost ended with %s" % host.returncode)
if after.decode("utf-8", "replace") != GOOD:
    failures.append("fmhost does not serve after the load")
if rss_end > rss_start * 1.25 + 8192:
    failures.append("memory grew from %d kB to %d kB" % (rss_start, rss_end))
host.terminate()
try:
    host.wait(10)
except subprocess.TimeoutExpired:
    host.kill()
subprocess.run(["rm", "-rf", data])
print("load: %d clients, %d requests in %.1fs (%s)" % (args.clients, sum(counts.values()), elapsed,
      ", ".join("%s %d" % kv for kv in counts.items())))
print("  well-formed requests closed without a reply: %d" % unanswered[0])
print("  fmhost resident memory: %d kB before, %d kB after; still serving: %s" % (rss_start, rss_end, alive))
print("  failures: %d%s" % (len(failures), "".join("\n    " + f for f in failures[:10])))
print("load: " + ("ok" if not failures else "FAILED"))
sys.exit(1 if failures else 0)
