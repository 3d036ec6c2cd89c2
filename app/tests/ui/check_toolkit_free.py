#!/usr/bin/env python3
"""Keeps views and chrome on the widget kit: no file under the given folders includes a header of the
toolkit or names one of its types, functions or globals. What they need of the toolkit, the kit gives.

    check_toolkit_free.py <folder>...
    check_toolkit_free.py --self-test
"""
import re
import sys

import source_check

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


# (what, text, problems wanted)
CASES = [
    ("clean", '#include "ui/kit/input.hpp"\nif (key_pressed(Key::Escape)) close();\n', 0),
    ("toolkit header", "#include <imgui.h>\n", 1),
    ("internal header", "#include <imgui_internal.h>\n", 1),
    ("a call", "ImGui::SetClipboardText(text);\n", 1),
    ("a type and a key", "const ImGuiIO& io = get(); int k = ImGuiKey_Delete;\n", 2),
    ("the global", "auto* w = GImGui->HoveredWindow;\n", 1),
    ("a comment only", "// not ImGui::GetIO(): the kit's query\n", 0),
    ("a word that is no name", "const Image image = Immediate();\n", 0),
]


def main(argv):
    return source_check.main(argv, __doc__, problems_in, CASES)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
