#!/usr/bin/env python3
"""scripts/count-layer-includes.py [ROOT] [--list] [--ceiling FILE]: counts
the includes of a project header that cross folders, and those of them that
run up the layers.

A folder is the folder under runtime/ (the runtime root counting as init),
platform, boot, console, view (the GUI framework) or view/backends. An
include in a .cpp, .h or .def file crosses folders when the header's folder
differs from the including file's, and runs up when the header's layer is
higher. The layers, from the bottom, are those of the README's map. --list
prints each include that runs up.

With --ceiling, the count of includes that run up is checked against the
number in FILE: above it the script lists them and fails, since a new one
has come in; below it the script fails too, asking for the ceiling to be
lowered to the count, so that an include removed stays removed."""
import os
import re
import sys

LAYERS = [
    ['platform', 'codecs'], ['core'], ['memory'], ['gc'], ['text', 'tables', 'output'], ['actions'],
    ['datatypes'], ['eval', 'lexer'], ['parse', 'natives'], ['io', 'console'], ['view'], ['view/backends'],
    ['init', 'boot'],
]
LAYER_OF = {folder: n for n, folders in enumerate(LAYERS) for folder in folders}
TOPS = ('runtime', 'platform', 'boot', 'console', 'view')
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def folder_of(path):
    parts = path.split('/')
    if parts[0] == 'runtime':
        return 'init' if len(parts) == 2 else parts[1]
    if parts[0] == 'view' and len(parts) > 2 and parts[1] == 'backends':
        return 'view/backends'
    return parts[0]


def includes(root):
    """Each (including file, included header) of the project's headers."""
    for top in TOPS:
        for directory, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if not name.endswith(('.cpp', '.h', '.def')):
                    continue
                path = os.path.relpath(os.path.join(directory, name), root)
                with open(os.path.join(root, path), errors='replace') as source:
                    for line in source:
                        match = INCLUDE.match(line)
                        if match and match.group(1).split('/')[0] in TOPS:
                            yield path, match.group(1)


def upward_includes(root):
    """The count of cross-folder includes, and the list of those that run up."""
    crossing, upward = 0, []
    for path, header in includes(root):
        source, target = folder_of(path), folder_of(header)
        if source == target:
            continue
        crossing += 1
        if LAYER_OF[target] > LAYER_OF[source]:
            upward.append(f'{path} -> {header}')
    return crossing, upward


def option_value(name):
    """The argument after the option, or None when the option is absent."""
    if name not in sys.argv:
        return None
    at = sys.argv.index(name) + 1
    if at == len(sys.argv):
        sys.exit(f'{name} needs a value')
    return sys.argv[at]


def check_ceiling(upward, ceiling_file):
    """0 when the count is the ceiling; else 1, with what to do."""
    with open(ceiling_file) as source:
        ceiling = int(source.read().split()[0])
    if len(upward) > ceiling:
        print('\n'.join(upward))
        print(f'{len(upward)} includes run up the layers, more than the ceiling of {ceiling} '
              f'({ceiling_file}): include a header of the same layer or a lower one')
        return 1
    if len(upward) < ceiling:
        print(f'{len(upward)} includes run up the layers, fewer than the ceiling of {ceiling}: '
              f'lower the ceiling in {ceiling_file} to {len(upward)}')
        return 1
    return 0


def main():
    ceiling_file = option_value('--ceiling')
    arguments = [a for a in sys.argv[1:] if not a.startswith('--') and a != ceiling_file]
    root = arguments[0] if arguments else os.path.join(os.path.dirname(__file__), '..')
    crossing, upward = upward_includes(root)
    if '--list' in sys.argv:
        print('\n'.join(upward))
    print(f'{crossing} cross-folder includes, {len(upward)} of them up the layers')
    if ceiling_file:
        sys.exit(check_ceiling(upward, ceiling_file))


if __name__ == '__main__':
    main()
