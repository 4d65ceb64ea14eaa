#!/usr/bin/env python3
"""Start probe: N fmhost processes sent the initialise message at the same instant, round after
round, each round on its own data folder on disk: on a new file, on a file already stamped, or
on a stamped file that another fmhost is writing to the whole time. Prints how many starts were
refused and whether each round left the schema whole and stamped once (no start dropped the
tables, and with them the status rows, that another had made); exits 1 when one was off.

Usage: starts.py --fmhost build/host/fmhost [--processes 8] [--rounds 20] [--file new|stamped|written]"""
import argparse
import os
import sqlite3
import subprocess
import sys
import tempfile
import threading

ap = argparse.ArgumentParser()
ap.add_argument("--fmhost", required=True)
ap.add_argument("--processes", type=int, default=8)
ap.add_argument("--rounds", type=int, default=20)
ap.add_argument("--file", choices=("new", "stamped", "written"), default="new")
ap.add_argument("--folder", help="where the data folders are made (default: beside fmhost, on disk)")
args = ap.parse_args()

SCHEMA = [
    ("triggers", "CREATE TABLE triggers ( PK INTEGER PRIMARY KEY, toPID numeric, conditionFormula TEXT, "
                 "actionFormula TEXT,  interval NUMERIC , enabled NUMERIC, lastRun TEXT, startRunningOn TEXT, "
                 "stopRunningOn TEXT )"),
    ("log", "CREATE TABLE log ( PK INTEGER PRIMARY KEY, triggerID NUMERIC, timestamp TEXT, message TEXT )"),
    ("status", "CREATE TABLE status ( PK INTEGER PRIMARY KEY, PID NUMERIC, info TEXT )"),
]


def fmhost(data, *arguments):
    return subprocess.Popen([args.fmhost] + list(arguments), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True, env=dict(os.environ, XDG_DATA_HOME=data))


def answer(p):
    """The answer of the next initialise that `p` prints."""
    for line in p.stdout:
        if line.startswith("init: "):
            return int(line.split()[1])
    return None


def one_round(folder):
    data = tempfile.mkdtemp(prefix="velcast-starts-", dir=folder)
    dbfile = os.path.join(data, "Tarnwick/Velcast/Velcast.sqliteDB")
    writer = None
    if args.file != "new":
        subprocess.run([args.fmhost, "-c", "init"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       env=dict(os.environ, XDG_DATA_HOME=data), check=True)
    if args.file == "written":
        # Sets a repeating trigger and makes a pass over its rows, again and again, until killed.
        commands = os.path.join(data, "writer.txt")
        with open(commands, "w") as f:
            f.write("init\neval twk_vc_SetIdleTimer ( 0 ; \"safeidle\" )\n")
            f.write("eval twk_vc_SetEventTrigger ( 1 ; 1 ; 1 )\nidle 0 1\n" * 100000)
        writer = fmhost(data, commands)
        if answer(writer) != 53:
            sys.exit("starts: the writer did not start")
        threading.Thread(target=writer.stdout.read, daemon=True).start()
    procs = [fmhost(data) for _ in range(args.processes)]
    for p in procs:  # each has loaded the bundle and waits on its input
        p.stdin.write("eval 1\n")
        p.stdin.flush()
        p.stdout.readline()
    for p in procs:
        p.stdin.write("init\n")
    for p in procs:
        p.stdin.flush()
    answers = [answer(p) for p in procs]
    # While they all run: the status rows of the processes that started, and the writer's.
    db = sqlite3.connect(dbfile, timeout=30)
    try:
        schema = list(db.execute("SELECT name, sql FROM sqlite_master ORDER BY rowid"))
        stamp = db.execute("PRAGMA user_version").fetchone()[0]
        status = db.execute("SELECT count(*) FROM status").fetchone()[0] if ("status",) in [(n,) for n, _ in schema] \
            else None
        journal = db.execute("PRAGMA journal_mode").fetchone()[0]
    finally:
        db.close()
    for p in procs:
        p.stdin.write("quit\n")
        p.stdin.close()
        p.wait()
    if writer:
        writer.kill()
        writer.wait()
    subprocess.run(["rm", "-rf", data])
    expected_status = answers.count(53) + (1 if writer else 0)
    return answers, schema == SCHEMA and stamp == 14001, status == expected_status, journal


folder = args.folder or os.path.dirname(os.path.abspath(args.fmhost))
refused = all_refused = broken = lost = 0
journals = set()
for _ in range(args.rounds):
    answers, whole, kept, journal = one_round(folder)
    journals.add(journal)
    refused += sum(1 for a in answers if a != 53)
    all_refused += all(a != 53 for a in answers)
    broken += not whole
    lost += not kept
print("starts: %d processes at once on a %s file, %d rounds (journal %s): %d of %d starts refused, "
      "%d rounds with every start refused, %d rounds leaving the schema not whole or not stamped, "
      "%d rounds losing status rows to another start's rebuild"
      % (args.processes, {"new": "new", "stamped": "stamped", "written": "stamped, written"}[args.file],
         args.rounds, "/".join(sorted(journals)), refused, args.processes * args.rounds, all_refused, broken, lost))
sys.exit(1 if refused or broken or lost else 0)
