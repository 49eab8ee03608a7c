"""The escapeways report read back by a real browser.

Runs `quorvane escapeways --report` on a small mine whose places take every
status (ok, one, none, over), checks that the page refers to nothing outside
itself, then loads it in headless Chromium and reads the rows back from the
DOM the page's script leaves: the statuses and costs against the CSV written
with it, worst first, and the order after its headers are clicked (the page
clicks the header each `?sort=KEY` names, through the same listener a
user's click reaches).

Usage: python3 escapeways_report_browser.py QUORVANE
Exits 77 (skipped) when no Chromium is installed (scripts/deps.sh chromium).
"""
import csv
import html.parser
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

# A corridor flowing west with two refuges at its end, an isolated cell, and
# a ring flowing east with two refuges on its sides.
CELLS = {(x, 0): 180 for x in range(5)}
CELLS[(6, 0)] = 0
CELLS.update({(x, y): 0 for x in range(5) for y in range(2, 5) if x in (0, 4) or y in (2, 4)})
# A name that would be markup if it were not escaped.
HOSTILE = "Face <b>A</b> & 'B'"
# Two places of status one and two over, each pair listed cheaper first, so
# that worst first means an order of their own.
PLACES = [((2, 0), "C2"), ((3, 0), HOSTILE), ((6, 0), "Island"), ((2, 2), "Ring"), ((1, 0), ""), ((3, 2), "R2")]
REFUGES = [((0, 0), "West"), ((1, 0), "Second"), ((0, 3), "Ring west"), ((4, 3), "Ring east")]
RANK = {"none": 0, "over": 1, "one": 2, "ok": 3}
KEYS = ["place", "x", "y", "refuge1", "cost1", "refuge2", "cost2", "status"]


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def check(condition, message):
    if not condition:
        fail(message)


class Rows(html.parser.HTMLParser):
    """The rows of the table #places: each <tr>'s attributes and its cells'
    (data-value, text); and the summary's counts."""

    def __init__(self):
        super().__init__()
        self.rows, self.counts = [], {}
        self.in_places = False
        self.cell = None
        self.count = None

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "table":
            self.in_places = attrs.get("id") == "places"
        elif tag == "tr" and self.in_places and "data-status" in attrs:
            self.rows.append({"attrs": attrs, "cells": []})
        elif tag == "td" and self.in_places and self.rows:
            self.cell = [attrs.get("data-value"), ""]
        elif tag == "td" and "data-count" in attrs:
            self.count = attrs["data-count"]
            self.counts[self.count] = ""

    def handle_data(self, data):
        if self.cell is not None:
            self.cell[1] += data
        elif self.count is not None:
            self.counts[self.count] += data

    def handle_endtag(self, tag):
        if tag == "td" and self.cell is not None:
            self.rows[-1]["cells"].append(tuple(self.cell))
            self.cell = None
        elif tag == "td":
            self.count = None
        elif tag == "table":
            self.in_places = False


def write_inputs(folder):
    with open(os.path.join(folder, "g.csv"), "w") as f:
        f.write("x,y,t\n" + "".join(f"{x},{y},{t}\n" for (x, y), t in sorted(CELLS.items())))
    for name, points in (("places.csv", PLACES), ("refuges.csv", REFUGES)):
        with open(os.path.join(folder, name), "w") as f:
            f.write("x,y,name\n" + "".join(f"{x},{y},{n}\n" for (x, y), n in points))


def run(quorvane, folder, *args):
    return subprocess.run([quorvane, "escapeways", "g.csv", "--from", "places.csv", "--to", "refuges.csv", *args],
                          cwd=folder, capture_output=True, text=True, timeout=120)


def check_self_contained(page):
    for attribute, value in re.findall(r"""\b(src|href|action|srcset)\s*=\s*["']?([^"'\s>]*)""", page, re.I):
        check(value.startswith("#") or value.startswith("data:"), f"the page refers outside itself: {attribute}={value}")
    for value in re.findall(r"url\(\s*['\"]?([^'\")]*)", page, re.I):
        check(value.startswith("#") or value.startswith("data:"), f"the page's style refers outside itself: {value}")
    check("@import" not in page and "<link" not in page.lower(), "the page imports a style")


def dump_dom(chromium, folder, url):
    profile = tempfile.mkdtemp(dir=folder)
    done = subprocess.run([chromium, "--headless", "--no-sandbox", "--disable-gpu", "--user-data-dir=" + profile,
                           "--virtual-time-budget=5000", "--dump-dom", url],
                          capture_output=True, text=True, timeout=120)
    check(done.returncode == 0 and "</html>" in done.stdout, f"chromium failed on {url}: {done.stderr[-2000:]}")
    parser = Rows()
    parser.feed(done.stdout)
    check(len(parser.rows) == len(PLACES), f"{len(parser.rows)} rows in the DOM of {url}")
    return parser


