# Marks a firmware object's x86-64 assembly (AT&T syntax) so that the virtual chip
# can tell, at each idle call, whether the firmware may have written its memory
# since the last one (the accelerator's part of firmware-object.sh):
#
# - Before an instruction that may write memory other than the stack, one byte
#   store sets kitRamTouched: while it stays clear, the firmware's RAM is as it was
#   at the last call, and the chip need not compare it.
# - Before a store addressed from %rsp, one byte store sets kitStackTouched.
# - Where the stack pointer may rise, the highest value it is seen at goes to
#   kitStackPeak: before a return or a tail call (it rises by 8 past the mark, the
#   called function's return included), and after any other rise that is not
#   followed straight on by one of those (again by 8, the mark sitting under the
#   flags it saves); before an indirect jump, which may be a tail call, in the second
#   word (by 16). Pushes and calls write only below the stack pointer, so while the
#   peak stays below a frame, nothing above that frame was written but by a mark's
#   store.
#
# Marked, erring on the side of marking: an instruction whose destination (the
# last operand) is in memory, except those that only read it; an exchange with
# memory; the string stores; calls and jumps to the C library's functions that
# write through a pointer. Calls to firmware functions need no mark (their own
# stores are marked). The store marks change no register and no flag; the peak
# marks change the flags only where no code may read them (at a return or a tail
# call) and save them elsewhere.

function trim(text) {
  sub(/^[ \t]+/, "", text)
  sub(/[ \t]+$/, "", text)
  return text
}

# The last operand of an operand list, commas inside parentheses kept.
function lastOperand(operands,    depth, i, c, start) {
  depth = 0
  start = 1
  for (i = 1; i <= length(operands); i++) {
    c = substr(operands, i, 1)
    if (c == "(") depth++
    else if (c == ")") depth--
    else if (c == "," && depth == 0) start = i + 1
  }
  return trim(substr(operands, start))
}

