#!/usr/bin/env python3
"""Questions about what the program shows, asked of the text dump it writes for every frame it puts on
the screen (KORVEL_APP_TEXT_DUMP). The end-to-end scripts call it through the e2e_* functions of
e2e_common.sh.

  e2e_texts.py DUMP wait    [--timeout S] [--in GEOMETRY] [--gone] [--regex] [--joined] TEXT
  e2e_texts.py DUMP check   [--in GEOMETRY] [--gone] [--regex] [--joined] TEXT
  e2e_texts.py DUMP rect    [--timeout S] [--in GEOMETRY] [--regex] TEXT     -> "x y w h"
  e2e_texts.py DUMP centre  [--timeout S] [--in GEOMETRY] [--regex] TEXT     -> "x y"
  e2e_texts.py DUMP color   [--timeout S] [--in GEOMETRY] [--regex] TEXT     -> "#RRGGBB alpha"
  e2e_texts.py DUMP item    [--timeout S] [--in GEOMETRY] LABEL              -> "x y" (its centre)
  e2e_texts.py DUMP lines   [--in GEOMETRY]                                  -> the texts, a line each
  e2e_texts.py DUMP frame                                                    -> the frame's number
  e2e_texts.py DUMP size    [--timeout S] WIDTH HEIGHT                       (waits for a frame that size)

The texts are read as lines: the runs whose vertical centres lie together, left to right, joined with a
blank where a gap lies between them; glyphs of the icon font are left out. TEXT is found in a line: a
part of it, or with --regex a Python regular expression searched in it (whose first group, if it has
one, is the part that rect, centre and color locate); with --joined, in all the lines joined into one,
for a text that wraps. GEOMETRY (WxH+X+Y, window pixels) keeps the runs (for item, the items) whose
centre lies inside it. A wait looks at each new dump until the condition holds, for at most --timeout
seconds.

--gone turns a condition around: the text is in none of the lines. It never holds on nothing: a dump
that is missing, holds no text, or holds none inside GEOMETRY fails it.

Exit status: 0 when the condition holds, 1 when it does not (the lines read last go to standard error),
2 on a usage error."""

import argparse
import json
import os
import re
import sys
import time


def parse_geometry(text):
    m = re.fullmatch(r"(\d+)x(\d+)\+(-?\d+)\+(-?\d+)", text)
    if not m:
        raise argparse.ArgumentTypeError(f"not a geometry WxH+X+Y: {text}")
    w, h, x, y = (int(g) for g in m.groups())
    return (x, y, w, h)


def load(path):
    """The latest dump, or None while there is none."""
    try:
        with open(path, "rb") as f:
            return json.loads(f.read().decode("utf-8", errors="replace"))
    except FileNotFoundError:
        return None
    except json.JSONDecodeError as e:  # the program replaces the file whole: this is a fault
        sys.exit(f"the text dump {path} is not JSON: {e}")


def inside(run, region):
    if region is None:
        return True
    x, y, w, h = region
    cx, cy = run["x"] + run["w"] / 2, run["y"] + run["h"] / 2
    return x <= cx < x + w and y <= cy < y + h


class Line:
    """Runs on one line, left to right; `text` joins them, `spans` maps each run to its part of it."""

    def __init__(self, runs):
        self.runs = sorted(runs, key=lambda r: r["x"])
        self.text = ""
        self.spans = []
        right = None
        for r in self.runs:
            if right is not None and r["x"] - right > 0.25 * r["h"]:
                self.text += " "
            start = len(self.text)
            self.text += r["text"].replace("\n", " ")
            self.spans.append((start, len(self.text), r))
            right = r["x"] + r["w"] if right is None else max(right, r["x"] + r["w"])

    def runs_of(self, start, end):
        return [r for (s, e, r) in self.spans if s < end and e > start] or self.runs[:1]


def icon(text):
    """Whether a run is a glyph of the icon font (the Unicode private use area), no word to read."""
    return all(0xE000 <= ord(c) <= 0xF8FF or c.isspace() for c in text)


def lines_of(doc, region):
    runs = [r for r in doc.get("texts", []) if inside(r, region) and not icon(r["text"])]
    runs.sort(key=lambda r: (r["y"] + r["h"] / 2, r["x"]))
    groups = []
    for r in runs:
        cy = r["y"] + r["h"] / 2
        if groups:
            first = groups[-1][0]
            fy = first["y"] + first["h"] / 2
            if abs(cy - fy) <= 0.5 * min(r["h"], first["h"]):
                groups[-1].append(r)
                continue
        groups.append([r])
    return [Line(g) for g in groups]


def joined(lines):
    """The lines as one line: a text wrapped over several reads as it would unwrapped."""
    one = Line([])
    for line in lines:
        for (start, end, r) in line.spans:
            if one.text:
                one.text += " "
            at = len(one.text)
            one.text += line.text[start:end]
            one.spans.append((at, len(one.text), r))
        one.runs += line.runs
    return [one] if one.runs else []


def find(lines, text, regex):
    """The first match: (line, start, end), or None."""
    for line in lines:
        if regex:
            m = re.search(text, line.text)
            if m:
                g = 1 if m.re.groups else 0  # a group names the part to locate
                return line, m.start(g), m.end(g)
        else:
            at = line.text.find(text)
            if at >= 0:
                return line, at, at + len(text)
    return None