def number(text):
    return math.inf if text == "" else float(text)


def column(rows, key):
    return [row["cells"][KEYS.index(key)] for row in rows]


def check_rows_against_table(parser, table):
    for row in parser.rows:
        k = int(row["attrs"]["data-place"])
        want = table[k]
        values = [value for value, _ in row["cells"]]
        check(row["attrs"]["data-status"] == want["status"] == row["cells"][7][1], f"place {k}'s status")
        for key in ("x", "y", "refuge1", "cost1", "refuge2", "cost2"):
            check(values[KEYS.index(key)] == want[key], f"place {k}'s {key}: {values[KEYS.index(key)]} != {want[key]}")
        name = PLACES[k][1] or f"place {k}"
        check(row["cells"][0][1] == name, f"place {k} shown as {row['cells'][0][1]!r}")
        for index_key in ("refuge1", "refuge2"):
            shown = row["cells"][KEYS.index(index_key)][1]
            check(want[index_key] == "" or shown == REFUGES[int(want[index_key])][1], f"place {k}'s {index_key} name")
    def dearest(row):
        costs = [number(v) for v in (row["cells"][4][0], row["cells"][6][0]) if v != ""]
        return max(costs) if costs else math.inf

    ranks = [(RANK[r["attrs"]["data-status"]], -dearest(r)) for r in parser.rows]
    check(ranks == sorted(ranks), f"rows not worst first: {[r['attrs']['data-status'] for r in parser.rows]}")


def check_sorting(chromium, folder, report, table):
    url = "file://" + report
    ascending = [number(v) for v, _ in column(dump_dom(chromium, folder, url + "?sort=cost1").rows, "cost1")]
    check(ascending == sorted(ascending), f"?sort=cost1 left cost1 {ascending}")
    check(ascending != [number(row["cost1"]) for row in table], "the fixture cannot tell a sort from the file's order")
    descending = [number(v) for v, _ in
                  column(dump_dom(chromium, folder, url + "?sort=cost1&sort=cost1").rows, "cost1")]
    check(descending == sorted(descending, reverse=True), f"clicking cost1 twice left {descending}")
    names = [text for _, text in column(dump_dom(chromium, folder, url + "?sort=place").rows, "place")]
    check(names == sorted(names), f"?sort=place left {names}")
    statuses = [text for _, text in column(dump_dom(chromium, folder, url + "?sort=status&sort=status").rows, "status")]
    check(statuses == sorted(statuses, key=lambda s: -RANK[s]), f"status sorted best first: {statuses}")


def main():
    quorvane = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as folder:
        write_inputs(folder)
        refused = run(quorvane, folder, "-o", "lines.geojson", "--report", "r.html")
        check(refused.returncode == 2 and len(refused.stderr.strip().splitlines()) == 1
              and "--report" in refused.stderr, f"--report with lines: {refused.returncode} {refused.stderr!r}")
        check(not os.path.exists(os.path.join(folder, "r.html")), "a refused report was written")
        # The limit between the ring place's two costs makes it "over".
        done = run(quorvane, folder, "--limit", "3", "-o", "pairs.csv", "--report", "r.html")
        check(done.returncode == 0, f"escapeways --report: {done.stderr}")
        with open(os.path.join(folder, "pairs.csv")) as f:
            table = list(csv.DictReader(f))
        check(sorted(row["status"] for row in table) == ["none", "ok", "one", "one", "over", "over"], f"statuses {table}")
        report = os.path.join(folder, "r.html")
        with open(report) as f:
            page = f.read()
        check_self_contained(page)
        check("<b>A</b>" not in page and "Face &lt;b&gt;A&lt;/b&gt; &amp; &#39;B&#39;" in page, "the name not escaped")
        if 'id="no-picture"' in page:
            check("needs the map component" in page and "<svg" not in page, "the picture's missing line")
        else:
            check(page.count("<svg") == 1 and "<?xml" not in page, "the picture not inline as one SVG")
        chromium = shutil.which("chromium") or shutil.which("chromium-browser")
        if chromium is None:
            print("SKIP: no chromium installed (scripts/deps.sh chromium): the page was not read by a browser")
            sys.exit(77)
        parser = dump_dom(chromium, folder, "file://" + report)
        check(parser.counts == {"places": "6", "ok": "1", "one": "2", "none": "1", "over": "2"},
              f"summary {parser.counts}")
        check_rows_against_table(parser, table)
        check_sorting(chromium, folder, report, table)
    print("ok")


if __name__ == "__main__":
    main()
