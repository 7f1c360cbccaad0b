#!/usr/bin/env python3
"""Worst stack depth of a chip image, from GCC's call graph with stack figures.

Each firmware object is compiled with -fstack-usage -fcallgraph-info=su, which
writes beside it a .ci file: every function with its frame size, and every call.
Calls through pointers show as calls to __indirect_call; the files named with
--calls resolve them, one line per calling function:

    caller caller ...: target target ...

The depth of a function is its frame plus the deepest of its callees. The script
prints that for main and for each interrupt handler in the image, adds the deepest
handler and the exception frame the core stacks to main's, and fails when that
leaves less than --margin bytes of the linker script's stack reserve, or when a
call cannot be followed (recursion, an unresolved pointer, a dynamic frame).
"""
import argparse
import re
import sys
from pathlib import Path

EXCEPTION_FRAME = 32  # r0-r3, r12, lr, pc and xPSR, stacked by the core on entry
LIBRARY_FRAME = 32    # assumed for library code without figures (memcpy, memset)
NODE = re.compile(r'node: \{ title: "([^"]+)" label: "([^"]*)"')
EDGE = re.compile(r'edge: \{ sourcename: "([^"]+)" targetname: "([^"]+)"')
FRAME = re.compile(r'\\n(\d+) bytes \((static|dynamic|dynamic,bounded)\)')


def plain_name(title):
    """The function's own name from its symbol: '_Z11ssd1306InitP7SSD1306' -> 'ssd1306Init',
    'file.cpp:_ZN12_GLOBAL__N_18checkE...' -> 'check', 'HAL_Init' -> 'HAL_Init'."""
    symbol = title.split(':')[-1].split('.')[0]
    if not symbol.startswith('_Z'):
        return symbol
    rest = symbol[3:] if symbol.startswith('_ZN') else symbol[2:]
    name = ''
    while rest and rest[0].isdigit():
        digits = re.match(r'\d+', rest).group(0)
        name = rest[len(digits):len(digits) + int(digits)]
        rest = rest[len(digits) + int(digits):]
        if not symbol.startswith('_ZN'):
            break
    return name


class CallGraph:
    def __init__(self):
        self.frames = {}     # key -> bytes
        self.names = {}      # key -> plain name
        self.calls = {}      # key -> set of keys or titles
        self.by_name = {}    # plain name -> keys
        # title -> key of its biggest definition: a weak default and the firmware's
        # own hook share a title, and the figures cannot tell which one is linked.
        self.global_keys = {}

    def read(self, path):
        text = path.read_text()
        defined = set()
        for title, label in NODE.findall(text):
            if title == '__indirect_call':
                continue
            frame = FRAME.search(label)
            if not frame:
                continue  # declared here, defined elsewhere
            if frame.group(2) == 'dynamic':
                sys.exit(f'stack: {plain_name(title)} in {path.name} has a frame of unbounded size')
            key = f'{path.name}:{title}'
            defined.add(key)
            self.frames[key] = int(frame.group(1))
            self.names[key] = plain_name(title)
            self.calls[key] = set()
            self.by_name.setdefault(self.names[key], set()).add(key)
            best = self.global_keys.get(title)
            if best is None or self.frames[best] < self.frames[key]:
                self.global_keys[title] = key
        for source, target in EDGE.findall(text):
            if f'{path.name}:{source}' in defined:
                self.calls[f'{path.name}:{source}'].add(target)

    def resolve_indirect(self, path):
        for number, line in enumerate(path.read_text().splitlines(), 1):
            line = line.split('#')[0].strip()
            if not line:
                continue
            callers, _, targets = line.partition(':')
            for caller in callers.split():
                for key in self.by_name.get(caller, ()):
                    for target in targets.split():
                        self.calls[key].update(self.by_name.get(target, ()))
                    self.calls[key].discard('__indirect_call')

    def depth(self, key, path=()):
        if key in path:
            sys.exit('stack: recursion through ' + ' -> '.join(self.names.get(k, k) for k in path + (key,)))
        if key == '__indirect_call':
            sys.exit(f'stack: {self.names[path[-1]]} calls through a pointer that no --calls file resolves')
        if key not in self.frames:
            key = self.global_keys.get(key, key)
        if key not in self.frames:
            return LIBRARY_FRAME, [key]
        deepest, chain = 0, []
        for callee in self.calls[key]:
            callee_depth, callee_chain = self.depth(callee, path + (key,))
            if callee_depth > deepest:
                deepest, chain = callee_depth, callee_chain
        return self.frames[key] + deepest, [self.names[key]] + chain


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--image', required=True)
    parser.add_argument('--linker-script', required=True, type=Path)
    parser.add_argument('--margin', required=True, type=int, help='bytes of the reserve that must stay unused')
    parser.add_argument('--calls', action='append', default=[], type=Path)
    parser.add_argument('--vectors', required=True, type=Path, help='the header that lists the handler names')
    parser.add_argument('objects', nargs='+', type=Path)
    args = parser.parse_args()

    reserve = re.search(r'_stack_reserve\s*=\s*(\d+)K', args.linker_script.read_text())
    reserve_bytes = int(reserve.group(1)) * 1024
    graph = CallGraph()
    for obj in args.objects:
        ci = obj.with_suffix('.ci')
        if not ci.exists():
            sys.exit(f'stack: {ci} is missing: compile with -fcallgraph-info=su')
        graph.read(ci)
    for calls in args.calls:
        graph.resolve_indirect(calls)

    main_depth, main_chain = graph.depth(graph.global_keys['main'])
    print(f'{args.image}: stack of main {main_depth} bytes: {" > ".join(main_chain)}')
    vectors = set(re.findall(r'X\((\w+), \d+\)', args.vectors.read_text()))
    handlers = sorted(title for title in graph.global_keys if title in vectors)
    worst_handler = 0
    for handler in handlers:
        depth, chain = graph.depth(graph.global_keys[handler])
        worst_handler = max(worst_handler, depth)
        print(f'{args.image}: stack of {handler} {depth} bytes: {" > ".join(chain)}')
    # Every interrupt has the same priority, so no handler pre-empts another.
    total = main_depth + EXCEPTION_FRAME + worst_handler
    left = reserve_bytes - total
    print(f'{args.image}: worst stack {total} bytes (main, an exception frame, the deepest handler) '
          f'of {reserve_bytes} reserved: {left} left, at least {args.margin} required')
    if left < args.margin:
        sys.exit(f'{args.image}: the stack may leave less than {args.margin} bytes of its reserve')


if __name__ == '__main__':
    main()
