#!/usr/bin/env python3
"""Keeps views and chrome on the widget kit: no file under the given folders includes a header of the
toolkit or names one of its types, functions or globals. What they need of the toolkit, the kit gives.

    check_toolkit_free.py <folder>...
    check_toolkit_free.py --self-test
"""
import os
import re
import sys

# An include of the toolkit's headers or its back-ends.
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"](imgui[^>"]*|backends/imgui[^>"]*)[>"]')
# The toolkit's names: ImGui::, ImGuiIO, ImDrawList, ImVec2, ImFont, ImGuiKey_…, GImGui.
NAME = re.compile(r'\bG?Im[A-Z]\w*')


def problems_in(shown, text):
    found = []
    for number, line in enumerate(text.splitlines(), 1):
        code = line.split("//", 1)[0]
        m = INCLUDE.match(code)
        if m:
            found.append("%s:%d includes %s" % (shown, number, m.group(1)))
            continue
        for name in NAME.findall(code):
            found.append("%s:%d names %s" % (shown, number, name))
    return found


def check(folders):
    problems = []
    for folder in folders:
        for dirpath, _, files in os.walk(folder):
            for name in sorted(files):
                if not name.endswith((".hpp", ".cpp")):
                    continue
                path = os.path.join(dirpath, name)
                with open(path, encoding="utf-8") as f:
                    problems += problems_in(os.path.relpath(path, os.path.dirname(folder)), f.read())
    return problems


def self_test():
    cases = [
        ("clean", '#include "ui/kit/input.hpp"\nif (key_pressed(Key::Escape)) close();\n', 0),
        ("toolkit header", "#include <imgui.h>\n", 1),
        ("internal header", "#include <imgui_internal.h>\n", 1),
        ("a call", "ImGui::SetClipboardText(text);\n", 1),
        ("a type and a key", "const ImGuiIO& io = get(); int k = ImGuiKey_Delete;\n", 2),
        ("the global", "auto* w = GImGui->HoveredWindow;\n", 1),
        ("a comment only", "// not ImGui::GetIO(): the kit's query\n", 0),
        ("a word that is no name", "const Image image = Immediate();\n", 0),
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
