#!/usr/bin/env python3
"""Checks that the firmware objects are compiled alike whatever the build type.

Configures the project in SCRATCH once per build type, with the CMake options given
after --, and compares the compile command of every object of a firmware target
(firmware_targets.txt, which the configure writes) across the build types: they
must be the same word for word, so that a Debug or Release host build charges the
same virtual time as the default one. Host-only objects must differ between Debug
and Release, or the build type never reached the compiler and the check proves
nothing.
"""
import argparse
import json
import re
import shlex
import subprocess
import sys
from pathlib import Path

BUILD_TYPES = ['Debug', 'Release', 'RelWithDebInfo', 'MinSizeRel']
TARGET_OF_OBJECT = re.compile(r'CMakeFiles/([^/]+)\.dir/')


def compile_commands(source, scratch, build_type, options):
    """Object path -> (target, compile command as words) of a configure with `build_type`."""
    subprocess.run(['cmake', '-S', str(source), '-B', str(scratch), '-G', 'Ninja',
                    f'-DCMAKE_BUILD_TYPE={build_type}', *options],
                   check=True, stdout=subprocess.DEVNULL)
    commands = {}
    for entry in json.loads((scratch / 'compile_commands.json').read_text()):
        words = entry['arguments'] if 'arguments' in entry else shlex.split(entry['command'])
        output = words[words.index('-o') + 1]
        target = TARGET_OF_OBJECT.search(output)
        commands[output] = (target.group(1) if target else '', words)
    return commands


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--source', required=True, type=Path)
    parser.add_argument('--scratch', required=True, type=Path)
    parser.add_argument('options', nargs='*', help='CMake options of the build under test, after --')
    args = parser.parse_args()

    by_type = {t: compile_commands(args.source, args.scratch, t, args.options) for t in BUILD_TYPES}
    firmware = set((args.scratch / 'firmware_targets.txt').read_text().split())
    reference = by_type[BUILD_TYPES[0]]
    objects = sorted(o for o, (target, _) in reference.items() if target in firmware)
    if not objects:
        sys.exit('firmware flags: no firmware objects in the compile commands')
    faults = []
    for build_type in BUILD_TYPES[1:]:
        for obj in objects:
            words = by_type[build_type].get(obj, (None, None))[1]
            if words != reference[obj][1]:
                theirs = ' '.join(w for w in words or [] if w not in reference[obj][1]) or '(no object)'
                ours = ' '.join(w for w in reference[obj][1] if w not in (words or []))
                faults.append(f'{obj}: {build_type} adds [{theirs}], drops [{ours}] against {BUILD_TYPES[0]}')
    host = [o for o, (target, _) in reference.items() if target not in firmware]
    if all(by_type['Release'].get(o, (None, None))[1] == reference[o][1] for o in host):
        faults.append('no host object changed between Debug and Release: the build type never reached the compiler')
    for fault in faults[:12]:
        print(fault)
    if faults:
        sys.exit(f'firmware flags: {len(faults)} differences')
    print(f'firmware flags: {len(objects)} firmware objects compile alike in {", ".join(BUILD_TYPES)}')


if __name__ == '__main__':
    main()
