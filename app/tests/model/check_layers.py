#!/usr/bin/env python3
"""Keeps the application model's folders in layers: a file includes headers of its own folder and of
the folders below it, never of a folder above, and nothing of the interface: what the model shares with
the interface is the vocabulary below both (app/vocab). A folder that is not in the list fails until it
is given its place.

    check_layers.py <app/model folder>
"""
import os
import re
import sys

# Bottom to top.
LAYERS = ["saved", "desktop", "texts", "workbench", "actions", "chrome", "views", "fixture"]
INCLUDE = re.compile(r'^\s*#\s*include\s*"((model|ui|vocab)/[^"]+)"')
# The interface's namespace, named in code (comments aside).
UI_NAME = re.compile(r'^[^/]*\bui::')


def main(root):
    problems = []
    for entry in sorted(os.listdir(root)):
        path = os.path.join(root, entry)
        if os.path.isdir(path) and entry not in LAYERS:
            problems.append("model/%s: a folder without a layer (add it to LAYERS)" % entry)
        elif os.path.isfile(path):
            problems.append("model/%s: a file outside the layer folders" % entry)
    for folder in LAYERS:
        base = os.path.join(root, folder)
        for dirpath, _, files in os.walk(base):
            for name in sorted(files):
                if not name.endswith((".hpp", ".cpp")):
                    continue
                path = os.path.join(dirpath, name)
                shown = "model/" + os.path.relpath(path, root)
                with open(path, encoding="utf-8") as f:
                    for number, line in enumerate(f, 1):
                        if UI_NAME.match(line):
                            problems.append("%s:%d names the interface's namespace" % (shown, number))
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        target = m.group(1)
                        if m.group(2) == "ui":
                            problems.append("%s:%d includes %s: the interface is above the model"
                                            % (shown, number, target))
                            continue
                        if m.group(2) == "vocab":
                            continue
                        layer = target.split("/")[1]
                        if layer not in LAYERS:
                            problems.append("%s:%d includes %s: no such layer" % (shown, number, target))
                        elif LAYERS.index(layer) > LAYERS.index(folder):
                            problems.append("%s:%d includes %s: %s lies above %s"
                                            % (shown, number, target, layer, folder))
    # The vocabulary stands on the standard library alone.
    vocab = os.path.join(os.path.dirname(os.path.abspath(root)), "vocab")
    for name in sorted(os.listdir(vocab)) if os.path.isdir(vocab) else []:
        with open(os.path.join(vocab, name), encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                if re.match(r'^\s*#\s*include\s*"', line):
                    problems.append("vocab/%s:%d includes a header of the program" % (name, number))
    for p in problems:
        print(p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) != 2 or not os.path.isdir(sys.argv[1]):
        print(__doc__.strip(), file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1]))
