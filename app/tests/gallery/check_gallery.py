#!/usr/bin/env python3
"""Runs the widget kit's gallery under Xvfb and checks its screenshots: every page it lists has a dark and a
light PNG of the page's size, neither is a single colour, and the two themes differ. The PNGs stay in the
output folder for a person to look at.

    check_gallery.py <xvfb-run> <korvel-gallery> <output folder>
"""
import os
import shutil
import subprocess
import sys
import tempfile

SCREEN = "-screen 0 1440x900x24 -nolisten tcp -noreset"
RUN_SECONDS = 90
PAGE_SECONDS = 6


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def run(cmd, timeout=RUN_SECONDS):
    try:
        return subprocess.run(cmd, capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        fail("no end after %d s: %s" % (timeout, " ".join(cmd)))


def under_xvfb(xvfb_run, cmd, timeout=RUN_SECONDS):
    return run([xvfb_run, "-a", "-s", SCREEN] + cmd, timeout)


def image_facts(path):
    """(width, height, number of colours) of an image file, from ImageMagick."""
    r = run(["identify", "-format", "%w %h %k", path])
    if r.returncode != 0:
        fail("%s is not a readable image: %s" % (path, r.stderr))
    width, height, colours = r.stdout.split()
    return int(width), int(height), int(colours)


def differing_pixels(a, b):
    r = run(["compare", "-metric", "AE", a, b, "null:"])
    if r.returncode not in (0, 1):
        fail("cannot compare %s with %s: %s" % (a, b, r.stderr))
    return float(r.stderr.split()[0])


def main():
    if len(sys.argv) != 4:
        fail("usage: check_gallery.py <xvfb-run> <korvel-gallery> <output folder>")
    xvfb_run, gallery, out = sys.argv[1:]
    for tool in ("identify", "compare"):
        if shutil.which(tool) is None:
            fail("%s not found (Debian package imagemagick)" % tool)

    listed = run([gallery, "--list"])
    if listed.returncode != 0:
        fail("--list failed: " + listed.stderr)
    pages = []
    for line in listed.stdout.splitlines():
        name, width, height = line.split()
        pages.append((name, int(width), int(height)))
    if not pages:
        fail("the gallery lists no pages")
    if len({p[0] for p in pages}) != len(pages):
        fail("two pages share a name: " + listed.stdout)

    with tempfile.TemporaryDirectory() as tmp:
        # Bad arguments are refused before any window opens.
        r = run([gallery, "--out", tmp, "--page", "no-such-page"])
        if r.returncode == 0 or "no page named" not in r.stderr:
            fail("an unknown page was not refused: %d %s" % (r.returncode, r.stderr))
        blocker = os.path.join(tmp, "a-file")
        open(blocker, "w").close()
        r = run([gallery, "--out", blocker])
        if r.returncode == 0 or "cannot make the output folder" not in r.stderr:
            fail("an output folder that is a file was not refused: %d %s" % (r.returncode, r.stderr))
        # A screenshot that cannot be written ends the run with an error.
        first = pages[0][0]
        os.mkdir(os.path.join(tmp, first + "-dark.png"))
        r = under_xvfb(xvfb_run, [gallery, "--out", tmp, "--page", first])
        if r.returncode == 0 or "cannot write" not in r.stderr:
            fail("a failed write was not reported: %d %s" % (r.returncode, r.stderr))

    os.makedirs(out, exist_ok=True)
    expected = [(name, theme, w, h) for name, w, h in pages for theme in ("dark", "light")]
    for name, theme, _, _ in expected:
        path = os.path.join(out, "%s-%s.png" % (name, theme))
        if os.path.exists(path):
            os.remove(path)

    # The whole run grows with the pages, and a loaded machine draws each one slower.
    r = under_xvfb(xvfb_run, [gallery, "--out", out], max(RUN_SECONDS, PAGE_SECONDS * len(pages)))
    if r.returncode != 0:
        fail("the gallery failed (%d):\n%s%s" % (r.returncode, r.stdout, r.stderr))

    for name, theme, w, h in expected:
        path = os.path.join(out, "%s-%s.png" % (name, theme))
        if not os.path.isfile(path):
            fail("missing " + path)
        width, height, colours = image_facts(path)
        if (width, height) != (w, h):
            fail("%s is %dx%d, the page is %dx%d" % (path, width, height, w, h))
        if colours < 2:
            fail("%s is a single colour" % path)
    for name, _, _ in pages:
        dark, light = (os.path.join(out, "%s-%s.png" % (name, t)) for t in ("dark", "light"))
        if differing_pixels(dark, light) == 0:
            fail("the dark and light screenshots of %s are the same" % name)
    print("%d pages, %d screenshots in %s" % (len(pages), len(expected), out))


if __name__ == "__main__":
    main()
