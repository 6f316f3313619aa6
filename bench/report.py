#!/usr/bin/env python3
"""Turns the scale run's figures (bench/results/scale.tsv), the flood run's
(bench/results/flood.tsv) and the micro benchmarks' JSON (bench/results/micro_*.json)
into docs/performance.md and the plot docs/performance.png (drawn with gnuplot)."""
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
}


def load_scale():
    with open(os.path.join(RESULTS, "scale.tsv")) as f:
        return list(csv.DictReader(f, delimiter="\t"))


def pct(row):
    present = int(row["units_present"])
    return 100.0 if present == 0 else 100.0 * int(row["units_listed"]) / present


def scale_table(rows):
    out = ["| run | search | units present | units listed | listed | last new unit (ms) "
           "| total (ms) | CPU (ms) | CPU share | peak memory (KiB) |",
           "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|"]
    for r in rows:
        share = 100.0 * int(r["cpu_ms"]) / max(int(r["total_ms"]), 1)
        out.append(
            f"| {r['label']} | {PROGRAMS.get(r['program'], r['program'])} | {r['units_present']} "
            f"| {r['units_listed']} | {pct(r):.1f}% | {r['last_new_ms']} | {r['total_ms']} "
            f"| {r['cpu_ms']} | {share:.1f}% | {r['peak_kb']} |")
    return "\n".join(out)


def flood_table():
    path = os.path.join(RESULTS, "flood.tsv")
    if not os.path.exists(path):
        return "(no flood figures yet)"
    with open(path) as f:
        rows = list(csv.DictReader(f, delimiter="\t"))
    out = ["| run | program | datagrams sent | flood (ms) | rows listed | real units listed "
           "| search (ms) | peak memory (KiB) | limit message |",
           "|---|---|---:|---:|---:|---:|---:|---:|---|"]
    for r in rows:
        program = "tarvo-lister" if r["program"] == "desktop" else r["program"]
        out.append(
            f"| {r['label']} | {program} | {int(r['datagrams']):,} | {r['flood_ms']} "
            f"| {int(r['rows']):,} | {r['real_listed']} of {r['real_units']} | {r['search_ms']} "
            f"| {int(r['peak_kb']):,} | {'' if r['limit_message'] == 'NA' else r['limit_message']} |")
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
        for label in ("before", "after"):
            for program in PROGRAMS:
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
    text = template.replace("@SCALE_TABLE@", scale_table(rows)).replace(
        "@MICRO_TABLE@", micro_table()).replace("@FLOOD_TABLE@", flood_table())
    with open(os.path.join(DOCS, "performance.md"), "w") as f:
        f.write(text)
    print("wrote docs/performance.md and docs/performance.png")


if __name__ == "__main__":
    sys.exit(main())
