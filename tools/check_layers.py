#!/usr/bin/env python3
"""Keeps the music core's folders in their one-way order.

Bottom to top: platform/; framework/; core/; the middle tier (notation/,
playback/, instruments/, files/, counterpoint/, generation/, students/);
activity/; hub/. A file may include its own tier and those below it; inside
the middle tier one folder may use another, but no folders may use each other
in a ring (A uses B and B uses A, or longer). Interface code (app/, panels/,
ui/, and the ui/, panels/ and markers/ subfolders of any other folder) stands
above all of these and may include anything, but nothing else includes it.
Tests, benchmarks, fuzz targets and tools are not checked.

Prints every include that breaks the order, one a line, and exits 1 if there
is any. Usage: check_layers.py [repository root]
"""
import os
import re
import sys

TIERS = {
    "platform": 0,
    "framework": 1,
    "core": 2,
    "notation": 3, "playback": 3, "instruments": 3, "files": 3,
    "counterpoint": 3, "generation": 3, "students": 3,
    "activity": 4,
    "hub": 5,
}
INTERFACE_TOP = {"app", "panels", "ui"}
INTERFACE_SUB = {"ui", "panels", "markers"}
SOURCE_ENDINGS = (".h", ".hpp", ".cpp", ".cc", ".inc", ".def")
INCLUDE = re.compile(rb'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', re.MULTILINE)


def is_interface(path):
    parts = path.split("/")
    if parts[0] in INTERFACE_TOP:
        return True
    return any(p in INTERFACE_SUB for p in parts[1:-1])


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(os.path.dirname(__file__), ".."))
    problems = []
    # (from folder, to folder) -> includes, for the rings inside the middle tier
    edges = {}
    for top in sorted(TIERS):
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, top)):
            dirnames.sort()
            for name in sorted(filenames):
                if not name.endswith(SOURCE_ENDINGS):
                    continue
                full = os.path.join(dirpath, name)
                rel = os.path.relpath(full, root).replace(os.sep, "/")
                if is_interface(rel):
                    continue
                with open(full, "rb") as f:
                    text = f.read()
                for match in INCLUDE.finditer(text):
                    target = match.group(1).decode("utf-8", "replace")
                    folder = target.split("/", 1)[0]
                    if "/" not in target:
                        continue
                    line = text.count(b"\n", 0, match.start()) + 1
                    where = f"{rel}:{line}: includes {target}"
                    if folder in INTERFACE_TOP or (folder in TIERS and is_interface(target)):
                        problems.append(f"{where} (interface code)")
                        continue
                    if folder not in TIERS:
                        continue
                    if TIERS[folder] > TIERS[top]:
                        problems.append(f"{where} ({folder}/ stands above {top}/)")
                    elif folder != top and TIERS[folder] == TIERS[top]:
                        edges.setdefault((top, folder), []).append(where)

    # Rings among the folders of one tier: every include on a ring is listed.
    graph = {}
    for (a, b) in edges:
        graph.setdefault(a, set()).add(b)

    def path(start, goal):
        """The shortest walk of folders from start to goal, or None."""
        before, todo = {start: None}, [start]
        for node in todo:
            if node == goal:
                walk = []
                while node is not None:
                    walk.append(node)
                    node = before[node]
                return walk[::-1]
            for following in sorted(graph.get(node, ())):
                if following not in before:
                    before[following] = node
                    todo.append(following)
        return None

    for (a, b), wheres in sorted(edges.items()):
        back = path(b, a)
        if back is None:
            continue
        if len(back) == 2:
            why = f"{a}/ and {b}/ use each other"
        else:
            why = "a ring: " + " -> ".join(f"{folder}/" for folder in [a] + back)
        for where in wheres:
            problems.append(f"{where} ({why})")

    for problem in problems:
        print(problem)
    if problems:
        print(f"check_layers: {len(problems)} include(s) break the order of the music core's folders "
              "(see the design notes in README.md)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
