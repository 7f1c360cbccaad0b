# Writes out the basic-block hook's calls in a firmware object's x86-64 assembly
# (AT&T syntax, GCC's output with -fsanitize-coverage=trace-pc), run after
# tools/mark-stores.awk by tools/firmware-object.sh. Variables: `cycles`, the
# cycles per block (vchip/cost_model.h, which the chip charges too), `counted`,
# 1 when the object was compiled with -ffixed-r11, and `in_memory`, 1 for the fuzz
# build's objects, whose hook calls stay calls that count in memory.
#
# Each call of the hook becomes the block's cycles added to the count, a compare
# with the hook's stop, and only at the stop a call into the chip (kitBlockStop),
# as the hook itself does: a call and its return would cost the host more than the
# count. The count lives in r11, which such code never uses, so that each block's
# count is one addition to a register rather than to memory, where every block
# would wait for the last one's store:
#
# - A function takes the count from memory (kitBlockClock) first, before any label
#   a loop may jump back to.
# - It puts the count back before it calls anything, returns or leaves by a jump,
#   and takes it again after a call, as what it called may have counted or the
#   chip may have moved it.
# - The hook's stop and the tick and register reads' own entries (kitBlockStop,
#   kitGetTickCounted, kitReadRegisterCounted in platform/vchip/src/firmware_entry.cpp)
#   take the count in r11 and leave it there; so does the hook's entry that an
#   empty endless loop calls (kitBlockHookCounted).
#
# r11 is a register no call keeps, so host code that calls firmware code finds
# nothing of its own changed. Code compiled with the hook but not with
# -ffixed-r11, or that names r11 itself, is refused.

function count(label) {
  print "\taddq\t$" cycles ", %r11"
  print "\tcmpq\tkitBlockClock+8(%rip), %r11"
  print "\tjb\t" label
}

function store() { print "\tmovq\t%r11, kitBlockClock(%rip)" }

function load() { print "\tmovq\tkitBlockClock(%rip), %r11" }

function fail(message) {
  print "count-blocks: line " NR ": " message ": " $0 > "/dev/stderr"
  failed = 1
  exit 1
}

/__sanitizer_cov_trace_pc@PLT/ && !counted && !in_memory { fail("the hook's count needs r11: compile with -ffixed-r11") }
# libFuzzer has the hook's own name: the fuzz build's calls go to the chip's kitBlockHook.
in_memory && /^\tcallq?\t__sanitizer_cov_trace_pc(@PLT)?$/ { print "\tcall\tkitBlockHook"; renamed = 1; next }
in_memory && /^\tjmp\t__sanitizer_cov_trace_pc(@PLT)?$/ { print "\tjmp\tkitBlockHook"; renamed = 1; next }
!counted { print; next }
/%r11/ { fail("r11 holds the hook's count") }

/^\t\.type\t[^,]+, @function$/ { function_ = $2; sub(/,$/, "", function_); print; next }
function_ != "" && $0 == function_ ":" { entering = function_ !~ /\.cold$/; function_ = ""; print; next }
entering && (/^\t\./ || /^\.LFB[0-9]+:$/) { print; next }
entering {
  entering = 0
  if ($0 == "\tendbr64") { print; load(); next }
  load()
}

$0 == "\tcall\t__sanitizer_cov_trace_pc@PLT" {
  label = ".Lkit_block_" (++blocks)
  count(label)
  print "\tcall\tkitBlockStop"
  print label ":"
  next
}
# A function that ends with the hook of its last block jumps to it: counted, it returns.
$0 == "\tjmp\t__sanitizer_cov_trace_pc@PLT" {
  label = ".Lkit_block_" (++blocks)
  count(label)
  print "\tjmp\tkitBlockStop"
  print label ":"
  store()
  print "\tret"
  next
}
$0 == "\tcall\t__sanitizer_cov_trace_pc" { print "\tcall\tkitBlockHookCounted"; loop = 1; next }
$0 ~ /^\tcall\tHAL_GetTick(@PLT)?$/ { print "\tcall\tkitGetTickCounted"; tick = 1; next }
$0 ~ /^\tcall\t_ZN5vchip12readRegisterERK16PlatformRegister(@PLT)?$/ {
  print "\tcall\tkitReadRegisterCounted"
  read = 1
  next
}
/^\tcall/ { store(); print; load(); next }
/^\t(rep[ \t;]*)?ret/ || (/^\t(notrack[ \t]+)?jmp/ && $NF !~ /^\.L/) { store(); print; next }
{ print }

END {
  if (failed) exit 1
  if (renamed) print "\t.hidden\tkitBlockHook"
  if (blocks > 0) {
    print "\t.hidden\tkitBlockClock"
    print "\t.hidden\tkitBlockStop"
  }
  if (loop) print "\t.hidden\tkitBlockHookCounted"
  if (tick) print "\t.hidden\tkitGetTickCounted"
  if (read) print "\t.hidden\tkitReadRegisterCounted"
}