def union(runs):
    x0 = min(r["x"] for r in runs)
    y0 = min(r["y"] for r in runs)
    x1 = max(r["x"] + r["w"] for r in runs)
    y1 = max(r["y"] + r["h"] for r in runs)
    return x0, y0, x1 - x0, y1 - y0


def holds(doc, args):
    """Whether the condition holds in `doc`, and what it found."""
    if doc is None:
        return False, None
    lines = lines_of(doc, args.region)
    found = find(joined(lines) if args.joined else lines, args.text, args.regex)
    if getattr(args, "gone", False):
        return bool(lines) and found is None, None
    return found is not None, found


def describe(path, doc, region):
    if doc is None:
        return f"no text dump at {path}"
    where = "" if region is None else " inside %dx%d+%d+%d" % (region[2], region[3], region[0], region[1])
    lines = lines_of(doc, region)
    if not lines:
        return f"frame {doc.get('frame')} shows no text{where}"
    return f"frame {doc.get('frame')} shows{where}:\n" + "\n".join("  " + l.text for l in lines)


def wait_for(path, args, timeout):
    deadline = time.monotonic() + timeout
    doc, stamp = None, None
    while True:
        try:
            st = os.stat(path)
            now = (st.st_mtime_ns, st.st_ino, st.st_size)
        except FileNotFoundError:
            now = None
        if now is not None and now != stamp:
            stamp = now
            doc = load(path)
            ok, found = holds(doc, args)
            if ok:
                return True, doc, found
        if time.monotonic() >= deadline:
            return False, doc, None
        time.sleep(0.05)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("dump")
    sub = p.add_subparsers(dest="command", required=True)

    def condition(name, with_timeout=True, with_gone=False):
        s = sub.add_parser(name)
        if with_timeout:
            s.add_argument("--timeout", type=float, default=30)
        s.add_argument("--in", dest="region", type=parse_geometry)
        s.add_argument("--regex", action="store_true")
        s.add_argument("--joined", action="store_true")
        if with_gone:
            s.add_argument("--gone", action="store_true")
        s.add_argument("text")
        return s

    condition("wait", with_gone=True)
    condition("check", with_timeout=False, with_gone=True)
    for name in ("rect", "centre", "color"):
        condition(name)
    s = sub.add_parser("item")
    s.add_argument("--timeout", type=float, default=30)
    s.add_argument("--in", dest="region", type=parse_geometry)
    s.add_argument("label")
    s = sub.add_parser("lines")
    s.add_argument("--in", dest="region", type=parse_geometry)
    sub.add_parser("frame")
    s = sub.add_parser("size")
    s.add_argument("--timeout", type=float, default=30)
    s.add_argument("width", type=int)
    s.add_argument("height", type=int)
    args = p.parse_args()

    if args.command == "size":
        deadline = time.monotonic() + args.timeout
        while True:
            doc = load(args.dump)
            if doc is not None and (doc["width"], doc["height"]) == (args.width, args.height):
                return 0
            if time.monotonic() >= deadline:
                seen = "no text dump" if doc is None else "frame %d is %d x %d" % (doc["frame"], doc["width"], doc["height"])
                print(f"no frame of {args.width} x {args.height}: {seen}", file=sys.stderr)
                return 1
            time.sleep(0.05)

    if args.command == "frame":
        doc = load(args.dump)
        if doc is None:
            sys.exit(f"no text dump at {args.dump}")
        print(doc["frame"])
        return 0
    if args.command == "lines":
        doc = load(args.dump)
        if doc is None:
            sys.exit(f"no text dump at {args.dump}")
        for line in lines_of(doc, args.region):
            print(line.text)
        return 0
    if args.command == "item":
        deadline = time.monotonic() + args.timeout
        while True:
            doc = load(args.dump)
            for it in (doc or {}).get("items", []):
                if it["label"] == args.label and it["w"] > 0 and it["h"] > 0 and inside(it, args.region):
                    print(round(it["x"] + it["w"] / 2), round(it["y"] + it["h"] / 2))
                    return 0
            if time.monotonic() >= deadline:
                labels = sorted({it["label"] for it in (doc or {}).get("items", []) if inside(it, args.region)})
                print(f"no item \"{args.label}\"; items: {labels}", file=sys.stderr)
                return 1
            time.sleep(0.05)

    if args.command == "check":
        doc = load(args.dump)
        ok, found = holds(doc, args)
    else:
        ok, doc, found = wait_for(args.dump, args, args.timeout)
    if not ok:
        text = "/" + args.text + "/" if args.regex else repr(args.text)
        if not getattr(args, "gone", False):
            what = f"does not show {text}"
        elif doc is None or not lines_of(doc, args.region):
            what = f"nothing to tell {text} is gone from"
        else:
            what = f"still shows {text}"
        print(f"{what}; " + describe(args.dump, doc, args.region), file=sys.stderr)
        return 1
    if args.command in ("wait", "check"):
        return 0
    line, start, end = found
    runs = line.runs_of(start, end)
    x, y, w, h = union(runs)
    if args.command == "rect":
        print(f"{x:g} {y:g} {w:g} {h:g}")
    elif args.command == "centre":
        print(round(x + w / 2), round(y + h / 2))
    else:
        r = runs[0]
        print(r["color"], r["alpha"])
    return 0


if __name__ == "__main__":
    sys.exit(main())
