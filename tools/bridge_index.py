#!/usr/bin/env python3
"""Writes, or checks, the index of the bridge's operations.

The operations are listed once, as X-macro lines in
framework/bridge/ReceiverOperations.h; the receiver interfaces and their
plain forwards are made from those lines by the preprocessor, so an editor's
"go to definition" on a call such as SetCurrentSong(song) finds no body.
The index, framework/bridge/BRIDGE_INDEX.md, names for each operation its
receiver interface, where its forward is written (made from the list, or by
hand) and each class that answers it, with that class's header, so that a
search for the operation's name leads from the call to the code that runs.

Usage: bridge_index.py [repository root]          writes the index
       bridge_index.py --check [repository root]  exits 1 if it is not current
"""
import os
import re
import sys

OPERATIONS = "framework/bridge/ReceiverOperations.h"
RECEIVERS = "framework/bridge/Receivers.h"
INDEX = "framework/bridge/BRIDGE_INDEX.md"
# The folders whose classes answer receivers; tests, benchmarks and tools
# hold only fakes and recorders.
SOURCE_FOLDERS = ("app", "framework", "core", "notation", "playback", "instruments", "files",
                  "counterpoint", "generation", "students", "activity", "hub", "panels", "ui", "platform")

LIST_START = re.compile(r"^#define (MELVANE_[A-Z_]+_OPERATIONS)\(X, C\)")
OPERATION = re.compile(r"^\s*X\(C, (PLAIN|HAND), (.+?), ([A-Za-z_][A-Za-z0-9_]*), \((.*?)\), \(")
RECEIVER = re.compile(r"^\s*X\((\w+Receiver), (\w+), (MELVANE_[A-Z_]+_OPERATIONS)\)")
CLASS_HEAD = re.compile(r"^(?:class|struct) (\w+)\b[^;{]*?:\s*([^{]*)")


def read(root, path):
    with open(os.path.join(root, path), encoding="utf-8") as f:
        return f.read()


def operation_lists(root):
    """Each list macro's operations, in order: (kind, result, name, parameters)."""
    lists, current = {}, None
    for line in read(root, OPERATIONS).splitlines():
        start = LIST_START.match(line)
        if start:
            current = lists.setdefault(start.group(1), [])
            continue
        if current is None:
            continue
        op = OPERATION.match(line)
        if op:
            current.append(op.groups())
        if not line.rstrip().endswith("\\"):
            current = None
    return lists


def receivers(root):
    """(interface, list macro) in the order Receivers.h gives them."""
    out = []
    for line in read(root, RECEIVERS).splitlines():
        m = RECEIVER.match(line)
        if m:
            out.append((m.group(1), m.group(3)))
    return out


def source_files(root, endings):
    for folder in SOURCE_FOLDERS:
        top = os.path.join(root, folder)
        for dirpath, dirnames, filenames in os.walk(top):
            dirnames.sort()
            for name in sorted(filenames):
                if name.endswith(endings):
                    yield os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, "/")


def answering_classes(root, interfaces):
    """Interface -> [(class, header, text of the class's header)] of the classes that derive from it."""
    out = {i: [] for i in interfaces}
    for path in source_files(root, (".h",)):
        text = read(root, path)
        for line in text.splitlines():
            m = CLASS_HEAD.match(line)
            if not m:
                continue
            bases = re.findall(r"\b(\w+Receiver)\b", m.group(2))
            for base in bases:
                if base in out:
                    out[base].append((m.group(1), path, text))
    return out


def hand_forwards(root, names):
    """Operation name -> the files whose hand-written code calls it on its receiver: anywhere
    through a member pointer (Receiver::Name); in the bridge's and the hub's own code also as
    receiver->Name(."""
    out = {name: [] for name in names}
    if not names:
        return out
    alternatives = "|".join(map(re.escape, names))
    anywhere = re.compile(r"\b\w+Receiver::(" + alternatives + r")\b")
    in_bridge = re.compile(r"->(" + alternatives + r")\(")
    for path in source_files(root, (".cpp", ".h")):
        if path == OPERATIONS:
            continue
        text = read(root, path)
        found = set(anywhere.findall(text))
        if path.startswith(("framework/bridge/", "hub/")):
            found |= set(in_bridge.findall(text))
        for name in sorted(found):
            out[name].append(path)
    return out


def build_index(root):
    lists = operation_lists(root)
    order = receivers(root)
    classes = answering_classes(root, [i for i, _ in order])
    hand_names = [op[2] for _, macro in order for op in lists.get(macro, []) if op[0] == "HAND"]
    hands = hand_forwards(root, hand_names)
    lines = [
        "# The bridge's operations",
        "",
        "Written by `tools/bridge_index.py` from `framework/bridge/ReceiverOperations.h`; "
        "`./test` checks that it is current (run the tool after adding an operation).",
        "",
        "Each operation is a free function of its name that the core calls. A plain one is "
        "made from its line of the list (`framework/bridge/BridgeForwards.cpp`); a hand-written "
        "one converts an answer or picks the operation, in the file named. The call reaches the "
        "installed hub's receiver of the interface named; the classes listed answer it (\"default\": "
        "the class keeps the interface's do-nothing answer).",
        "",
    ]
    for interface, macro in order:
        answering = classes[interface]
        names = ", ".join("`%s` (%s)" % (c, p) for c, p, _ in answering) or "none"
        lines += ["## " + interface, "", "Answered by: " + names + ".", "",
                  "| operation | forward | answered by |", "| --- | --- | --- |"]
        for kind, result, name, params in lists.get(macro, []):
            forward = "list" if kind == "PLAIN" else "by hand: " + (", ".join(hands.get(name)) or "(not found)")
            who = []
            for cls, _, text in answering:
                overrides = re.search(r"\b" + name + r"\([^;{]*\)[^;{]*\boverride\b", text)
                who.append(cls if overrides else cls + " (default)")
            signature = "%s %s(%s)" % (result, name, params)
            lines.append("| `%s` | %s | %s |" % (signature.replace("|", "\\|"), forward,
                                                 ", ".join(who) or "none"))
        lines.append("")
    return "\n".join(lines)


def main(argv):
    check = "--check" in argv
    args = [a for a in argv if a != "--check"]
    root = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    text = build_index(root)
    path = os.path.join(root, INDEX)
    if check:
        try:
            current = read(root, INDEX)
        except OSError:
            current = None
        if current != text:
            print("%s is not current: run tools/bridge_index.py" % INDEX)
            return 1
        return 0
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
