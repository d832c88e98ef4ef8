#!/usr/bin/env python3
"""Checks that src/ keeps the layering ARCHITECTURE.md describes.

    check_layers.py REPO

Each module is a folder src/LAYER/MODULE (the application object is src/app,
the top). A module may include only modules of its own layer or a lower one,
the modules may not include each other in a circle, and ARCHITECTURE.md has a
line for every module and for no module that is gone.
"""

import pathlib
import re
import sys

LAYERS = ["foundation", "system", "storage", "services", "desktop", "app"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/', re.M)
NOTE_LINE = re.compile(r"^- `([a-z_]+)` — ", re.M)


def modules(src):
    found = {"app": ("app", src / "app")}
    for layer in LAYERS[:-1]:
        if not (src / layer).is_dir():
            continue
        for folder in sorted((src / layer).iterdir()):
            if (folder / "CMakeLists.txt").exists():
                found[folder.name] = (layer, folder)
    return found


def includes(folder):
    used = set()
    for path in folder.rglob("*"):
        if path.suffix in (".h", ".cpp", ".c"):
            used.update(INCLUDE.findall(path.read_text(encoding="utf-8")))
    return used


def cycle(graph):
    """One circle of includes as a list of modules, or None."""
    state = {}

    def visit(node, trail):
        state[node] = "open"
        for nxt in sorted(graph[node]):
            if state.get(nxt) == "open":
                return trail[trail.index(nxt):] + [nxt]
            if nxt not in state:
                found = visit(nxt, trail + [nxt])
                if found:
                    return found
        state[node] = "done"
        return None

    for node in sorted(graph):
        if node not in state:
            found = visit(node, [node])
            if found:
                return found
    return None


def problems(repo):
    src = repo / "src"
    mods = modules(src)
    graph = {}
    faults = []
    for name, (layer, folder) in mods.items():
        graph[name] = {m for m in includes(folder) if m in mods and m != name}
        for used in sorted(graph[name]):
            if LAYERS.index(mods[used][0]) > LAYERS.index(layer):
                faults.append(f"{name} ({layer}) includes {used}, which sits higher ({mods[used][0]})")
    circle = cycle(graph)
    if circle:
        faults.append("modules include each other in a circle: " + " → ".join(circle))
    noted = set(NOTE_LINE.findall((repo / "ARCHITECTURE.md").read_text(encoding="utf-8")))
    for name in sorted(set(mods) - noted):
        faults.append(f"ARCHITECTURE.md has no line for the module {name}")
    for name in sorted(noted - set(mods)):
        faults.append(f"ARCHITECTURE.md describes {name}, which is not a module in src/")
    return faults


def main():
    faults = problems(pathlib.Path(sys.argv[1]))
    for fault in faults:
        print(fault)
    if not faults:
        print("layers: every module includes only its own layer or lower ones")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
