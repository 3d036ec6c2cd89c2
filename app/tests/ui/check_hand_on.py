#!/usr/bin/env python3
"""Keeps the views' decisions in their model steps: no draw file under the given folders queues an engine
command, an application action or a toast itself. A step returns them in its outcome and the draw file
hands that on with `hand_on` (ui/views/hand_on.hpp, the one place that writes them).

    check_hand_on.py <folder>...
    check_hand_on.py --self-test
"""
import re
import sys

import source_check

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


# (what, text, problems wanted)
CASES = [
    ("hand on", "hand_on(ctx, app::step(state, in));\n", 0),
    ("a command", "ctx.engine_queue.push_back(engine::cmd::Connect{id});\n", 1),
    ("an action", "ctx.actions.emplace_back(action::OpenTab{t});\n", 1),
    ("a toast", "if (t) ctx.toast = std::move(t);\n", 1),
    ("the toast passed on", "poll(ctx.kit, ports, path, ctx.toast);\n", 1),
    ("through a pointer", "c->actions.push_back(a);\n", 1),
    ("a comment only", "// the toast goes into ctx.toast through hand_on\n", 0),
    ("the outcome's own fields", "out.actions.push_back(a); out.toast = t;\n", 2),
]


def main(argv):
    return source_check.main(argv, __doc__, problems_in, CASES, skip=ALLOWED)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
