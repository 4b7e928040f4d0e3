#!/usr/bin/env python3
"""Checks the include graph of the program's packages against its layers.

A package is a folder under src/ ("core", "adapter/github", "cmd/kov"). A
file includes another package through a quoted include that names a file
under src/ ("config/config.hpp"). The rules:

  * every package has a layer in LAYERS below;
  * a package includes packages of its own layer or of lower layers only;
  * the packages never include each other in a cycle (not even peers of
    one layer).

A violation that is known and being removed is listed in EXCEPTIONS with the
reason; an exception that no longer occurs is reported (without failing) so
that it can be deleted.

Usage: check_layers.py [SRC_DIR]   (default: src/ beside this script's folder)
Exit status 0 when the graph keeps the rules, 1 otherwise.
"""
import os
import re
import sys

# The layers, lowest first. "name/*" stands for every package below name/.
# docs/ARCHITECTURE.md explains them.
LAYERS = [
    ("core", ["core"]),
    # Vocabulary and services every layer may use; no outside world.
    ("base", ["models", "service", "platform", "errors", "logger", "lazylib", "url", "yaml", "process",
              "cache", "progress", "prompt", "cmdtree", "version"]),
    # The outside world behind seams, and small building blocks on top of it.
    ("system", ["hostname", "tools", "http", "util", "gitcred", "interactive", "paramprompt"]),
    # Platform access: REST adapters and the platforms' own tools. They are
    # handed hosts, URLs and tokens; they read no configuration.
    ("adapters", ["adapter/rest", "adapter/*", "adapter", "cliwrapper"]),
    # The configuration file and the program's directories.
    ("configuration", ["config"]),
    # Credentials kept by others (gh, glab, tea, variables) and by our own
    # encrypted file and keyring.
    ("credentials", ["nativeauth", "secureauth"]),
    # The account store.
    ("accounts", ["authstore"]),
    # Which platform serves a host.
    ("routing", ["routing"]),
    # Working out the repository, logging in, git's credential machinery.
    ("workflows", ["detect", "authflow", "credhelper"]),
    # Printing records, and the global flag values (output format, colour).
    ("presentation", ["output", "flags"]),
    # One command's application object and the operations the command line
    # and the terminal UI share.
    ("application", ["app", "executor"]),
    # The commands' options records and run functions, under both front ends.
    ("commands", ["commands"]),
    ("tui", ["tui"]),
    ("cli", ["cli"]),
    ("entry", ["cmd/*"]),
]

# (from package, to package): why it is still there.
EXCEPTIONS = {
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def layer_of(package):
    """The index of package's layer, or None."""
    best = None
    for index, (_, patterns) in enumerate(LAYERS):
        for pattern in patterns:
            if pattern == package:
                return index
            if pattern.endswith("/*") and package.startswith(pattern[:-1]):
                best = index
    return best


def scan(src):
    """{(from, to): [(file, line, included)]} for every include between packages."""
    edges = {}
    packages = set()
    for folder, _, names in os.walk(src):
        for name in sorted(names):
            if not name.endswith((".cpp", ".hpp", ".h")):
                continue
            path = os.path.join(folder, name)
            package = os.path.relpath(folder, src).replace(os.sep, "/")
            packages.add(package)
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, text in enumerate(f, 1):
                    m = INCLUDE.match(text)
                    if not m or not os.path.isfile(os.path.join(src, m.group(1))):
                        continue
                    target = os.path.dirname(m.group(1))
                    if target and target != package:
                        rel = os.path.relpath(path, os.path.dirname(src))
                        edges.setdefault((package, target), []).append((rel, number, m.group(1)))
    return packages, edges


def cycles(packages, edges):
    """The strongly connected components with more than one package (Tarjan)."""
    graph = {p: sorted({b for (a, b) in edges if a == p}) for p in packages}
    index, low, stack, on_stack, found = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in graph.get(v, []):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            component = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                component.append(w)
                if w == v:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    sys.setrecursionlimit(10000)
    for p in sorted(graph):
        if p not in index:
            visit(p)
    return found


def check(src):
    """(problems, notes): lines to print; the graph keeps the rules when problems is empty."""
    packages, edges = scan(src)
    problems, notes = [], []
    for package in sorted(packages):
        if layer_of(package) is None:
            problems.append(f"package {package} has no layer: add it to LAYERS in {os.path.basename(__file__)}")
    excused = set()
    for (a, b), sites in sorted(edges.items()):
        la, lb = layer_of(a), layer_of(b)
        if la is None or lb is None or lb <= la:
            continue
        if (a, b) in EXCEPTIONS:
            excused.add((a, b))
            continue
        for rel, number, included in sites:
            problems.append(f"{rel}:{number}: {a} (layer {LAYERS[la][0]}) includes {included} "
                            f"of the higher layer {LAYERS[lb][0]}")
    for component in cycles(packages, {e for e in edges if e not in EXCEPTIONS}):
        members = set(component)
        lines = [f"{rel}:{number}: {a} -> {b}" for (a, b), sites in sorted(edges.items())
                 if a in members and b in members for rel, number, _ in sites[:1]]
        problems.append("package cycle " + " <-> ".join(component) + ":\n    " + "\n    ".join(lines))
    for (a, b), reason in sorted(EXCEPTIONS.items()):
        if (a, b) not in excused:
            notes.append(f"note: the known exception {a} -> {b} no longer occurs; delete it from EXCEPTIONS")
    return problems, notes


def main(argv):
    src = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
    src = os.path.normpath(src)
    if not os.path.isdir(src):
        print(f"check_layers: no such directory: {src}", file=sys.stderr)
        return 2
    problems, notes = check(src)
    for line in notes:
        print(line)
    for line in problems:
        print(line)
    if problems:
        print(f"check_layers: {len(problems)} problem(s) in the include graph of {src}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
