#!/usr/bin/env python3
"""Fails on an include that goes up the layer order or round in a circle.

The subsystems of src/core form a strict order; a file may include its own subsystem or a
lower one. The gui subsystems form their own order above core: a gui file may include any core
file and its own or a lower gui subsystem, and only gui/shell itself includes gui/shell (the
window and its wiring sit on top; a subsystem reaches the window through a small host
interface). Core never includes gui or a front end. The command-line program (src/cli) may
include core and itself, never gui or src/app; src/app (main() of StockPilot) may include core,
gui and itself, never src/cli. Update (src/update) shares no code with StockPilot: it includes
nothing of core or gui. Among the files themselves no include may lead back to where it started.

Both include forms count: "..." resolves next to the including file first, then from the
source folder; <...> resolves from the source folder only (Qt and system headers are not ours
and are skipped).

Usage: check-layers.py [SRC_FOLDER]   (default: src/ of this repository)
Exit status 0 when clean, 1 with one line per fault otherwise.
"""
import os
import re
import sys

CORE_ORDER = ["codec", "base", "db", "lists", "top", "jobs", "accounts", "source", "target",
              "sync", "tools", "shell"]
GUI_ORDER = ["lists", "jobs", "accounts", "source", "target", "sync", "tools", "shell"]
LAYERS = {"core": CORE_ORDER, "gui": GUI_ORDER}
# The folders of StockPilot whose files take part in the include graph.
CHECKED = ["core", "gui", "cli", "app"]
# What each top folder may include of the others (its own folder is always allowed for cli and
# app; core and gui follow their layer order).
MAY_INCLUDE = {
    "core": {"core"},
    "gui": {"core", "gui"},
    "cli": {"core", "cli"},
    "app": {"core", "gui", "app"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]', re.MULTILINE)
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")


def layer_of(rel):
    """('core', 'db') for core/db/x.h, None for a path outside the layered folders."""
    parts = rel.split("/")
    if len(parts) < 3 or parts[0] not in LAYERS:
        return None
    return parts[0], parts[1]


def resolve(src, including_rel, form, target):
    """The included file relative to src, or None when it is not one of ours."""
    if form == '"':
        local = os.path.normpath(os.path.join(os.path.dirname(including_rel), target))
        if os.path.isfile(os.path.join(src, local)):
            return local.replace(os.sep, "/")
    if os.path.isfile(os.path.join(src, target)):
        return os.path.normpath(target).replace(os.sep, "/")
    return None


def includes_of(src, rel):
    """(form, target) of every #include of a file."""
    with open(os.path.join(src, rel), encoding="utf-8", errors="replace") as f:
        return INCLUDE.findall(f.read())


def source_files(src, group):
    root = os.path.join(src, group)
    for folder, _, files in os.walk(root):
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.relpath(os.path.join(folder, name), src).replace(os.sep, "/")


def layer_fault(rel, included):
    """The fault of one include between two checked files, or None."""
    own_group = rel.split("/")[0]
    group2 = included.split("/")[0]
    if group2 not in MAY_INCLUDE[own_group]:
        if own_group == "core" and group2 == "gui":
            return f"{rel}: includes {included}: core never includes gui"
        if own_group == "cli" and group2 == "gui":
            return f"{rel}: includes {included}: the command-line program never includes gui"
        return f"{rel}: includes {included}: {own_group}/ may not include {group2}/"
    if own_group not in LAYERS or group2 != own_group:
        return None  # a front end includes core or gui, or gui includes core
    own_sub = layer_of(rel)[1]
    other = layer_of(included)
    if other is None:
        return None  # reported where that file is checked
    sub2 = other[1]
    order = LAYERS[own_group]
    if sub2 not in order:
        return None  # reported where that file is checked
    if own_group == "gui" and sub2 == "shell" and own_sub != "shell":
        return (f"{rel}: includes {included}: only gui/shell includes gui/shell; gui/{own_sub} "
                f"reaches the window through a host interface")
    if order.index(sub2) > order.index(own_sub):
        return (f"{rel}: includes {included}: {own_group}/{own_sub} may not include the higher "
                f"{group2}/{sub2}")
    return None


def main():
    src = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                          os.path.join(os.path.dirname(__file__), "..", "src"))
    faults = []
    graph = {}
    for group in CHECKED:
        for rel in source_files(src, group):
            graph.setdefault(rel, [])
            if group in LAYERS:
                layer = layer_of(rel)
                if layer is None:
                    faults.append(f"{rel}: not inside a subsystem folder of {group}/")
                    continue
                if layer[1] not in LAYERS[group]:
                    faults.append(f"{rel}: subsystem {group}/{layer[1]} has no place in the "
                                  f"layer order (scripts/check-layers.py)")
                    continue
            for form, target in includes_of(src, rel):
                included = resolve(src, rel, form, target)
                if included is None:
                    continue
                graph[rel].append(included)
                if included.split("/")[0] not in MAY_INCLUDE:
                    continue  # update/ and the like: their own rule
                fault = layer_fault(rel, included)
                if fault:
                    faults.append(fault)
    faults.extend(update_faults(src))
    faults.extend(cycles(graph))
    for fault in faults:
        print(fault)
    if faults:
        print(f"layer check: {len(faults)} fault(s)", file=sys.stderr)
        return 1
    return 0


def update_faults(src):
    """Update's files may include only each other (and outside headers)."""
    found = []
    for rel in source_files(src, "update"):
        for form, target in includes_of(src, rel):
            included = resolve(src, rel, form, target) or os.path.normpath(target)
            if included.split("/")[0] in CHECKED:
                found.append(f"{rel}: includes {included}: Update shares no code with "
                             f"StockPilot")
    return found


def cycles(graph):
    """One line per include circle among the files, each circle reported once."""
    found = []
    seen_circles = set()
    state = {}
    stack = []

    def visit(node):
        state[node] = "open"
        stack.append(node)
        for nxt in graph.get(node, []):
            if state.get(nxt) == "open":
                circle = stack[stack.index(nxt):]
                key = frozenset(circle)
                if key not in seen_circles:
                    seen_circles.add(key)
                    found.append("include circle: " + " -> ".join(circle + [nxt]))
            elif nxt not in state:
                visit(nxt)
        stack.pop()
        state[node] = "done"

    sys.setrecursionlimit(max(10000, sys.getrecursionlimit()))
    for node in sorted(graph):
        if node not in state:
            visit(node)
    return found


if __name__ == "__main__":
    sys.exit(main())
