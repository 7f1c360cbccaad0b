# Writes the basic-block hook's calls out in place in a firmware object's x86-64
# assembly (AT&T syntax, GCC's output with -fsanitize-coverage=trace-pc), run
# after mark-stores.awk by firmware-object.sh with the accelerator on.
#
# Each call of the hook becomes the block's cycles added to the count in memory, a
# compare of the cycles run (with the direct reads', BlockClock) with the hook's
# stop, and only at the stop a call into the chip
# (kitBlockStop), as the hook itself does: a call and its return would cost the
# host more than the count. The compiler takes the hook's call for any call, which
# may change rax and the flags: the count uses them and nothing else. The cycles
# and offsets come from host_core_constants.s, which mark-stores.awk includes.
# An instruction naming the hook that this script does not recognise is refused,
# so that no block quietly falls back to a call.

function count(label) {
  print "\tmovq\tkitBlockClock(%rip), %rax"
  print "\taddq\t$KIT_CYCLES_PER_BASIC_BLOCK, %rax"
  print "\tmovq\t%rax, kitBlockClock(%rip)"
  print "\taddq\tkitBlockClock+KIT_BLOCK_CLOCK_DIRECT(%rip), %rax"
  print "\tcmpq\tkitBlockClock+KIT_BLOCK_CLOCK_LIMIT(%rip), %rax"
  print "\tjb\t" label
}

# The hook's call, with or without the PLT (position-independent code or not).
$0 ~ /^\tcall\t__sanitizer_cov_trace_pc(@PLT)?$/ {
  label = ".Lkit_block_" (++blocks)
  count(label)
  print "\tcall\tkitBlockStop"
  print label ":"
  next
}
# A function that ends with the hook of its last block jumps to it: counted, it returns.
$0 ~ /^\tjmp\t__sanitizer_cov_trace_pc(@PLT)?$/ {
  label = ".Lkit_block_" (++blocks)
  count(label)
  print "\tjmp\tkitBlockStop"
  print label ":"
  print "\tret"
  next
}
/^\t[a-z]/ && /__sanitizer_cov_trace_pc/ {
  print "inline-hook: line " NR ": a use of the hook this script does not know: " $0 > "/dev/stderr"
  failed = 1
  exit 1
}
{ print }

END {
  if (failed) exit 1
  if (blocks > 0) {
    print "\t.hidden\tkitBlockClock"
    print "\t.hidden\tkitBlockStop"
  }
}
