#!/usr/bin/env python3
"""tools/stack_depth.py on a small linked call graph written out here: the depth it
adds up, calls through pointers resolved by the source file that makes them, and
the faults that must fail the build."""
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

SCRIPT = Path(sys.argv.pop(1))

# Reset_Handler runs main; main calls f directly (an edge without a place, as the
# optimiser writes some) and through a pointer from a.cpp; the pointer reaches g.
GRAPH = '''graph: { title: "x.ltrans0.o"
node: { title: "Reset_Handler" label: "Reset_Handler\\nstartup.cpp:1:1\\n8 bytes (static)" }
node: { title: "main" label: "main\\nmain.cpp:1:1\\n16 bytes (static)" }
node: { title: "x.ltrans0.o:_Z1fv" label: "f\\na.cpp:1:1\\n24 bytes (static)" }
node: { title: "x.ltrans0.o:_Z1gv.constprop.0" label: "g.constprop\\na.cpp:9:1\\n40 bytes (static)" }
node: { title: "x.ltrans0.o:SysTick_Handler" label: "SysTick_Handler\\nit.cpp:1:1\\n8 bytes (static)" }
node: { title: "__indirect_call" label: "Indirect Call Placeholder" }
edge: { sourcename: "Reset_Handler" targetname: "main" label: "startup.cpp:5:3" }
edge: { sourcename: "main" targetname: "x.ltrans0.o:_Z1fv" }
edge: { sourcename: "x.ltrans0.o:_Z1fv" targetname: "__indirect_call" label: "{here}/a.cpp:3:5" }
edge: { sourcename: "x.ltrans0.o:SysTick_Handler" targetname: "memset" label: "it.cpp:2:3" }
'''
EXTRA = {
    'recursion': 'edge: { sourcename: "x.ltrans0.o:_Z1gv.constprop.0" targetname: "main" label: "a.cpp:10:3" }\n',
    'unlisted pointer': 'edge: { sourcename: "main" targetname: "__indirect_call" label: "{here}/b.cpp:4:2" }\n',
    'unbounded frame': 'node: { title: "x.ltrans0.o:_Z1hv" label: "h\\na.cpp:20:1\\n8 bytes (dynamic)" }\n',
}


class StackDepth(unittest.TestCase):
    def run_script(self, extra='', margin=512, calls='a.cpp: g*\n'):
        with tempfile.TemporaryDirectory() as folder:
            here = Path(folder)
            (here / 'image.elf.ltrans0.ltrans.ci').write_text((GRAPH + extra).replace('{here}', folder) + '}\n')
            (here / 'calls.txt').write_text(calls)
            (here / 'image.ld').write_text('_stack_reserve = 1K;\n')
            (here / 'vectors.h').write_text('X(SysTick_Handler, 15)\n')
            return subprocess.run([sys.executable, str(SCRIPT), '--image', 'image', '--linker-script',
                                   str(here / 'image.ld'), '--margin', str(margin), '--calls', str(here / 'calls.txt'),
                                   '--vectors', str(here / 'vectors.h'), '--summary', str(here / 'worst'),
                                   str(here / 'image.elf.ltrans0.ltrans.ci')],
                                  capture_output=True, text=True)

    def test_adds_the_thread_an_exception_frame_and_the_deepest_handler(self):
        result = self.run_script()
        self.assertEqual(result.returncode, 0, result.stderr)
        # 8 + 16 + 24 + 40 through the pointer; the handler 8 + 32 for memset; a 36-byte frame
        self.assertIn('stack of the thread 88 bytes: Reset_Handler > main > f > g', result.stdout)
        self.assertIn('stack of SysTick_Handler 40 bytes', result.stdout)
        self.assertIn('worst stack 164 bytes', result.stdout)

    def test_fails_on_what_it_cannot_follow_or_a_reserve_too_small(self):
        for what, extra in EXTRA.items():
            with self.subTest(what):
                result = self.run_script(extra)
                self.assertNotEqual(result.returncode, 0, result.stdout)
        self.assertIn('no --calls file lists', self.run_script(EXTRA['unlisted pointer']).stderr)
        self.assertIn('recursion through Reset_Handler -> main -> f -> g -> main', self.run_script(EXTRA['recursion']).stderr)
        self.assertNotEqual(self.run_script(calls='').returncode, 0, 'a pointer call of a.cpp left unresolved')
        self.assertNotEqual(self.run_script(margin=1024 - 163).returncode, 0, 'less than the margin left')
        self.assertEqual(self.run_script(margin=1024 - 164).returncode, 0)


if __name__ == '__main__':
    unittest.main()
