#!/usr/bin/env python3
"""Finds helpers inside the private slots of Qt test classes under the given folder.

Qt Test runs every private slot as a test: a helper kept there runs once more on
its own and passes without asserting anything. A function in a slots section is
taken for a helper when it returns a value, takes parameters, or is called
without arguments elsewhere in its file (init/cleanup and *_data excepted).
Prints one line per helper and exits 1 when there is any.
"""
import os
import re
import sys

ACCESS = re.compile(r'^\s*(public|private|protected)(\s+(slots|Q_SLOTS))?\s*:|^\s*(signals|Q_SIGNALS)\s*:|^};')
FUNCTION = re.compile(r'^(\s+)(?:(?:static|inline|virtual)\s+)*([\w:<>,*&\s]+?)\s+[*&]?(\w+)\s*\(([^)]*)\)\s*(const)?\s*(\{|$|override)')
FRAMEWORK = {'initTestCase', 'cleanupTestCase', 'init', 'cleanup'}


def helpers_in(path):
    with open(path, encoding='utf-8', errors='replace') as f:
        text = f.read()
    lines = text.split('\n')
    in_slots = False
    indent = None
    for number, line in enumerate(lines, 1):
        access = ACCESS.match(line)
        if access:
            in_slots = access.group(1) == 'private' and bool(access.group(3))
            indent = None
            continue
        match = FUNCTION.match(line) if in_slots else None
        if not match:
            continue
        space, returns, name, params = match.group(1), match.group(2).strip(), match.group(3), match.group(4).strip()
        indent = indent or space
        if space != indent or name in FRAMEWORK or name.endswith('_data') or returns in ('return', 'else'):
            continue
        why = []
        if returns != 'void':
            why.append('returns ' + returns)
        if params and params != 'void':
            why.append('takes parameters')
        if len(re.findall(r'(?<![\w.>:])' + name + r'\s*\(\s*\)', text)) > 1:
            why.append('called by other functions')
        if why:
            yield number, name, ', '.join(why)


def main(root):
    found = 0
    for folder, _, files in os.walk(root):
        for file in sorted(files):
            if file.endswith(('.cpp', '.h')):
                path = os.path.join(folder, file)
                for number, name, why in helpers_in(path):
                    print(f'{os.path.relpath(path, root)}:{number}: helper {name} in private slots ({why})')
                    found += 1
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else '.'))
