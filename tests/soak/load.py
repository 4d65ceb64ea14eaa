#!/usr/bin/env python3
"""Listener load: concurrent clients send requests to one fmhost (well-formed, cut, oversized,
garbage, trickled, and some that reset), while silent clients hold connections open (renewed
every two seconds) and others connect, say nothing and wait to be closed. Every well-formed
request must be answered, every other client must get a reply or a close, fmhost must keep
serving, and its memory and open descriptors must stay flat. Prints the figures; exits 1 when
a check fails."""
import argparse
import os
import random
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

ap = argparse.ArgumentParser()
ap.add_argument("--fmhost", required=True)
ap.add_argument("--clients", type=int, default=8)
ap.add_argument("--requests", type=int, default=10000)
ap.add_argument("--silent", type=int, default=8, help="silent connections held open throughout")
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


def open_fds(pid):
    return len(os.listdir("/proc/%d/fd" % pid))


data = tempfile.mkdtemp(prefix="velcast-load-")
port = free_port()
host = subprocess.Popen([args.fmhost, "--idle-hz", "2000", "-c", "init", "-c", "eval twk_vc_SetIdleTimer ( 0 ; \"safeidle\" )",
                         "-c", "eval twk_vc_SetListeningPort ( %d )" % port, "-c", "run forever 0"],
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                        env=dict(os.environ, XDG_DATA_HOME=data))


def read_to_close(s, wait):
    """Reads until the listener closes; answers (bytes, closed)."""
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


def exchange(pieces, close_write=True, wait=15.0):
    """Sends `pieces` (a pause between them); answers (reply bytes, closed by the listener)."""
    s = socket.create_connection(("127.0.0.1", port), timeout=wait)
    try:
        for n, piece in enumerate(pieces):
            if n:
                time.sleep(0.02)
            try:
                s.sendall(piece)
            except OSError:
                return b"", True  # the listener closed while we were still sending
        if close_write:
            try:
                s.shutdown(socket.SHUT_WR)
            except OSError:
                return b"", True  # already closed by the listener
        return read_to_close(s, wait)
    finally:
        s.close()


def reset_after(payload):
    """Connects, sends `payload` and leaves with a reset."""
    s = socket.create_connection(("127.0.0.1", port), timeout=5)
    try:
        if payload:
            s.sendall(payload)
    finally:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        s.close()


for _ in range(200):  # wait for the port
    try:
        if exchange([b"GET /run?script=Warm HTTP/1.0\r\n"], wait=2)[0].decode() == GOOD:
            break
    except OSError:
        pass
    time.sleep(0.05)

counts = {k: 0 for k in ("well-formed", "cut", "oversized", "garbage", "trickled", "reset", "abandoned")}
failures = []
lock = threading.Lock()
per_client = args.requests // args.clients
stop = threading.Event()  # set when the clients are done


def fail(text):
    with lock:
        failures.append(text)


def client(n):
    rnd = random.Random(n)
    for i in range(per_client):
        full = b"GET /run?file=Load&script=S%d&scriptParameter=%d HTTP/1.0\r\n" % (n, i)
        r = rnd.random()
        if r < 0.03:
            kind = "reset"
            try:
                reset_after(full[:rnd.randrange(0, len(full))])
            except OSError:
                pass
            with lock:
                counts[kind] += 1
            continue
        if r < 0.06:
            kind, pieces = "garbage", [bytes(rnd.randrange(256) for _ in range(rnd.randrange(1, 600)))]
        elif r < 0.08:
            kind, pieces = "trickled", [full[k:k + 8] for k in range(0, len(full), 8)]
        elif r < 0.20:
            kind, pieces = "cut", [full[:rnd.randrange(1, len(full) - 2)]]
        elif r < 0.30:
            kind, pieces = "oversized", [b"GET /run?script=" + b"x" * rnd.randrange(2048, 20000) + b" HTTP/1.0\r\n"]
        else:
            kind, pieces = "well-formed", [full]
        try:
            got, closed = exchange(pieces)
        except OSError as e:
            fail("%s request: %s" % (kind, e))
            continue
        text = got.decode("utf-8", "replace")
        with lock:
            counts[kind] += 1
        if kind == "well-formed" and text != GOOD:
            fail("well-formed request answered %r%s" % (text[:80], "" if closed else " and left open"))
        elif not closed:
            fail("%s request: no reply and no close" % kind)
        elif text and not (text.startswith("<html><body><!--") and text.endswith("--></body></html>")):
            fail("%s request answered %r" % (kind, text[:80]))


def silent_holder():
    """Keeps `--silent` connections open that never send a byte, renewed every two seconds."""
    held = []
    while not stop.is_set():
        fresh = []
        for _ in range(args.silent):
            try:
                fresh.append(socket.create_connection(("127.0.0.1", port), timeout=5))
            except OSError as e:
                fail("silent client: %s" % e)
        for s in held:
            s.close()
        held = fresh
        stop.wait(2)
    for s in held:
        s.close()


def abandoner():
    """Now and then a client connects, says nothing and waits: the listener must close it, unanswered."""
    while not stop.is_set():
        try:
            s = socket.create_connection(("127.0.0.1", port), timeout=20)
            try:
                got, closed = read_to_close(s, 20)
            finally:
                s.close()
        except OSError as e:
            fail("abandoned client: %s" % e)
            stop.wait(0.1)  # a listener that has gone is not asked again at once
            continue
        with lock:
            counts["abandoned"] += 1
        if got or not closed:
            fail("abandoned client: %s" % ("answered %r" % got[:80] if got else "not closed within 20 s"))


def run_clients():
    side = [threading.Thread(target=silent_holder)] + [threading.Thread(target=abandoner) for _ in range(2)]
    for t in side:
        t.start()
    threads = [threading.Thread(target=client, args=(n,)) for n in range(args.clients)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    stop.set()
    for t in side:
        t.join()


fds_start = open_fds(host.pid)
started = time.time()
rss_start = rss_kb(host.pid)
run_clients()
rss_end = rss_kb(host.pid)
elapsed = time.time() - started
after, closed = exchange([b"GET /run?script=After HTTP/1.0\r\n"])
alive = host.poll() is None
if not alive:
    failures.append("fmhost ended with %s" % host.returncode)
if after.decode("utf-8", "replace") != GOOD:
    failures.append("fmhost does not serve after the load")
if rss_end > rss_start * 1.25 + 8192:
    failures.append("memory grew from %d kB to %d kB" % (rss_start, rss_end))
# Every client has gone; what fmhost still holds of them is closed within a few seconds.
fds_end = open_fds(host.pid) if alive else -1
deadline = time.time() + 15
while alive and fds_end != fds_start and time.time() < deadline:
    time.sleep(0.1)
    fds_end = open_fds(host.pid)
if alive and fds_end != fds_start:
    failures.append("fmhost holds %d descriptors, %d before the load" % (fds_end, fds_start))
host.terminate()
try:
    host.wait(10)
except subprocess.TimeoutExpired:
    host.kill()
subprocess.run(["rm", "-rf", data])
print("load: %d clients, %d requests in %.1fs (%s), %d silent held open" % (
      args.clients, sum(counts.values()), elapsed, ", ".join("%s %d" % kv for kv in counts.items()), args.silent))
print("  fmhost resident memory: %d kB before, %d kB after; descriptors %d before, %d after; still serving: %s" % (
      rss_start, rss_end, fds_start, fds_end, alive))
print("  failures: %d%s" % (len(failures), "".join("\n    " + f for f in failures[:10])))
print("load: " + ("ok" if not failures else "FAILED"))
sys.exit(1 if failures else 0)
