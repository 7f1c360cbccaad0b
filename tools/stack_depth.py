#!/usr/bin/env python3
"""Worst stack depth of a chip image, from GCC's call graph with stack figures.

The image is linked with -flto -fstack-usage -fcallgraph-info=su, which writes a
.ci file beside it for the code as linked: every function with its frame size, and
every call with the place in the source it was written. Calls through pointers show
as calls to __indirect_call; the files named with --calls resolve them by the
source file that makes them, so that they hold however the optimiser inlines:

    path/of/source.cpp: target target ...

The path is relative to the --calls file; a target may be a pattern (fnmatch:
`_GLOBAL__sub_I_*` for every static constructor), and one that the image does not
hold is passed over: nothing can point to it.

The depth of a function is its frame plus the deepest of its callees. The script
prints that for the thread (the reset handler, which runs main) and for each
interrupt and exception handler in the image, adds the deepest handler and the
exception frame the core stacks to the thread's, and fails when that leaves less
than --margin bytes of the linker script's stack reserve, or when a call cannot be
followed (recursion, an unresolved pointer, a frame of unbounded size).
"""
import argparse
import fnmatch
import os
import re
import sys
from pathlib import Path

# r0-r3, r12, lr, pc and xPSR, stacked by the core on entry, and the word it skips
# to align the frame to 8 bytes when the stack pointer is not.
EXCEPTION_FRAME = 36
LIBRARY_FRAME = 32    # assumed for library code without figures (memcpy, memset)
THREAD = 'Reset_Handler'  # where the core starts, with the stack pointer at the top
# Vector table entries that a firmware leaves to the platform go to this one.
FALLBACK_HANDLER = 'Default_Handler'
NODE = re.compile(r'node: \{ title: "([^"]+)" label: "([^"]*)"')
EDGE = re.compile(r'edge: \{ sourcename: "([^"]+)" targetname: "([^"]+)"(?: label: "([^"]*)")?')
FRAME = re.compile(r'\\n(\d+) bytes \((static|dynamic|dynamic,bounded)\)')


def plain_name(title):
    """The function's own name from its symbol: '_Z11ssd1306InitP7SSD1306' -> 'ssd1306Init',
    'file.o:_ZN12_GLOBAL__N_18checkE...' -> 'check', 'waitForFlag.constprop.0' -> 'waitForFlag'."""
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


def read_pointer_targets(paths):
    """Source file (real path) -> target patterns, from the --calls files."""
    targets = {}
    for path in paths:
        for line in path.read_text().splitlines():
            line = line.split('#')[0].strip()
            if line:
                source, _, names = line.partition(':')
                real = os.path.realpath(path.parent / source.strip())
                targets.setdefault(real, []).extend(names.split())
    return targets


class CallGraph:
    def __init__(self):
        self.frames = {}         # title -> bytes
        self.names = {}          # title -> plain name
        self.calls = {}          # title -> titles it calls
        self.pointer_calls = {}  # title -> source files of its calls through pointers
        self.by_name = {}        # plain name -> titles

    def read(self, path):
        text = path.read_text()
        for title, label in NODE.findall(text):
            frame = FRAME.search(label)
            if title == '__indirect_call' or not frame:
                continue  # declared here, defined elsewhere
            if frame.group(2) == 'dynamic':
                sys.exit(f'stack: {plain_name(title)} in {path.name} has a frame of unbounded size')
            self.frames[title] = int(frame.group(1))
            self.names[title] = plain_name(title)
            self.calls[title] = set()
            self.by_name.setdefault(self.names[title], set()).add(title)
        for source, target, site in EDGE.findall(text):
            if source not in self.frames:
                continue
            if target == '__indirect_call':
                if not site:
                    sys.exit(f'stack: {self.names[source]} calls through a pointer from no place in the source')
                self.pointer_calls.setdefault(source, set()).add(os.path.realpath(site.rsplit(':', 2)[0]))
            else:
                self.calls[source].add(target)

    def resolve_pointer_calls(self, targets):
        for title, sources in self.pointer_calls.items():
            for source in sorted(sources):
                if source not in targets:
                    sys.exit(f'stack: {self.names[title]} calls through a pointer in {source}, '
                             'which no --calls file lists')
                for pattern in targets[source]:
                    for name in fnmatch.filter(self.by_name, pattern):
                        self.calls[title].update(self.by_name[name])

    def deepest(self, name):
        """The depth and chain of the deepest function called `name`."""
        return max(self.depth(title) for title in self.by_name[name])

    def depth(self, title, path=()):
        if title in path:
            sys.exit('stack: recursion through ' + ' -> '.join(self.names[t] for t in path + (title,)))
        if title not in self.frames:
            return LIBRARY_FRAME, [title]
        deepest, chain = 0, []
        for callee in self.calls[title]:
            callee_depth, callee_chain = self.depth(callee, path + (title,))
            if callee_depth > deepest:
                deepest, chain = callee_depth, callee_chain
        return self.frames[title] + deepest, [self.names[title]] + chain


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--image', required=True)
    parser.add_argument('--linker-script', required=True, type=Path)
    parser.add_argument('--margin', required=True, type=int, help='bytes of the reserve that must stay unused')
    parser.add_argument('--calls', action='append', default=[], type=Path)
    parser.add_argument('--vectors', required=True, type=Path, help='the header that lists the handler names')
    parser.add_argument('--summary', type=Path, help='where to write the worst depth, for the tests to compare')
    parser.add_argument('callgraphs', nargs='+', type=Path, help='the .ci files of the linked code')
    args = parser.parse_args()

    reserve = re.search(r'_stack_reserve\s*=\s*(\d+)K', args.linker_script.read_text())
    reserve_bytes = int(reserve.group(1)) * 1024
    graph = CallGraph()
    for ci in args.callgraphs:
        if not ci.exists():
            sys.exit(f'stack: {ci} is missing: link with -flto -fcallgraph-info=su')
        graph.read(ci)
    graph.resolve_pointer_calls(read_pointer_targets(args.calls))

    # By name: the optimiser makes a function local when nothing outside the image
    # calls it, the handlers among them.
    if THREAD not in graph.by_name:
        sys.exit(f'stack: no {THREAD} in the call graph')
    thread_depth, thread_chain = graph.deepest(THREAD)
    print(f'{args.image}: stack of the thread {thread_depth} bytes: {" > ".join(thread_chain)}')
    vectors = set(re.findall(r'X\((\w+), \d+\)', args.vectors.read_text())) | {FALLBACK_HANDLER}
    handlers = sorted(name for name in graph.by_name if name in vectors)
    if not handlers:
        sys.exit(f'stack: no handler of the vector table in the call graph, not even {FALLBACK_HANDLER}')
    worst_handler = 0
    for handler in handlers:
        depth, chain = graph.deepest(handler)
        worst_handler = max(worst_handler, depth)
        print(f'{args.image}: stack of {handler} {depth} bytes: {" > ".join(chain)}')
    # Every interrupt has the same priority, so no handler pre-empts another.
    total = thread_depth + EXCEPTION_FRAME + worst_handler
    left = reserve_bytes - total
    print(f'{args.image}: worst stack {total} bytes (the thread, an exception frame, the deepest handler) '
          f'of {reserve_bytes} reserved: {left} left, at least {args.margin} required')
    if args.summary:
        args.summary.write_text(f'{total}\n')
    if left < args.margin:
        sys.exit(f'{args.image}: the stack may leave less than {args.margin} bytes of its reserve')


if __name__ == '__main__':
    main()
