#!/usr/bin/env python3
"""Every toast the program raises, with the kind it must be raised as: Failed for what did not happen
(the error icon and colour), Warning for what happened short of what was asked, Done for the rest. A
toast the table does not list, or one raised as another kind, fails; so does a row no source raises.

    check_toasts.py <app folder>
    check_toasts.py --self-test
"""
import os
import re
import sys

# (file, title as written at the raising site) -> kind. A title written with fmt::format is its format
# string; one taken from a variable is the variable's name.
TABLE = {
    ("model/workbench/workspace.cpp", '"All four panes are in use"'): "Failed",
    ("model/actions/actions_connection.cpp", '"{} disconnected"'): "Done",
    ("model/actions/actions_connection.cpp", '"Connection not deleted"'): "Failed",
    ("model/actions/actions_connection.cpp", '"{} deleted"'): "Done",
    ("model/actions/actions_connection.cpp", '"Site not renamed"'): "Failed",
    ("model/actions/actions_connection.cpp", '"Connection not saved"'): "Failed",
    ("model/actions/actions_connection.cpp", '"Site renamed to {}"'): "Done",
    ("model/actions/actions_connection.cpp", '"Connection duplicated"'): "Done",
    ("model/actions/actions_device.cpp", '"No mbpoll command"'): "Failed",
    ("model/actions/actions_device.cpp", '"mbpoll command copied"'): "Done",
    ("model/actions/actions_device.cpp", "enabled"): "Done",  # "unit {} polled again" / "skipped"
    ("model/actions/actions_device.cpp", '"unit {} removed"'): "Done",
    ("model/actions/actions_device.cpp", '"Recording saved"'): "Done",
    ("model/actions/actions_device.cpp", '"Recording not started"'): "Failed",
    ("model/actions/actions_device.cpp", '"Recording {}"'): "Done",
    ("model/actions/actions_requests.cpp", '"Map not created"'): "Failed",
    ("model/actions/actions_requests.cpp", '"unit {} added, not saved"'): "Failed",
    ("model/actions/actions_requests.cpp", '"unit {} added"'): "Done",
    ("model/actions/actions_requests.cpp", '"Import CSV from a map tab"'): "Done",
    ("model/views/export_save.cpp", "saved_title"): "Done",
    ("model/views/export_save.cpp", '"Export failed"'): "Failed",
    ("model/views/bus/bus_view_step.cpp", '"Command copied"'): "Done",
    ("model/views/recordings/recordings_view.cpp", '"Could not delete every file"'): "Failed",
    ("model/views/recordings/recordings_view.cpp", '"Recording deleted"'): "Done",
    ("model/views/recordings/recordings_view.cpp", '"Could not open the folder"'): "Failed",
    ("model/views/recordings/recordings_view.cpp", '"Could not read the frame log"'): "Failed",
    ("model/views/recordings/recordings_view.cpp", '"No frame to decode"'): "Failed",
    ("model/views/map/map_csv.cpp", '"Could not import the CSV"'): "Failed",
    ("model/views/map/map_csv.cpp", '"Could not export"'): "Failed",
    ("model/views/map/map_csv.cpp", '"Map exported"'): "Done",
    ("model/views/map/map_csv.cpp", '"No CSV to import"'): "Failed",
    ("model/views/map/map_csv.cpp", '"CSV imported"'): "Done",
    ("model/views/map/map_editor.cpp", '"Could not save the map"'): "Failed",
    ("model/views/map/map_editor.cpp", '"Map saved"'): "Done",
    ("model/views/map/map_editor.cpp", '"Not saved"'): "Failed",
    ("model/views/map/map_editor.cpp", '"Map reloaded"'): "Done",
    ("model/views/map/map_editor.cpp", '"Edits reverted"'): "Done",
    ("model/views/map/map_rows.cpp", '"No free address"'): "Failed",
    ("model/views/map/map_rows.cpp", '"Register deleted"'): "Done",
    ("model/views/map/map_table.cpp", '"Not applied"'): "Failed",
    ("model/views/scan/range_probe.cpp", '"Could not save the map"'): "Failed",
    ("model/views/scan/range_probe.cpp", '"No map to add to"'): "Failed",
    ("model/views/scan/range_probe.cpp", '"Added {} registers to the map"'): "Done",
    ("model/views/traffic/traffic_view.cpp", '"Frames copied"'): "Done",
    ("model/views/connection/conn_save.cpp", '"Connection not saved"'): "Failed",
    ("model/views/connection/conn_save.cpp", '"Connecting"'): "Done",
    ("model/views/connection/conn_save.cpp", '"Connection saved"'): "Done",
    ("model/views/connection/connection_window.cpp", '"Could not open a file dialog"'): "Failed",
    ("model/views/connection/serial_port_picker.cpp", '"Serial ports rescanned"'): "Done",
    ("model/views/device/registers_step.cpp", '"{} not switched {}"'): "Failed",
    ("model/views/device/registers_step.cpp", '"{} \\xE2\\x86\\x92 {}"'): "Done",
    ("model/views/device/registers_step.cpp", '"Address copied"'): "Done",
    ("model/views/device/review_text.cpp", '"{} not written"'): "Failed",
    ("model/views/device/review_text.cpp", '"{} written, not verified"'): "Warning",
    ("model/views/device/review_text.cpp", '"{} written"'): "Done",
    ("model/views/device/review_text.cpp", '"{} written and verified"'): "Done",
    ("model/views/device/review_text.cpp", '"{} written, read back diverges"'): "Failed",
    ("model/views/device/write_review_step.cpp", "toast->title"): "Passed",  # the review's kind
    ("model/views/transfer/transfer_window.cpp", '"No file dialog on this desktop"'): "Done",
    ("model/chrome/palette.cpp", '"Logs folder not opened"'): "Failed",
    ("model/views/connection/conn_window_step.cpp", '"Copied"'): "Done",
    ("model/views/device/device_step.cpp", '"Copied as mbpoll"'): "Done",
    ("model/views/device/unit_interval.cpp", '"Interval not saved"'): "Failed",
    ("ui/application/workbench_app.cpp", '"Some saved data could not be read"'): "Failed",
}

