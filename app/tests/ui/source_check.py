"""What the source checks share: walking folders of C++ files, the self-test table and the command line.
A check gives a function `problems_in(shown_path, text) -> [problem]`."""
import os
import sys


def check(folders, problems_in, skip=()):
    problems = []
    for folder in folders:
        for dirpath, _, files in os.walk(folder):
            for name in sorted(files):
                if not name.endswith((".hpp", ".cpp")) or name in skip:
                    continue
                path = os.path.join(dirpath, name)
                with open(path, encoding="utf-8") as f:
                    problems += problems_in(os.path.relpath(path, os.path.dirname(folder)), f.read())
    return problems


def self_test(cases, problems_in):
    """`cases`: (what, text, problems wanted)."""
    failed = 0
    for what, text, want in cases:
        got = len(problems_in("case", text))
        if got != want:
            print("%s: %d problems, want %d" % (what, got, want), file=sys.stderr)
            failed += 1
    return 1 if failed else 0


def main(argv, usage, problems_in, cases, skip=()):
    if argv == ["--self-test"]:
        return self_test(cases, problems_in)
    if not argv or not all(os.path.isdir(a) for a in argv):
        print(usage.strip(), file=sys.stderr)
        return 2
    problems = check(argv, problems_in, skip)
    for p in problems:
        print(p, file=sys.stderr)
    return 1 if problems else 0
