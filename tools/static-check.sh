#!/bin/bash
# The static checks: every C++ source of the project formatted as .clang-format
# says, includes that point down the layers only, and the program's own code
# clang-tidy clean with the checks listed (and justified) in .clang-tidy.
# clang-tidy reads the compile commands of a finished build (default: build),
# which also holds the generated headers.
#
#   tools/static-check.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}

mapfile -t sources < <(find app firmware midi protocol run ui tests bench fuzz -name '*.cpp' -o -name '*.h' | sort)
echo "static-check: clang-format on ${#sources[@]} files"
clang-format --dry-run --Werror "${sources[@]}"

# Includes point down the layers: app -> ui -> run -> protocol -> midi, firmware.
# A lower layer that reached up would tie what it does to one user interface;
# run/ decides how an update ends for a window and a script alike, so it
# includes no GUI module.
echo "static-check: includes point down the layers"
upward=$( { grep -Hn '#include "\(run\|ui\|app\)/' -r firmware midi protocol || true
            grep -Hn '#include "\(ui\|app\)/\|#include <juce_gui_' -r run || true
            grep -Hn '#include "app/' -r ui || true
            grep -Hn '#include "protocol/' -r firmware midi || true; } )
if [ -n "$upward" ]; then
    echo "$upward"
    echo "static-check: these includes point up a layer"
    exit 1
fi

# No circle of includes among the program's classes (a header and its source
# are one class): a circle makes two classes one that nobody can test alone.
echo "static-check: no include circle"
python3 - <<'PY'
import os, re, sys
edges = {}
for room in ("app", "firmware", "midi", "protocol", "run", "ui"):
    for name in os.listdir(room):
        if name.endswith((".h", ".cpp")):
            node = room + "/" + name.rsplit(".", 1)[0]
            with open(os.path.join(room, name), encoding="utf-8") as f:
                for target in re.findall(r'^#include "([a-z]+/\w+)\.h"', f.read(), re.M):
                    if target != node:
                        edges.setdefault(node, set()).add(target)
state, path = {}, []
def visit(node):
    state[node] = "open"
    path.append(node)
    for target in sorted(edges.get(node, ())):
        if state.get(target) == "open":
            sys.exit("static-check: include circle: " + " -> ".join(path[path.index(target):] + [target]))
        if target not in state:
            visit(target)
    path.pop()
    state[node] = "done"
for node in sorted(edges):
    if node not in state:
        visit(node)
PY

[ -f "$BUILD/compile_commands.json" ] || { echo "static-check: no $BUILD/compile_commands.json: build first" >&2; exit 1; }
echo "static-check: clang-tidy on the program's code"
if ! run-clang-tidy-14 -p "$BUILD" -quiet -j "${JOBS:-2}" "^$PWD/(app|firmware|midi|protocol|run|ui)/" \
    >"$BUILD/clang-tidy.log" 2>&1; then
    grep -E 'warning:|error:' "$BUILD/clang-tidy.log" | sort -u
    echo "static-check: clang-tidy found problems (all of its output is in $BUILD/clang-tidy.log)"
    exit 1
fi
echo "static-check: clean"
