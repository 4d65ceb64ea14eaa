#!/usr/bin/env python3
"""Multi-process soak: fmhost processes on one data folder, each setting one-shot and
repeating event triggers whose actions start scripts, with the idle timers at 0; one
process is killed with SIGKILL in the middle of its passes while the others go on.
Prints the figures and exits 1 when a check fails."""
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
ap.add_argument("--fmhost", required=True)
ap.add_argument("--seconds", type=float, default=60)
ap.add_argument("--processes", type=int, default=4)
ap.add_argument("--oneshot", type=int, default=250)
ap.add_argument("--repeating", type=int, default=25)
args = ap.parse_args()

data = tempfile.mkdtemp(prefix="velcast-soak-")
env = dict(os.environ, XDG_DATA_HOME=data)
dbfile = os.path.join(data, "Tarnwick/Velcast/Velcast.sqliteDB")


def commands():
    lines = []
    for h in ("safeidle", "semisafeidle", "unsafeidle"):
        lines.append('eval twk_vc_SetIdleTimer ( 0 ; "%s" )' % h)
    for i in range(args.oneshot):
        lines.append('eval twk_vc_SetEventTrigger ( 1 ; "Twk_Velcast ( \\"one\\" ; \\"Soak\\" ; %d )" )' % i)
    for i in range(args.repeating):
        lines.append('eval twk_vc_SetEventTrigger ( 1 ; "Twk_Velcast ( \\"rep\\" ; \\"Soak\\" ; %d )" ; 1 )' % i)
    lines.append("run %g 0" % args.seconds)
    lines.append("quit")
    return "\n".join(lines) + "\n"


class Proc:
    """One fmhost. Its initialise may be refused (-2) while the others hold the file (the start-up
    is not one transaction and waits at most a millisecond for a lock); it is then switched off
    and on again, as a user would, until it answers 53."""
    def __init__(self, n):
        self.n = n
        self.events = []
        self.init_retries = 0
        self.p = subprocess.Popen([args.fmhost, "--json"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, env=env, text=True)
        self.answers = []
        self.got_answer = threading.Condition()
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()
        self.p.stdin.write("init\n"); self.p.stdin.flush()
        while self.answer() == -2 and self.init_retries < 50:
            self.init_retries += 1
            time.sleep(0.05)
            self.p.stdin.write("shutdown\ninit\n"); self.p.stdin.flush()
        self.p.stdin.write(commands())
        self.p.stdin.close()

    def answer(self):
        with self.got_answer:
            self.got_answer.wait_for(lambda: self.answers, 30)
            return self.answers.pop(0) if self.answers else None

    def read(self):
        for line in self.p.stdout:
            try:
                e = json.loads(line)
            except ValueError:
                continue
            self.events.append(e)
            if e.get("event") == "init":
                with self.got_answer:
                    self.answers.append(e.get("answer"))
                    self.got_answer.notify()


deadline = time.time() + args.seconds + 120
procs = []
for n in range(args.processes):
    procs.append(Proc(n))  # each is initialised before the next starts
victim = procs[-1]
# Kill the last process half way through its run of passes.
start = time.time()
while time.time() < deadline and not any(e.get("event") == "script" for e in victim.events):
    time.sleep(0.05)
time.sleep(args.seconds / 2)
victim.p.send_signal(signal.SIGKILL)
for pr in procs:
    try:
        pr.p.wait(max(1, deadline - time.time()))
    except subprocess.TimeoutExpired:
        pr.p.kill(); pr.p.wait()
    pr.reader.join(5)

failures = []
oneshot_total = rep_total = refused = runs = repeats = not_run = left = left_disabled = rep_not_run = 0
db = sqlite3.connect(dbfile, timeout=30)
integrity = db.execute("PRAGMA integrity_check").fetchone()[0]
remaining = {r[0]: r[1] for r in db.execute("SELECT PK, enabled FROM triggers")}
for pr in procs[:-1]:
    if pr.p.returncode != 0:
        failures.append("process %d ended with %s" % (pr.n, pr.p.returncode))
    results = [e for e in pr.events if e.get("event") == "result"][3:]
    if pr.init_retries >= 50:
        failures.append("process %d never initialised" % pr.n)
    if os.environ.get("SOAK_DEBUG"):
        print("process %d: %d results, %d starts, first events %s, last events %s" % (pr.n, len(results),
              sum(1 for e in pr.events if e.get("event") == "script"), pr.events[:2], pr.events[-3:]))
    starts = {}
    for e in pr.events:
        if e.get("event") == "script":
            k = (e["script"], str(e.get("parameter")))
            starts[k] = starts.get(k, 0) + 1
    for idx, r in enumerate(results[:args.oneshot + args.repeating]):
        kind, i = ("one", idx) if idx < args.oneshot else ("rep", idx - args.oneshot)
        if r.get("code") != 0 or not str(r.get("text", "")).isdigit():
            refused += 1
            continue
        key = int(r["text"])
        got = starts.get((kind, str(i)), 0)
        if kind == "one":
            oneshot_total += 1
            runs += got
            repeats += max(0, got - 1)
            if got == 0:
                not_run += 1
            if key in remaining:
                left += 1
                left_disabled += remaining[key] == 0
        else:
            rep_total += 1
            if got == 0:
                rep_not_run += 1
if integrity != "ok":
    failures.append("integrity_check: " + integrity)
if not_run:
    failures.append("%d one-shot triggers never ran" % not_run)
# A one-shot row whose delete (or log insert) met a lock past the busy handler stays with
# enabled 0 and is never selected again, as the pass is built to do; its action has run.
# A row still enabled is one that never ran.
if left - left_disabled:
    failures.append("%d one-shot rows still enabled in the file" % (left - left_disabled))
if rep_not_run:
    failures.append("%d repeating triggers never ran" % rep_not_run)
print("soak: %d processes, %gs, process %d killed with SIGKILL" % (args.processes, args.seconds, victim.n))
print("  one-shot triggers with a key in the survivors: %d, runs %d, repeats %d, never ran %d, rows left %d"
      " (%d of them with enabled 0)" % (oneshot_total, runs, repeats, not_run, left, left_disabled))
print("  repeating triggers with a key: %d, never ran %d" % (rep_total, rep_not_run))
print("  sets refused (-1) under contention: %d; initialise refused (-2) and retried: %s"
      % (refused, ", ".join(str(p.init_retries) for p in procs)))
print("  integrity_check: %s; surviving processes ended: %s"
      % (integrity, ", ".join(str(p.p.returncode) for p in procs[:-1])))
print("soak: " + ("ok" if not failures else "FAILED: " + "; ".join(failures)))
subprocess.run(["rm", "-rf", data])
sys.exit(1 if failures else 0)
