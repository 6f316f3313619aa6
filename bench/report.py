#!/usr/bin/env python3
"""Turns the scale run's figures (bench/results/scale.tsv), the flood run's
(bench/results/flood.tsv), the list's with a screen reader (bench/results/a11y.tsv)
and the micro benchmarks' JSON (bench/results/micro_*.json) into docs/performance.md and the plot docs/performance.png (drawn with gnuplot)."""
import csv
import json
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RESULTS = os.path.join(ROOT, "bench", "results")
DOCS = os.path.join(ROOT, "docs")
PROGRAMS = {
    "desktop": "desktop search (7 s budget)",
    "tarvo-find": "tarvo-find",
    "tarvo-find-fast": "tarvo-find --fast",
    "tarvo-find-fast-1500": "tarvo-find --fast --quiet 1500",
    "tarvo-find-stream": "tarvo-find --fast --stream",
}


def load_scale():
    with open(os.path.join(RESULTS, "scale.tsv")) as f:
        return list(csv.DictReader(f, delimiter="\t"))


def pct(row):
    present = int(row["units_present"])
    return 100.0 if present == 0 else 100.0 * int(row["units_listed"]) / present


def scale_table(rows):
    out = ["| run | search | units present | units listed | listed | last new unit (ms) "
           "| total (ms) | CPU (ms) | CPU share | peak memory (KiB) | first line (ms) |",
           "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|"]
    for r in rows:
        share = 100.0 * int(r["cpu_ms"]) / max(int(r["total_ms"]), 1)
        out.append(
            f"| {r['label']} | {PROGRAMS.get(r['program'], r['program'])} | {r['units_present']} "
            f"| {r['units_listed']} | {pct(r):.1f}% | {r['last_new_ms']} | {r['total_ms']} "
            f"| {r['cpu_ms']} | {share:.1f}% | {r['peak_kb']} "
            f"| {'' if r.get('first_line_ms', 'NA') == 'NA' else r['first_line_ms']} |")
    return "\n".join(out)


# What tarvo-find said on standard error (bench/flood.sh's limit_message).
LIMIT_SAID = {"units": "unit limit reached", "address": "flooding address named",
              "replies": "reply limit reached", "no": "nothing",
              "NA": ""}


def results_table(name, missing, header, row_cells):
    """A Markdown table of one results file: `header` (its lines), then one line
    of `row_cells(row)` per row; `missing` where the file is not there yet."""
    path = os.path.join(RESULTS, name)
    if not os.path.exists(path):
        return missing
    with open(path) as f:
        rows = list(csv.DictReader(f, delimiter="\t"))
    return "\n".join(header + ["| " + " | ".join(row_cells(r)) + " |" for r in rows])


def flood_table():
    def cells(r):
        program = "tarvo-lister" if r["program"] == "desktop" else r["program"]
        return [r["label"], program, f"{int(r['datagrams']):,}", r.get("senders") or "1",
                r["flood_ms"], f"{int(r['rows']):,}", f"{r['real_listed']} of {r['real_units']}",
                r["search_ms"], f"{int(r['peak_kb']):,}",
                LIMIT_SAID.get(r["limit_message"], r["limit_message"])]

    return results_table(
        "flood.tsv", "(no flood figures yet)",
        ["| run | program | datagrams sent | senders | flood (ms) | rows listed "
         "| real units listed | search (ms) | peak memory (KiB) | tarvo-find said |",
         "|---|---|---:|---:|---:|---:|---:|---:|---:|---|"], cells)


def a11y_table():
    def cells(r):
        return [r["label"], r["reader"], f"{int(r['rows']):,}", r["listed_ms"],
                r["table_size_ms"], r["first_20_rows_ms"],
                f"{int(r['start_kb']):,} / {int(r['listed_kb']):,} / {int(r['peak_kb']):,}"]

    return results_table(
        "a11y.tsv", "(no figures of the list with a screen reader yet)",
        ["| run | reader connected | rows | listed (ms) | table size (ms) "
         "| first 20 rows' cells (ms) | memory idle / listed / peak (KiB) |",
         "|---|---|---:|---:|---:|---:|---|"], cells)


def quick_rows(rows):
    """Per N of the quick run: {program: row}."""
    by_n = {}
    for r in rows:
        if r["label"] == "quick" and int(r["units_present"]) > 0:
            by_n.setdefault(int(r["units_present"]), {})[r["program"]] = r
    return dict(sorted(by_n.items()))


