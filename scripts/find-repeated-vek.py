#!/usr/bin/env python3
"""scripts/find-repeated-vek.py [ROOT] [--min N]: lists the runs of lines that
the library's .vek modules repeat, within a module or across modules, so that
near-copies are found before a merge. It reports places; it fails nothing.

The modules are the files that boot/library/modules.txt names. Lines are
compared with their indentation and comments left out; blank lines and lines
of brackets alone are skipped, so that a run is N lines that say something
(4 by default). Each repeated run is printed once, as long as it goes, with
every place that holds it and its first line; the last line gives the count."""
import os
import re
import sys
from collections import defaultdict

MODULE_LIST = 'boot/library/modules.txt'
BRACKETS_ONLY = re.compile(r'^[\[\]()\s]*$')


def module_paths(root):
    paths = []
    with open(os.path.join(root, MODULE_LIST)) as modules:
        for line in modules:
            line = line.strip()
            if line and not line.startswith('#'):
                paths.append(line.split()[-1])
    return paths


def without_comment(line):
    """The line up to a ; that is outside a string (enough for the library's
    own lines: a ; inside braces or quotes is kept)."""
    quoted, depth = False, 0
    for n, char in enumerate(line):
        if char == '"' and depth == 0:
            quoted = not quoted
        elif not quoted and char == '{':
            depth += 1
        elif not quoted and char == '}' and depth > 0:
            depth -= 1
        elif char == ';' and not quoted and depth == 0:
            return line[:n]
    return line


def meaningful_lines(root, path):
    """(line number, text) of each line that says something."""
    kept = []
    with open(os.path.join(root, path), encoding='utf-8') as source:
        for number, line in enumerate(source, 1):
            text = ' '.join(without_comment(line).split())
            if not BRACKETS_ONLY.match(text):
                kept.append((number, text))
    return kept


def windows(files, size):
    """Each run of SIZE lines, keyed by its text: the places that hold it."""
    places = defaultdict(list)
    for path, lines in files.items():
        for start in range(len(lines) - size + 1):
            key = tuple(text for _, text in lines[start:start + size])
            places[key].append((path, start))
    return places


def key_at(files, size, place):
    path, start = place
    lines = files[path]
    if start < 0 or start + size > len(lines):
        return None
    return tuple(text for _, text in lines[start:start + size])


def shifted(files, size, places, step, counts):
    """The key that every place holds STEP lines on, when they all hold the
    same one and nothing else does; else None."""
    keys = {key_at(files, size, (path, start + step)) for path, start in places}
    if len(keys) != 1:
        return None
    key = keys.pop()
    return key if key is not None and counts.get(key) == len(places) else None


def repeated_runs(files, size):
    places = windows(files, size)
    counts = {key: len(where) for key, where in places.items() if len(where) > 1}
    runs = []
    for key, where in places.items():
        if key not in counts or shifted(files, size, where, -1, counts):
            continue
        length = size
        while shifted(files, size, where, length - size + 1, counts):
            length += 1
        runs.append((length, where, key[0]))
    return sorted(runs, key=lambda run: (run[1][0][0], run[1][0][1]))


def main(argv):
    size = 4
    if '--min' in argv:
        at = argv.index('--min')
        size = int(argv[at + 1])
        del argv[at:at + 2]
    root = argv[1] if len(argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    files = {path: meaningful_lines(root, path) for path in module_paths(root)}
    runs = repeated_runs(files, size)
    for length, where, first in runs:
        spots = ', '.join(f'{path}:{files[path][start][0]}' for path, start in where)
        print(f'{length} lines at {spots}: {first}')
    print(f'{len(runs)} repeated runs of {size} or more lines')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
