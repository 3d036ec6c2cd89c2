#!/usr/bin/env python3
"""The end-to-end scripts' questions to the text dump (e2e_texts.py) against dumps written here: lines
made of runs, regions, where a text lies and in which colour, labelled items, and absences that never
hold on nothing."""

import contextlib
import io
import json
import os
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_texts  # noqa: E402


def run(x, y, w, h, text, color="#DFE1E5", alpha=255):
    return {"text": text, "x": x, "y": y, "w": w, "h": h, "color": color, "alpha": alpha}


# A status line of two runs side by side, a table row of three cells, a wrapped notice, an icon.
FRAME = {
    "frame": 7, "width": 1280, "height": 800,
    "texts": [
        run(10, 10, 40, 16, "Read"),
        run(50, 10, 20, 16, " HR"),
        run(10, 100, 30, 16, "3"),
        run(60, 101, 60, 14, "setpoint"),
        run(200, 100, 40, 16, "5.5 °C", "#E5675F", 200),
        run(10, 200, 300, 16, "Unit 2 does not answer; backing"),
        run(10, 218, 200, 16, "off 8 s, next try in 5 s."),
        run(40, 100, 14, 14, "\ue0b2"),
    ],
    "items": [
        {"label": "Pause", "x": 1000, "y": 90, "w": 60, "h": 28, "enabled": True},
        {"label": "ramp", "x": 1000, "y": 440, "w": 100, "h": 24, "enabled": True},
        {"label": "ramp", "x": 1000, "y": 300, "w": 120, "h": 24, "enabled": True},
    ],
}


class TextsTool(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.dump = os.path.join(self.dir.name, "texts.json")

    def tearDown(self):
        self.dir.cleanup()

    def write(self, doc):
        with open(self.dump + ".part", "w", encoding="utf-8") as f:
            json.dump(doc, f)
        os.replace(self.dump + ".part", self.dump)

    def ask(self, *args):
        """What the tool answers, as a script calling it sees it: exit status, output and errors."""
        out, err = io.StringIO(), io.StringIO()
        argv = sys.argv
        sys.argv = ["e2e_texts.py", self.dump, *args]
        try:
            with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
                code = e2e_texts.main()
        except SystemExit as e:
            code = e.code if isinstance(e.code, int) else 1
        finally:
            sys.argv = argv
        return code, out.getvalue().strip(), err.getvalue()

    def test_lines_join_runs_side_by_side_and_leave_icons_out(self):
        self.write(FRAME)
        self.assertEqual(self.ask("lines")[1].splitlines(), [
            "Read HR",
            "3 setpoint 5.5 °C",
            "Unit 2 does not answer; backing",
            "off 8 s, next try in 5 s.",
        ])
        self.assertEqual(self.ask("lines", "--in", "200x30+0+95")[1], "3 setpoint")

    def test_presence_regex_and_a_wrapped_text(self):
        self.write(FRAME)
        cases = [
            (["check", "Read HR"], 0),
            (["check", "--regex", r"^3 setpoint [0-9]+\.[0-9] °C$"], 0),
            (["check", "--in", "200x30+0+95", "5.5"], 1),
            (["check", "backing off"], 1),
            (["check", "--joined", "backing off 8 s"], 0),
            (["check", "--gone", "setpoint"], 1),
            (["check", "--gone", "--in", "200x30+0+95", "5.5"], 0),
        ]
        for args, status in cases:
            with self.subTest(args=args):
                self.assertEqual(self.ask(*args)[0], status)

    def test_an_absence_never_holds_on_nothing(self):
        # No dump, a frame without text, a region without text.
        self.assertEqual(self.ask("check", "--gone", "setpoint")[0], 1)
        self.assertEqual(self.ask("wait", "--timeout", "0.3", "--gone", "setpoint")[0], 1)
        self.write(dict(FRAME, texts=[]))
        code, _, err = self.ask("check", "--gone", "setpoint")
        self.assertEqual(code, 1)
        self.assertIn("nothing to tell 'setpoint' is gone from", err)
        self.write(FRAME)
        self.assertEqual(self.ask("check", "--gone", "--in", "100x100+600+600", "setpoint")[0], 1)

    def test_where_and_in_which_colour(self):
        self.write(FRAME)
        self.assertEqual(self.ask("rect", "setpoint")[1], "60 101 60 14")
        self.assertEqual(self.ask("centre", "Read HR")[1], "40 18")
        # A group locates its part of a longer match.
        self.assertEqual(self.ask("centre", "--regex", r"setpoint ([0-9.]+ °C)")[1], "220 108")
        self.assertEqual(self.ask("color", "5.5")[1], "#E5675F 200")
        self.assertEqual(self.ask("item", "Pause")[1], "1030 104")
        self.assertEqual(self.ask("item", "--timeout", "0.2", "Resume")[0], 1)
        # Two items of one label: a region tells which (a grid cell reading "ramp" and a list's entry).
        self.assertEqual(self.ask("item", "ramp")[1], "1050 452")
        self.assertEqual(self.ask("item", "--in", "200x100+980+280", "ramp")[1], "1060 312")
        self.assertEqual(self.ask("item", "--timeout", "0.2", "--in", "200x100+0+280", "ramp")[0], 1)
        self.assertEqual(self.ask("frame")[1], "7")
        self.assertEqual(self.ask("size", "1280", "800")[0], 0)
        self.assertEqual(self.ask("size", "--timeout", "0.2", "900", "600")[0], 1)

    def test_a_wait_sees_the_frame_that_comes(self):
        self.write(dict(FRAME, texts=[run(10, 10, 40, 16, "Connecting")]))
        later = threading.Timer(0.3, self.write, [dict(FRAME, frame=8, texts=[run(10, 10, 40, 16, "Connected")])])
        later.start()
        self.assertEqual(self.ask("wait", "--timeout", "60", "Connected")[0], 0)
        later.join()
        started = time.monotonic()
        self.assertEqual(self.ask("wait", "--timeout", "0.5", "Disconnected")[0], 1)
        self.assertLess(time.monotonic() - started, 20)


if __name__ == "__main__":
    unittest.main()
