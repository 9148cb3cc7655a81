#!/usr/bin/env python3
"""Fails on an include that goes up the layer order or round in a circle.

The subsystems of src/core form a strict order; a file may include its own subsystem or a
lower one. The gui subsystems form their own order above core: a gui file may include any core
file and its own or a lower gui subsystem. Core never includes gui. The command-line program
(src/cli) may include anything of core and never gui. Update (src/update) shares
no code with StockPilot: it includes nothing of core or gui. Among the files themselves no
include may lead back to where it started.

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
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")


def layer_of(rel):
    """('core', 'db') for core/db/x.h, None for a path outside the layered folders."""
    parts = rel.split("/")
    if len(parts) < 3 or parts[0] not in LAYERS:
        return None
    return parts[0], parts[1]


def resolve(src, including_rel, target):
    """The included file relative to src, or None when it is not one of ours."""
    local = os.path.normpath(os.path.join(os.path.dirname(including_rel), target))
    if os.path.isfile(os.path.join(src, local)):
        return local.replace(os.sep, "/")
    if os.path.isfile(os.path.join(src, target)):
        return os.path.normpath(target).replace(os.sep, "/")
    return None


def main():
    src = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                          os.path.join(os.path.dirname(__file__), "..", "src"))
    faults = []
    graph = {}
    for group in LAYERS:
        root = os.path.join(src, group)
        for folder, _, files in os.walk(root):
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                rel = os.path.relpath(os.path.join(folder, name), src).replace(os.sep, "/")
                graph.setdefault(rel, [])
                layer = layer_of(rel)
                if layer is None:
                    faults.append(f"{rel}: not inside a subsystem folder of {group}/")
                    continue
                own_group, own_sub = layer
                if own_sub not in LAYERS[own_group]:
                    faults.append(f"{rel}: subsystem {own_group}/{own_sub} has no place in the "
                                  f"layer order (scripts/check-layers.py)")
                    continue
                with open(os.path.join(src, rel), encoding="utf-8", errors="replace") as f:
                    text = f.read()
                for target in INCLUDE.findall(text):
                    included = resolve(src, rel, target)
                    if included is None:
                        continue
                    graph[rel].append(included)
                    other = layer_of(included)
                    if other is None:
                        continue
                    group2, sub2 = other
                    if own_group == "core" and group2 == "gui":
                        faults.append(f"{rel}: includes {included}: core never includes gui")
                        continue
                    if group2 != own_group:
                        continue  # gui includes core: always allowed
                    order = LAYERS[own_group]
                    if sub2 not in order:
                        continue  # reported where that file is checked
                    if order.index(sub2) > order.index(own_sub):
                        faults.append(f"{rel}: includes {included}: {own_group}/{own_sub} may "
                                      f"not include the higher {group2}/{sub2}")
    faults.extend(update_faults(src))
    faults.extend(cli_faults(src))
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
    root = os.path.join(src, "update")
    for folder, _, files in os.walk(root):
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            rel = os.path.relpath(os.path.join(folder, name), src).replace(os.sep, "/")
            with open(os.path.join(src, rel), encoding="utf-8", errors="replace") as f:
                text = f.read()
            for target in INCLUDE.findall(text):
                included = resolve(src, rel, target) or os.path.normpath(target)
                if included.split("/")[0] in LAYERS:
                    found.append(f"{rel}: includes {included}: Update shares no code with "
                                 f"StockPilot")
    return found


def cli_faults(src):
    """The command-line program's files may include core, never gui."""
    found = []
    root = os.path.join(src, "cli")
    for folder, _, files in os.walk(root):
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            rel = os.path.relpath(os.path.join(folder, name), src).replace(os.sep, "/")
            with open(os.path.join(src, rel), encoding="utf-8", errors="replace") as f:
                text = f.read()
            for target in INCLUDE.findall(text):
                included = resolve(src, rel, target) or os.path.normpath(target)
                if included.split("/")[0] == "gui":
                    found.append(f"{rel}: includes {included}: the command-line program never "
                                 f"includes gui")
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
