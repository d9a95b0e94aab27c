#!/usr/bin/env python3
"""Checks the shape of the source tree, so that it cannot drift unnoticed.

1. Includes between the program's folders point one way: an area uses only the folders
   below it, and nothing outside app/ includes a header of app/.
2. The widget-free libraries link no Qt Widgets, directly or through what they link
   (read from the link closure CMake wrote at configure time).
3. The simulator shares no code with the client.

Usage: check_layout.py <source dir> <link closure file>
"""
import pathlib
import re
import sys

# What each folder may include besides itself. app/ sits on top and may use everything.
ALLOWED = {
    "uikit": set(),
    "storage": set(),
    "service": {"storage"},
    "shell": {"uikit", "storage"},
    "mailboxes": {"uikit", "storage", "service"},
    "browse": {"uikit", "storage", "service"},
    "folders": {"uikit", "storage", "service", "browse"},
    "forward": {"uikit", "storage", "service", "browse", "folders"},
}
PROGRAM_FOLDERS = set(ALLOWED) | {"app"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"/]+)/[^"]+"', re.MULTILINE)


def include_faults(root):
    faults = []
    for path in sorted(root.rglob("*")):
        if path.suffix not in (".h", ".cpp") or "build" in path.relative_to(root).parts[:1]:
            continue
        rel = path.relative_to(root)
        top = rel.parts[0]
        text = path.read_text(encoding="utf-8", errors="replace")
        for line_no, match in line_matches(text):
            target = match
            if top == "tools" and len(rel.parts) > 1 and rel.parts[1] == "edelivery-sim":
                if target in PROGRAM_FOLDERS:
                    faults.append(f"{rel}:{line_no}: the simulator includes {target}/; it must "
                                  "read the wire formats on its own")
                continue
            if top not in ALLOWED:
                continue  # app/, tests/ and tools/ may use any folder
            if target == "app":
                faults.append(f"{rel}:{line_no}: includes a header of app/; areas sit below the "
                              "main window: move the shared piece into uikit/ or the area")
            elif target in PROGRAM_FOLDERS and target != top and target not in ALLOWED[top]:
                faults.append(f"{rel}:{line_no}: {top}/ includes {target}/, which is not below "
                              f"it (allowed: {', '.join(sorted(ALLOWED[top])) or 'nothing'})")
    return faults


def line_matches(text):
    for i, line in enumerate(text.splitlines(), 1):
        m = INCLUDE.match(line)
        if m:
            yield i, m.group(1)


def link_faults(closure_file):
    faults = []
    lines = pathlib.Path(closure_file).read_text(encoding="utf-8").splitlines()
    if not lines:
        return [f"{closure_file}: empty; CMake wrote no widget-free library"]
    for line in lines:
        target, _, libs = line.partition(":")
        linked = [l for l in libs.split(";") if l]
        for lib in linked:
            if lib in ("Qt6::Widgets", "Qt::Widgets") or lib.endswith("Widgets"):
                faults.append(f"{target} is widget-free but links {lib} "
                              f"(through: {' '.join(linked)})")
                break
    return faults


def main():
    root = pathlib.Path(sys.argv[1]).resolve()
    faults = include_faults(root) + link_faults(sys.argv[2])
    for f in faults:
        print(f)
    if faults:
        print(f"{len(faults)} layout fault(s); see the Layout section of README.md (the areas, what each may use, and the names map)")
        return 1
    print("layout OK")
    return 0


if __name__ == "__main__":
    sys.exit(main())
