#!/usr/bin/env python3
"""Fails when a file under src/ includes one of ours that its row in layers.txt does not allow,
a Qt header from a no-qt row, or an X11 or xcb header from outside platform/.
Usage: check_layers.py <src dir> <layers.txt>"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
QT_HEADER = re.compile(r'^(Q[A-Z]\w*|Qt\w*|QCoro\w*)(/|$)')
# The display server's own headers: only the platform layer talks to X.
X_HEADER = re.compile(r'^(X11|xcb)/')


def read_table(path):
    rows, no_qt, sealed = {}, set(), set()
    with open(path, encoding='utf-8') as table:
        for number, line in enumerate(table, 1):
            line = line.split('#', 1)[0].strip()
            if not line:
                continue
            key, sep, rest = line.partition(':')
            if not sep:
                sys.exit(f'{path}:{number}: expected "<row>: <allowed…>"')
            key = key.strip()
            if key == 'no-qt':
                no_qt.update(rest.split())
            elif key == 'sealed':
                sealed.update(rest.split())
            elif key in rows:
                sys.exit(f'{path}:{number}: row "{key}" appears twice')
            else:
                rows[key] = rest.split()
    for name in no_qt | sealed:
        if name not in rows:
            sys.exit(f'{path}: "{name}" is no row')
    return rows, no_qt, sealed


def row_of(path, rows):
    """The longest row that is `path`, a folder above it, or its name without the extension."""
    best = None
    for key in rows:
        if path == key or path.startswith(key + '/') or os.path.splitext(path)[0] == key:
            if best is None or len(key) > len(best):
                best = key
    return best


def allowed(source_row, include, target_row, rows, sealed):
    """An entry allows every include under it; a sealed row only where it is named."""
    if target_row == source_row:
        return True
    for entry in rows[source_row]:
        if include == entry or include.startswith(entry + '/') or os.path.splitext(include)[0] == entry:
            if target_row in sealed and target_row != entry:
                continue
            return True
    return False


def main():
    src, table_path = sys.argv[1], sys.argv[2]
    rows, no_qt, sealed = read_table(table_path)
    problems = []
    for folder, _, names in sorted(os.walk(src)):
        for name in sorted(names):
            if not name.endswith(('.h', '.hpp', '.cpp', '.c')):
                continue
            path = os.path.relpath(os.path.join(folder, name), src).replace(os.sep, '/')
            source_row = row_of(path, rows)
            if source_row is None:
                problems.append(f'src/{path}: its folder has no row in layers.txt')
                continue
            with open(os.path.join(folder, name), encoding='utf-8', errors='replace') as file:
                text = file.read()
            for match in INCLUDE.finditer(text):
                line = text.count('\n', 0, match.start()) + 1
                quote, include = match.groups()
                if quote == '<':
                    if source_row in no_qt and QT_HEADER.match(include):
                        problems.append(f'src/{path}:{line}: includes <{include}>, but {source_row} includes no Qt')
                    elif X_HEADER.match(include) and not path.startswith('platform/'):
                        problems.append(f'src/{path}:{line}: includes <{include}>, but only platform/ includes '
                                        f'X11 or xcb headers')
                    continue
                if '/' not in include:
                    continue  # beside the file: its own folder, or generated (moc, ui)
                target_row = row_of(include, rows)
                if target_row is None:
                    problems.append(f'src/{path}:{line}: includes "{include}", which is in no row of layers.txt')
                elif not allowed(source_row, include, target_row, rows, sealed):
                    problems.append(f'src/{path}:{line}: includes "{include}": {source_row} may not include '
                                    f'{target_row} (allowed: {" ".join(rows[source_row]) or "nothing"})')
    for problem in problems:
        print(problem)
    if problems:
        print(f'{len(problems)} problem(s) against the layers in {table_path}')
        return 1
    print('every include of src/ follows the layers')
    return 0


if __name__ == '__main__':
    sys.exit(main())
