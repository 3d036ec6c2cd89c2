#!/usr/bin/env python3
"""Keeps the views' decisions in their model steps: no draw file under the given folders queues an engine
command, an application action or a toast itself. A step returns them in its outcome and the draw file
hands that on with `hand_on` (ui/views/hand_on.hpp, the one place that writes them).

    check_hand_on.py <folder>...
    check_hand_on.py --self-test
"""
import os
import re
import sys

# A context's outgoing queues, named through any variable of the frame's contexts.
QUEUE = re.compile(r'\b\w+\s*(?:\.|->)\s*(engine_queue|actions|toast)\b')
ALLOWED = {"hand_on.hpp"}


def problems_in(shown, text):
    found = []
    for number, line in enumerate(text.splitlines(), 1):
        code = line.split("//", 1)[0]
        for m in QUEUE.finditer(code):
            found.append("%s:%d writes %s itself: return it in the step's outcome and hand that on"
                         % (shown, number, m.group(1)))
    return found


def check(folders):
    problems = []
    for folder in folders:
        for dirpath, _, files in os.walk(folder):
            for name in sorted(files):
                if not name.endswith((".hpp", ".cpp")) or name in ALLOWED:
                    continue
                path = os.path.join(dirpath, name)
                with open(path, encoding="utf-8") as f:
                    problems += problems_in(os.path.relpath(path, os.path.dirname(folder)), f.read())
    return problems


def self_test():
    cases = [
        ("hand on", "hand_on(ctx, app::step(state, in));\n", 0),
        ("a command", "ctx.engine_queue.push_back(engine::cmd::Connect{id});\n", 1),
        ("an action", "ctx.actions.emplace_back(action::OpenTab{t});\n", 1),
        ("a toast", "if (t) ctx.toast = std::move(t);\n", 1),
        ("the toast passed on", "poll(ctx.kit, ports, path, ctx.toast);\n", 1),
        ("through a pointer", "c->actions.push_back(a);\n", 1),
        ("a comment only", "// the toast goes into ctx.toast through hand_on\n", 0),
        ("the outcome's own fields", "out.actions.push_back(a); out.toast = t;\n", 2),
    ]
    failed = 0
    for what, text, want in cases:
        got = len(problems_in("case", text))
        if got != want:
            print("%s: %d problems, want %d" % (what, got, want), file=sys.stderr)
            failed += 1
    return 1 if failed else 0


def main(argv):
    if argv == ["--self-test"]:
        return self_test()
    if not argv or not all(os.path.isdir(a) for a in argv):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    problems = check(argv)
    for p in problems:
        print(p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
