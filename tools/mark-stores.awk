# Marks every instruction of a firmware object's x86-64 assembly (AT&T syntax) that
# may write memory other than the stack: before it, one byte store sets
# kitRamTouched, which the virtual chip reads and clears at each idle call. While
# it stays clear, the firmware's RAM is as it was at the last call, and the chip
# need not compare it (platform/sim/src/mcu_time.cpp).
#
# Marked, erring on the side of marking: an instruction whose destination (the
# last operand) is in memory and not addressed from %rsp, except those that only
# read it; an exchange with memory; the string stores; calls and jumps to the C
# library's functions that write through a pointer. Calls to firmware functions
# need no mark (their own stores are marked), nor do pushes and calls (the stack
# is compared whole). The mark changes no register and no flag.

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

function offTheStack(operand) {
  return inMemory(operand) && operand !~ /\(%rsp/
}

function writesThroughPointer(target) {
  sub(/@PLT$/, "", target)
  return target ~ /^(__asan_|__)?(mem(cpy|move|set|pcpy)|st[rp]n?cpy|strn?cat|wmem(cpy|move|set)|wcsn?(cpy|cat)|bzero|bcopy|v?s?n?printf)(_chk)?$/
}

function mayStore(mnemonic, operands,    destination) {
  if (mnemonic ~ /^(call|jmp)/) return writesThroughPointer(operands)
  if (operands == "") return mnemonic ~ /^(stos|movs)[bwlq]?$/ || mnemonic ~ /^v?maskmov/
  if (mnemonic ~ /^xchg/) return operands ~ /\(/ && operands !~ /\(%rsp/
  if (mnemonic ~ /^v?maskmov/) return 1
  destination = lastOperand(operands)
  if (!offTheStack(destination)) return 0
  # Instructions whose memory operand, last though it is, is only read.
  return mnemonic !~ /^(cmp[bwlq]?|test[bwlq]?|bt[wlq]?|lea[wlq]?|nop[wlq]?|prefetch.*|v?u?comis[sd]|push[wlq]?|i?div[bwlq]?|i?mul[bwlq]?|j[a-z]+|ptest|vptest)$/
}

BEGIN {
  prefixOnly = 0
  print "\t.hidden\tkitRamTouched"
}

/^\t[a-z]/ {
  line = $0
  sub(/^\t/, "", line)
  sub(/[ \t]*#.*$/, "", line)
  gsub(/;/, " ", line)  # "rep;stosq": a prefix as a statement of its own
  # Prefixes on the instruction's line go with it; a prefix on a line of its own
  # was marked with the instruction it applies to, on the next line.
  split(line, words, /[ \t]+/)
  n = 1
  while (words[n] ~ /^(rep|repe|repz|repne|repnz|lock|notrack|data16|addr32|rex64)$/) n++
  mnemonic = words[n]
  operands = line
  for (i = 1; i <= n; i++) {
    sub(/^[^ \t]+[ \t]*/, "", operands)
  }
  operands = trim(operands)
  if (mnemonic == "") {
    if (!prefixOnly) print "\tmovb\t$1, kitRamTouched(%rip)"
    prefixOnly = 1
    print
    next
  }
  if (!prefixOnly && mayStore(mnemonic, operands)) print "\tmovb\t$1, kitRamTouched(%rip)"
  prefixOnly = 0
  print
  next
}

{ print }