STRING = r'"(?:[^"\\]|\\.)*"'
# A toast raised by a call: the constructor and its title.
CALL = re.compile(r'\b(show_failed_toast|failed_toast|PendingToast\s*\{|show_toast|make_toast)\s*\(?\s*'
                  r'(?:ctx\s*,\s*)?(?:\.title\s*=\s*)?(?:fmt::format\(\s*|std::string\(\s*|std::move\(\s*)?'
                  r'(' + STRING + r'|[\w.>-]+)(\s*\+)?')
# A toast filled field by field.
ASSIGN = re.compile(r'\b(?:t|toast)\.title\s*=\s*(?:fmt::format\(\s*)?(' + STRING + r'|[\w.]+)(\s*\+)?')
KIND = re.compile(r'\bkind\s*=\s*(?:app::)?ToastKind::(\w+)')
PASSED = re.compile(r'->kind\s*\}')
# Where the constructors themselves are written, and names that are parameters, not titles.
NOT_SITES = {"std::string", "ActionContext", "Kit", "kit_", "std", "title"}
SKIPPED_FILES = {"model/workbench/app_state.cpp", "model/workbench/app_state.hpp", "model/workbench/toast.hpp",
                 "model/actions/actions.cpp", "model/actions/actions.hpp", "ui/kit/toast.cpp",
                 "ui/kit/toast.hpp"}


def statement_after(text, end):
    """The rest of the statement and the ones after it up to the end of its block or a return."""
    rest = text[end:end + 300]
    cut = len(rest)
    for stop in ("}", "return"):
        at = rest.find(stop)
        if at != -1:
            cut = min(cut, at)
    return rest[:cut]


def sites(rel, text):
    out = []
    for m in CALL.finditer(text):
        ctor = m.group(1).replace(" ", "")
        title = m.group(2) + ("+" if m.group(3) else "")
        if title.rstrip("+") in NOT_SITES:
            continue
        if ctor in ("failed_toast", "show_failed_toast"):
            kind = "Failed"
        elif PASSED.search(text[m.end():m.end() + 200].split(";")[0]):
            kind = "Passed"
        else:
            k = KIND.search(statement_after(text, m.end()))
            kind = k.group(1) if k else "Done"
        out.append((text.count("\n", 0, m.start()) + 1, title, kind))
    for m in ASSIGN.finditer(text):
        title = m.group(1) + ("+" if m.group(2) else "")
        if title.rstrip("+") in NOT_SITES:
            continue
        k = KIND.search(statement_after(text, m.end()))
        out.append((text.count("\n", 0, m.start()) + 1, title, k.group(1) if k else "Done"))
    return out


def check(root):
    problems = []
    seen = set()
    for base in ("model", "ui"):
        for dirpath, _, files in os.walk(os.path.join(root, base)):
            for name in sorted(files):
                if not name.endswith((".cpp", ".hpp")):
                    continue
                path = os.path.join(dirpath, name)
                rel = os.path.relpath(path, root).replace(os.sep, "/")
                if rel in SKIPPED_FILES:
                    continue
                with open(path, encoding="utf-8") as f:
                    text = f.read()
                for line, title, kind in sites(rel, text):
                    key = (rel, title)
                    seen.add(key)
                    want = TABLE.get(key)
                    if want is None:
                        problems.append("%s:%d: toast %s is not in the table" % (rel, line, title))
                    elif want != kind:
                        problems.append("%s:%d: toast %s is raised as %s, not %s" % (rel, line, title, kind, want))
    for key in sorted(set(TABLE) - seen):
        problems.append("%s: no toast %s is raised there (remove its row)" % key)
    return problems


def self_test():
    text = '''
        out.toast = failed_toast("Not applied", why);
        out.toast = PendingToast{"Map saved", path, Glyph::Save};
        show_toast(ctx, fmt::format("{} deleted", name), "x");
        t.title = fmt::format("{} not written", n);
        t.kind = ToastKind::Failed;
        return t;
        app.toast = make_toast("Busy", "x");
        app.toast->kind = ToastKind::Failed;
        step.toast = PendingToast{std::move(r->title), std::move(r->body), r->icon, r->kind};
    '''
    got = [(title, kind) for _, title, kind in sites("x.cpp", text)]
    want = [('"Not applied"', "Failed"), ('"Map saved"', "Done"), ('"{} deleted"', "Done"), ('"Busy"', "Failed"),
            ("r->title", "Passed"), ('"{} not written"', "Failed")]
    if got != want:
        print("self-test: got %r, want %r" % (got, want))
        return 1
    return 0


if __name__ == "__main__":
    if sys.argv[1:] == ["--self-test"]:
        sys.exit(self_test())
    found = check(sys.argv[1])
    for p in found:
        print(p)
    sys.exit(1 if found else 0)
