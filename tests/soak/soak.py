#!/usr/bin/env python3
"""Multi-process soak: host processes (soak_host) on one data folder on disk, all sent the
initialise message at the same instant on a new trigger database; each sets one-shot and
repeating event triggers whose actions start scripts and then sends idle messages, with the
idle timers at 0 or at their defaults. One process is killed with SIGKILL half way through.
Prints the figures and exits 1 when one of them is off."""
import argparse
import json
import os
import signal
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time

ap = argparse.ArgumentParser()
ap.add_argument("--program", required=True, help="the soak_host program")
ap.add_argument("--seconds", type=float, default=60)
ap.add_argument("--processes", type=int, default=4)
ap.add_argument("--oneshot", type=int, default=250)
ap.add_argument("--repeating", type=int, default=25)
ap.add_argument("--timers", choices=("zero", "default"), default="zero")
ap.add_argument("--folder", help="where the data folder is made (default: beside the program, on disk)")
ap.add_argument("--per-thousand", type=float, help="refused sets and repeated actions allowed per thousand "
                "(default: 5 with the timers at 0, none at their defaults)")
ap.add_argument("--retry-starts", type=int, default=0, help="switch a process off and on again after a "
                "refused initialise, at most this often (to compare with builds whose start can be refused)")
ap.add_argument("--stall-p99-ms", type=float, default=10, help="the idle calls' p99 allowed")
args = ap.parse_args()
allowed = args.per_thousand if args.per_thousand is not None else (5 if args.timers == "zero" else 0)

data = tempfile.mkdtemp(prefix="velcast-soak-", dir=args.folder or os.path.dirname(os.path.abspath(args.program)))
env = dict(os.environ, XDG_DATA_HOME=data)
dbfile = os.path.join(data, "Tarnwick/Velcast/Velcast.sqliteDB")


def filesystem(path):
    """The type of the file system that holds `path`, from /proc/mounts."""
    best, kind = "", "?"
    with open("/proc/mounts") as f:
        for line in f:
            _, point, fstype = line.split()[:3]
            if (path == point or path.startswith(point.rstrip("/") + "/")) and len(point) >= len(best):
                best, kind = point, fstype
    return kind


class Proc:
    """One soak_host and every event it prints."""

    def __init__(self, n):
        self.n = n
        self.events = []
        self.ready = threading.Event()
        self.p = subprocess.Popen([args.program, str(args.oneshot), str(args.repeating), "%g" % args.seconds,
                                   args.timers, str(args.retry_starts)], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, env=env, text=True)
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()

    def read(self):
        for line in self.p.stdout:
            try:
                e = json.loads(line)
            except ValueError:
                continue
            self.events.append(e)
            if e.get("event") == "ready":
                self.ready.set()

    def of(self, kind):
        return [e for e in self.events if e.get("event") == kind]


def rows_of(pid):
    """This process's trigger rows (PK and interval) and its status rows, read from the file."""
    db = sqlite3.connect(dbfile, timeout=30)
    try:
        triggers = set(db.execute("SELECT PK, interval FROM triggers WHERE toPID = ?", (pid,)))
        status = db.execute("SELECT count(*) FROM status WHERE PID = ?", (pid,)).fetchone()[0]
    finally:
        db.close()
    return triggers, status


procs = [Proc(n) for n in range(args.processes)]
for pr in procs:
    if not pr.ready.wait(60):
        sys.exit("soak: process %d never got ready" % pr.n)
for pr in procs:  # the same instant: every process is waiting on its input
    pr.p.stdin.write("go\n")
for pr in procs:
    pr.p.stdin.flush()
    pr.p.stdin.close()
started = time.time()
deadline = started + args.seconds + 180
victim, survivors = procs[-1], procs[:-1]

# Half way, the last process is killed; what it had committed must stay in the file.
time.sleep(args.seconds / 2)
victim_rows, victim_status = rows_of(victim.p.pid)
victim.p.send_signal(signal.SIGKILL)
for pr in procs:
    try:
        pr.p.wait(max(1, deadline - time.time()))
    except subprocess.TimeoutExpired:
        pr.p.kill()
        pr.p.wait()
    pr.reader.join(5)

failures = []
db = sqlite3.connect(dbfile, timeout=30)
integrity = db.execute("PRAGMA integrity_check").fetchone()[0]
journal = db.execute("PRAGMA journal_mode").fetchone()[0]
# Keys are handed out again once the rows that held them are gone: a row is known by its key,
# its process and its action together.
remaining = {pk: (str(pid), enabled, action)
             for pk, pid, enabled, action in db.execute("SELECT PK, toPID, enabled, actionFormula FROM triggers")}
victim_status_after = db.execute("SELECT count(*) FROM status WHERE PID = ?", (victim.p.pid,)).fetchone()[0]
db.close()