def quick_summary(rows):
    by_n = quick_rows(rows)
    if not by_n:
        return "(no quick-run figures yet)", "(not measured yet)", "(not measured yet)"
    out = ["| units present | desktop search (ms) | `--fast` before: fixed 1.5 s (ms) "
           "| `--fast` now (ms) | sooner than the desktop search | `--fast` listed "
           "| `--stream`: first line (ms) | `--stream` listed |",
           "|---:|---:|---:|---:|---:|---:|---:|---:|"]
    ratios, totals, firsts, pcts, stream_totals, olds = [], [], [], [], [], []
    for n, p in by_n.items():
        d, old, fast, st = (p.get(k) for k in ("desktop", "tarvo-find-fast-1500",
                                                "tarvo-find-fast", "tarvo-find-stream"))
        if not (d and old and fast and st):
            continue
        ratio = int(d["total_ms"]) / max(int(fast["total_ms"]), 1)
        ratios.append(ratio)
        totals.append(int(fast["total_ms"]))
        olds.append(int(old["total_ms"]))
        firsts.append(int(st["first_line_ms"]))
        stream_totals.append(int(st["total_ms"]))
        pcts.append(min(pct(fast), pct(st)))
        out.append(f"| {n:,} | {d['total_ms']} | {old['total_ms']} | {fast['total_ms']} "
                   f"| {ratio:.1f} times | {pct(fast):.1f}% | {st['first_line_ms']} "
                   f"| {pct(st):.1f}% |")
    fast_target = (f"{min(totals) / 1000:.2f} to {max(totals) / 1000:.2f} s against the "
                   f"desktop search's 7 s: {min(ratios):.1f} to {max(ratios):.1f} times, "
                   f"{min(pcts):.0f}% listed at every N (before, a fixed 1.5 s of quiet: "
                   f"{min(olds) / 1000:.2f} to {max(olds) / 1000:.2f} s)")
    stream_target = (f"first line after {min(firsts)} to {max(firsts)} ms, the search "
                     f"ending after {min(stream_totals)} to {max(stream_totals)} ms")
    return "\n".join(out), fast_target, stream_target


def slow_table():
    path = os.path.join(RESULTS, "slow.tsv")
    if not os.path.exists(path):
        return "(no slow-unit figures yet)"
    with open(path) as f:
        rows = list(csv.DictReader(f, delimiter="\t"))
    out = ["| run | search | units present | units listed | slow unit listed | total (ms) |",
           "|---|---|---:|---:|---|---:|"]
    for r in rows:
        out.append(f"| {r['label']} | {PROGRAMS.get(r['program'], r['program'])} "
                   f"| {r['units_present']} | {r['units_listed']} | {r['slow_listed']} "
                   f"| {r['total_ms']} |")
    return "\n".join(out)


def micro_table():
    lines = []
    for name in sorted(os.listdir(RESULTS)):
        if not (name.startswith("micro_") and name.endswith(".json")):
            continue
        with open(os.path.join(RESULTS, name)) as f:
            data = json.load(f)
        for b in data.get("benchmarks", []):
            if b.get("run_type") == "aggregate":
                continue
            lines.append(f"| {b['name']} | {b['real_time']:.3f} {b['time_unit']} "
                         f"| {b['cpu_time']:.3f} {b['time_unit']} |")
    if not lines:
        return "(no micro benchmark results yet)"
    return "| benchmark | wall time | CPU time |\n|---|---:|---:|\n" + "\n".join(lines)


def plot(rows):
    with tempfile.TemporaryDirectory() as tmp:
        series = []
        for label in ("before", "after", "quick"):
            for program in PROGRAMS:
                # The quick run repeats the slower searches only to compare with.
                if label == "quick" and not program.startswith("tarvo-find-fast"):
                    continue
                pts = [r for r in rows if r["label"] == label and r["program"] == program
                       and int(r["units_present"]) > 0]
                if not pts:
                    continue
                path = os.path.join(tmp, f"{label}-{program}.dat")
                with open(path, "w") as f:
                    for r in pts:
                        f.write(f"{r['units_present']} {pct(r):.2f} {int(r['total_ms']) / 1000:.3f}\n")
                series.append((label, program, path))
        script = [
            "set terminal pngcairo size 1100,450 font 'DejaVu Sans,10'",
            f"set output '{os.path.join(DOCS, 'performance.png')}'",
            "set multiplot layout 1,2",
            "set logscale x", "set xrange [5:20000]", "set grid",
            "set xlabel 'units present'", "set key bottom left",
            "set ylabel 'units listed (%)'", "set yrange [0:105]",
            "set title 'Units listed / units present'",
            "plot " + ", ".join(
                f"'{p}' using 1:2 with linespoints title '{PROGRAMS[g]}, {l}'"
                for l, g, p in series),
            "set ylabel 'seconds'", "set yrange [0:11]", "set key top right",
            "set title 'Length of the search'",
            "plot " + ", ".join(
                f"'{p}' using 1:3 with linespoints title '{PROGRAMS[g]}, {l}'"
                for l, g, p in series),
            "unset multiplot",
        ]
        subprocess.run(["gnuplot"], input="\n".join(script), text=True, check=True)


def main():
    rows = load_scale()
    os.makedirs(DOCS, exist_ok=True)
    plot(rows)
    template = open(os.path.join(ROOT, "bench", "performance.md.in")).read()
    quick, fast_target, stream_target = quick_summary(rows)
    text = template.replace("@SCALE_TABLE@", scale_table(rows)).replace(
        "@QUICK_SUMMARY@", quick).replace("@FAST_TARGET@", fast_target).replace(
        "@STREAM_TARGET@", stream_target).replace(
        "@MICRO_TABLE@", micro_table()).replace("@FLOOD_TABLE@", flood_table()).replace(
        "@A11Y_TABLE@", a11y_table()).replace(
        "@SLOW_TABLE@", slow_table())
    with open(os.path.join(DOCS, "performance.md"), "w") as f:
        f.write(text)
    print("wrote docs/performance.md and docs/performance.png")


if __name__ == "__main__":
    sys.exit(main())