function inMemory(operand) {
  return operand ~ /\(/ || (operand != "" && operand !~ /^[%$]/)
}

function fromStackPointer(operand) {
  return operand ~ /\(%rsp/
}

function writesThroughPointer(target) {
  sub(/@PLT$/, "", target)
  return target ~ /^(__asan_|__)?(mem(cpy|move|set|pcpy)|st[rp]n?cpy|strn?cat|wmem(cpy|move|set)|wcsn?(cpy|cat)|bzero|bcopy|v?s?n?printf)(_chk)?$/
}

# Whether the instruction may store to its memory destination, and where: "ram",
# "stack" (addressed from %rsp) or "" for neither.
function storeKind(mnemonic, operands,    destination) {
  if (mnemonic ~ /^(call|jmp)/) return writesThroughPointer(operands) ? "ram" : ""
  if (operands == "") return (mnemonic ~ /^(stos|movs)[bwlq]?$/ || mnemonic ~ /^v?maskmov/) ? "ram" : ""
  if (mnemonic ~ /^xchg/) {
    if (operands !~ /\(/) return ""
    return fromStackPointer(operands) ? "stack" : "ram"
  }
  if (mnemonic ~ /^v?maskmov/) return "ram"
  destination = lastOperand(operands)
  if (!inMemory(destination)) return ""
  # Instructions whose memory operand, last though it is, is only read.
  if (mnemonic ~ /^(cmp[bwlq]?|test[bwlq]?|bt[wlq]?|lea[wlq]?|nop[wlq]?|prefetch.*|v?u?comis[sd]|push[wlq]?|i?div[bwlq]?|i?mul[bwlq]?|j[a-z]+|ptest|vptest)$/) return ""
  return fromStackPointer(destination) ? "stack" : "ram"
}

function isReturn(mnemonic) { return mnemonic ~ /^ret[lq]?$/ }

# A jump that leaves the function: to a symbol of its own (a tail call) or through
# a pointer (a tail call or a jump table).
function isTailJump(mnemonic, operands) { return mnemonic ~ /^jmp[lq]?$/ && operands !~ /^\.L/ }

# Whether the instruction may raise the stack pointer other than by returning.
function raisesStack(mnemonic, operands) {
  if (mnemonic ~ /^pop/ || mnemonic ~ /^leave[lq]?$/) return 1
  if (mnemonic ~ /^(sub|push|call)/) return 0
  if (mnemonic ~ /^xchg/) return operands ~ /(^|,[ \t]*)%rsp[ \t]*(,|$)/
  return lastOperand(operands) == "%rsp"
}

# Splits an instruction line into its prefixes' count, mnemonic and operands.
function parse(text,    words, n, i) {
  sub(/^\t/, "", text)
  sub(/[ \t]*#.*$/, "", text)
  gsub(/;/, " ", text)  # "rep;stosq": a prefix as a statement of its own
  split(text, words, /[ \t]+/)
  n = 1
  while (words[n] ~ /^(rep|repe|repz|repne|repnz|lock|notrack|data16|addr32|rex64)$/) n++
  parsedMnemonic = words[n]
  parsedOperands = text
  for (i = 1; i <= n; i++) {
    sub(/^[^ \t]+[ \t]*/, "", parsedOperands)
  }
  parsedOperands = trim(parsedOperands)
}

function isInstruction(text) { return text ~ /^\t[a-z]/ }

# Whether the instructions after line `at` reach a return or a tail jump, whose
# mark covers the rise, before anything that may write below the stack pointer (a
# push or call) or raise it other than by a pop or an addition; labels and
# directives pass. No write happens at the higher stack pointer meanwhile.
function reachesExit(at,    i) {
  for (i = at + 1; i <= count; i++) {
    if (!isInstruction(lines[i])) continue
    parse(lines[i])
    if (parsedMnemonic == "" || isReturn(parsedMnemonic) || isTailJump(parsedMnemonic, parsedOperands)) {
      return parsedMnemonic != ""
    }
    if (parsedMnemonic ~ /^(push|call|j|loop|int|syscall|enter)/) return 0
    if (raisesStack(parsedMnemonic, parsedOperands) && parsedMnemonic !~ /^(pop|add)/) return 0
  }
  return 0
}

# The peak's first word, or with `far` its second (offsets from host_core_constants.s).
function peakMark(far, saveFlags,    label, word) {
  label = ".Lkit_peak_" (++peakMarks)
  word = far ? "kitStackPeak+KIT_STACK_PEAK_PLUS16" : "kitStackPeak"
  if (saveFlags) print "\tpushfq"
  print "\tcmpq\t%rsp, " word "(%rip)"
  print "\tjae\t" label
  print "\tmovq\t%rsp, " word "(%rip)"
  print label ":"
  if (saveFlags) print "\tpopfq"
}

function fail(message) {
  print "mark-stores: line " at ": " message ": " lines[at] > "/dev/stderr"
  exit 1
}

{ lines[++count] = $0 }

END {
  print "\t.include\t\"host_core_constants.s\""
  print "\t.hidden\tkitRamTouched"
  print "\t.hidden\tkitStackTouched"
  print "\t.hidden\tkitStackPeak"
  prefixOnly = 0
  for (at = 1; at <= count; at++) {
    if (!isInstruction(lines[at])) {
      print lines[at]
      continue
    }
    parse(lines[at])
    mnemonic = parsedMnemonic
    operands = parsedOperands
    if (mnemonic == "") {
      # A prefix on a line of its own goes with the next instruction: the store marks
      # go before both, and nothing that changes the flags may come between them.
      if (!prefixOnly) {
        print "\tmovb\t$1, kitRamTouched(%rip)"
        print "\tmovb\t$1, kitStackTouched(%rip)"
      }
      prefixOnly = 1
      print lines[at]
      continue
    }
    if (mnemonic ~ /^j/ && mnemonic !~ /^jmp/ && operands !~ /^\.L/) fail("a conditional jump out of the function")
    exit_ = isReturn(mnemonic) || isTailJump(mnemonic, operands)
    if (prefixOnly && (exit_ || raisesStack(mnemonic, operands))) fail("a prefix before a move of the stack pointer")
    if (!prefixOnly) {
      kind = storeKind(mnemonic, operands)
      if (kind == "ram") print "\tmovb\t$1, kitRamTouched(%rip)"
      if (kind == "stack") print "\tmovb\t$1, kitStackTouched(%rip)"
    }
    if (exit_) peakMark(operands ~ /^\*/, operands ~ /^\*/)
    prefixOnly = 0
    print lines[at]
    if (!exit_ && raisesStack(mnemonic, operands) && !reachesExit(at)) peakMark(0, 1)
  }
}
