#!/usr/bin/env python3
"""Prints each benchmark figure as a ratio against its floor, with its goal.

Usage: report.py [--filter REGEX] RESULT.json...   (the JSON output of the benchmark programs;
       with --filter, only the figures of the benchmarks that REGEX names)
"""
import json
import re
import sys

UNITS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def load(paths):
    """(benchmark name -> {"ns": time per iteration, "counters": {...}, "error": text},
    the custom context entries of the programs' outputs)."""
    runs, context = {}, {}
    for path in paths:
        with open(path) as f:
            text = f.read()
        if not text.strip():
            continue  # a program whose benchmarks the filter left out writes nothing
        data = json.loads(text)
        context.update(data.get("context", {}))
        for b in data.get("benchmarks", []):
            name = b.get("run_name", b["name"])
            name = re.sub(r"/(iterations:\d+|manual_time|repeats:\d+)", "", name)
            if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
                continue
            entry = {"counters": {}}
            if b.get("error_occurred"):
                entry["error"] = b.get("error_message", "error")
            else:
                # Manual times are this thread's processor time already; the rest are
                # measured by processor time too (the round trips by their counters).
                key = "real_time" if "manual_time" in b["name"] else "cpu_time"
                entry["ns"] = b[key] * UNITS[b.get("time_unit", "ns")]
                for key, value in b.items():
                    if key.endswith("_ns") or key.endswith("_kib") or key.endswith("unanswered"):
                        entry["counters"][key] = value
            # A median, when there is one, stands for the repetitions.
            if b.get("run_type") == "aggregate" or name not in runs:
                runs[name] = entry
    return runs, context


class Missing(Exception):
    pass


def get(runs, name):
    if name not in runs:
        raise Missing(name + " did not run")
    entry = runs[name]
    if "error" in entry:
        raise Missing(name + ": " + entry["error"])
    return entry


def ns(runs, name):
    return get(runs, name)["ns"]


def counter(runs, name, key):
    counters = get(runs, name)["counters"]
    if key not in counters:
        raise Missing("%s has no %s" % (name, key))
    return counters[key]


def show_time(t):
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if t >= scale:
            return "%.3g %s" % (t / scale, unit)
    return "%.3g ns" % t


def figures(runs):
    """(figure, measured, floor, ratio, goal) rows, measured and floor as texts, each with the
    benchmarks that it reads: ([benchmark...], row)."""

    def ratio_row(title, measure, floor, goal, extra=""):
        try:
            m, f = measure(), floor()
            return (title, show_time(m) + extra, show_time(f), m / f, goal)
        except Missing as e:
            return (title, None, None, None, goal, str(e))

    rows = []
    rows.append((["WaitingSafeIdle_Listener", "Floor_PollAndTick"],
                 ratio_row("waiting safe idle call, listener open (floor: zero-timeout poll + tick reading)",
                           lambda: ns(runs, "WaitingSafeIdle_Listener"), lambda: ns(runs, "Floor_PollAndTick"), 1.5)))
    rows.append((["WaitingSafeIdle_NoListener", "Floor_TickReading"],
                 ratio_row("waiting safe idle call, no listener (floor: tick reading)",
                           lambda: ns(runs, "WaitingSafeIdle_NoListener"), lambda: ns(runs, "Floor_TickReading"), 5)))

    def round_trip():
        unanswered = int(counter(runs, "RoundTrip", "unanswered"))
        if unanswered:
            raise Missing("%d requests without a reply" % unanswered)
        return counter(runs, "RoundTrip", "fmhost_ns")

    rows.append((["RoundTrip"],
                 ratio_row("URL request round trip, fmhost idling (floor: minimal server), every request answered",
                           round_trip, lambda: counter(runs, "RoundTrip", "floor_ns"), 2)))
    for log in ("Off", "On"):
        name = "EventPass_Log%s/100" % log
        rows.append(([name],
                     ratio_row("event pass per due one-shot trigger, log %s (floor: its SQLite statements)"
                               % log.lower(),
                               lambda name=name: counter(runs, name, "pass_per_row_ns"),
                               lambda name=name: counter(runs, name, "floor_per_row_ns"), 1.5)))
    rows.append((["EventPass_Linear/10/1000"],
                 ratio_row("event pass per row, 1,000 due rows (floor: per row with 10 due rows)",
                           lambda: counter(runs, "EventPass_Linear/10/1000", "many_per_row_ns"),
                           lambda: counter(runs, "EventPass_Linear/10/1000", "few_per_row_ns"), 1.2)))
    memory = "fmhost resident memory growth over 10,000 URL requests and 10,000 trigger runs"
    try:
        entry = get(runs, "Memory_Fmhost")
        growth = entry["counters"]["growth_kib"]
        unanswered = int(entry["counters"].get("unanswered", 0))
        note = "" if not unanswered else " (%d requests without a reply)" % unanswered
        rows.append((["Memory_Fmhost"], (memory, "%+d KiB%s" % (growth, note), "1024 KiB", growth / 1024.0, 1)))
    except (Missing, KeyError) as e:
        rows.append((["Memory_Fmhost"], (memory, None, None, None, 1, str(e))))
    return rows


def main(args):
    pattern = None
    if args[:1] == ["--filter"]:
        pattern, args = re.compile(args[1]), args[2:]
    runs, context = load(args)
    rows = figures(runs)
    if pattern:
        named = {name for name in runs if pattern.search(name)}
        if not named:
            print("No benchmark matches the filter '%s'." % pattern.pattern)
            return 1
        rows = [row for row in rows if named.intersection(row[0])]
        if not rows:
            print("The benchmarks that the filter names (%s) make no figure." % ", ".join(sorted(named)))
            return 0
    missed = 0
    print("%-100s %14s %14s %8s %6s  %s" % ("figure", "measured", "floor", "ratio", "goal", "result"))
    for _, row in rows:
        title, measured, floor, ratio, goal = row[:5]
        if ratio is None:
            missed += 1
            print("%-100s %14s %14s %8s %6s  not measured: %s" % (title, "-", "-", "-", "<= %g" % goal, row[5]))
            continue
        met = ratio <= goal
        missed += 0 if met else 1
        print("%-100s %14s %14s %8.2f %6s  %s" % (title, measured, floor, ratio, "<= %g" % goal,
                                                 "met" if met else "MISSED"))
    print()
    if "event_pass_journal_mode" in context:
        print("Event pass figures: the plug-in's connection in journal mode %s, the floor's statements in %s." %
              (context["event_pass_journal_mode"], context.get("floor_journal_mode", "?")))
    try:
        accept, poll = ns(runs, "Info_EmptyAccept"), ns(runs, "Floor_PollAndTick")
        print("An empty non-blocking accept costs %.1f x a zero-timeout poll plus a tick reading." % (accept / poll))
    except Missing:
        pass
    try:
        serve = ns(runs, "Info_ServeOneRequest")
        print("One request served inside the plug-in (the idle call that accepts, reads, evaluates and replies): "
              "%s, of which the URL evaluation %s and the socket calls %s." %
              (show_time(serve), show_time(ns(runs, "UrlEvaluation")), show_time(ns(runs, "Floor_RequestSocketCalls"))))
    except Missing:
        pass
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