answers = [pr.of("init")[0]["answer"] if pr.of("init") else None for pr in procs]
retried = [len(pr.of("retry")) for pr in procs]
started_at_last = [(pr.of("retry") or pr.of("init") or [{}])[-1].get("answer") for pr in procs]
sets = refused = oneshot = runs = repeats = not_run = left = rep_not_run = rep_lost = 0
stalls = []
for pr in survivors:
    if pr.p.returncode != 0:
        failures.append("process %d ended with %s" % (pr.n, pr.p.returncode))
    for e in pr.of("error"):
        failures.append("process %d: %s" % (pr.n, e.get("text")))
    starts = {}
    for e in pr.of("script"):
        key = (e["script"], e["parameter"])
        starts[key] = starts.get(key, 0) + 1
    def holds(e):
        row = remaining.get(int(e["text"]))
        action = 'Twk_Velcast ( "%s" ; "Soak" ; %d )' % (e["kind"], e["i"])
        return row is not None and row[0] == str(pr.p.pid) and row[2] == action

    for e in pr.of("set"):
        sets += 1
        if e["code"] != 0 or not e["text"].isdigit():
            refused += 1
            if os.environ.get("SOAK_DEBUG"):
                print("process %d: set %s %d answered %r, code %d, in %d us"
                      % (pr.n, e["kind"], e["i"], e["text"], e["code"], e["micros"]))
            continue
        got = starts.get((e["kind"], str(e["i"])), 0)
        if e["kind"] == "one":
            oneshot += 1
            runs += got
            repeats += max(0, got - 1)
            not_run += got == 0
            left += holds(e)
        else:
            rep_not_run += got == 0
            rep_lost += not holds(e)
    for e in pr.of("idle"):
        stalls += e["micros"]

# The victim's rows as they were just before the kill: its repeating triggers and its status row
# must all still be there (its one-shot rows may have run and gone in between).
victim_pid = str(victim.p.pid)
victim_lost = sum(1 for pk, interval in victim_rows
                  if interval and (pk not in remaining or remaining[pk][0] != victim_pid))
survivor_rows_disabled = sum(1 for pid, enabled, _ in remaining.values() if enabled == 0 and pid != victim_pid)
victim_rows_disabled = sum(1 for pid, enabled, _ in remaining.values() if enabled == 0 and pid == victim_pid)


def per_thousand(n, of):
    return 1000.0 * n / of if of else 0.0


def percentile(values, p):
    if not values:
        return 0
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(p / 100.0 * len(ordered)))]


if any(a != 53 for a in answers):
    failures.append("initialise answered %s" % ", ".join(str(a) for a in answers))
if integrity != "ok":
    failures.append("integrity_check: " + integrity)
if not_run:
    failures.append("%d one-shot triggers never ran" % not_run)
if left:
    failures.append("%d one-shot rows left in the file" % left)
if survivor_rows_disabled:
    failures.append("%d rows left with enabled 0" % survivor_rows_disabled)
if rep_not_run:
    failures.append("%d repeating triggers never ran" % rep_not_run)
if rep_lost:
    failures.append("%d repeating rows of the surviving processes lost" % rep_lost)
if per_thousand(refused, sets) > allowed:
    failures.append("%d of %d sets refused" % (refused, sets))
if per_thousand(repeats, oneshot) > allowed:
    failures.append("%d of %d one-shot actions ran again" % (repeats, oneshot))
if victim_lost or victim_status_after != victim_status or not victim_status:
    failures.append("the killed process lost %d repeating rows; status rows %d before, %d after"
                    % (victim_lost, victim_status, victim_status_after))
p50, p99, most = percentile(stalls, 50), percentile(stalls, 99), max(stalls) if stalls else 0
if p99 > args.stall_p99_ms * 1000:
    failures.append("idle calls' p99 %.1f ms" % (p99 / 1000.0))

print("soak: %d processes started at once, %gs, idle timers %s, process %d killed with SIGKILL; %s (%s), journal %s"
      % (args.processes, args.seconds, "at 0" if args.timers == "zero" else "at their defaults", victim.n,
         data, filesystem(data), journal))
print("  initialise answers: %s" % ", ".join(str(a) for a in answers)
      + ("; switched off and on again: %s times, then answered %s" % (", ".join(map(str, retried)),
         ", ".join(map(str, started_at_last))) if args.retry_starts else ""))
print("  sets refused: %d of %d; one-shot triggers with a key: %d, runs %d, ran again %d, never ran %d, rows left %d"
      % (refused, sets, oneshot, runs, repeats, not_run, left))
print("  rows left with enabled 0: %d (the killed process's: %d); repeating triggers that never ran: %d, lost: %d"
      % (survivor_rows_disabled, victim_rows_disabled, rep_not_run, rep_lost))
print("  killed process: %d repeating rows and %d status row before the kill, %d lost, %d status row after"
      % (sum(1 for _, i in victim_rows if i), victim_status, victim_lost, victim_status_after))
print("  idle call wall time over %d calls: p50 %.2f ms, p99 %.2f ms, max %.1f ms"
      % (len(stalls), p50 / 1000.0, p99 / 1000.0, most / 1000.0))
print("  integrity_check: %s; surviving processes ended: %s"
      % (integrity, ", ".join(str(p.p.returncode) for p in survivors)))
print("soak: " + ("ok" if not failures else "FAILED: " + "; ".join(failures)))
subprocess.run(["rm", "-rf", data])
sys.exit(1 if failures else 0)
