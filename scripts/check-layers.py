#!/usr/bin/env python3
"""Fails on an #include that reaches up the layers HACKING.md draws.

Each source file of the demo, its platforms and its programs sits in one
layer; it may include files of its own layer and of the layers below, never
of one above. Tests may include anything. Prints one line per include
against the layers and exits 1, or exits 0 in silence.

Usage: scripts/check-layers.py [ROOT]
"""
import pathlib
import re
import sys

# Lowest first: (name, test of a path relative to the root).
LAYERS = [
    ("the platform contract", lambda p: p in {
        "src/platform/platform.h", "src/platform/key_queue.h", "src/platform/dac_colour.h",
        "src/platform/geometry.h"}),
    ("the graphics library", lambda p: p.startswith("src/graphics/")),
    ("the shared state and the frame protocol",
     lambda p: re.match(r"src/main/(vars|frame|random)\.", p) is not None),
    ("the particles", lambda p: p.startswith("src/particles/")),
    ("the scenes", lambda p: p.startswith("src/scenes/")),
    ("the sequence", lambda p: p.startswith("src/main/")),
    ("the files and pictures programs share", lambda p: p.startswith("tools/common/")),
    ("the platforms", lambda p: p.startswith("src/platform/")),
    ("the programs", lambda p: p.startswith(("apps/", "web/", "tools/"))),
]

# Where a quoted include is looked for, after the including file's folder.
SEARCH = ["src", "tools/common", "tools/capture", "web"]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def layer_of(path):
    for rank, (name, test) in enumerate(LAYERS):
        if test(path):
            return rank, name
    return None


def resolve(root, source, name):
    for base in [source.parent] + [root / d for d in SEARCH]:
        candidate = (base / name).resolve()
        if candidate.is_file() and root in candidate.parents:
            return candidate.relative_to(root).as_posix()
    return None  # a generated file or a system header: not ours to place


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else
                        pathlib.Path(__file__).resolve().parent.parent).resolve()
    faults = []
    for source in sorted(root.glob("**/*")):
        rel = source.relative_to(root).as_posix()
        if source.suffix not in {".h", ".cpp"} or rel.startswith(("build", "tests/")):
            continue
        if "node_modules" in source.parts:
            continue
        own = layer_of(rel)
        if own is None:
            continue
        for number, line in enumerate(source.read_text(errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = resolve(root, source, match.group(1))
            theirs = layer_of(target) if target else None
            if theirs and theirs[0] > own[0]:
                faults.append(f"{rel}:{number}: includes {target}, of {theirs[1]}, "
                              f"a layer above {own[1]}")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
