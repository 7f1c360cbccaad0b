@ Loops for the repeat-skipping tests, each waiting for bit 0 of its own status
@ word, which the tests' bus sets at a chosen time: a bare poll; a poll through a
@ call that pushes and pops the same words each pass; and a poll that also bumps a
@ counter in SRAM with the registers the same at every pass, which must never be
@ skipped; and a poll that flips PRIMASK at every pass, the other registers the
@ same, which must never be taken for a repeat of the pass before either.
  .syntax unified
  .cpu cortex-m3
  .thumb

  .section .vectors, "a"
  .word 0x20005000
  .word reset

  .text
  .thumb_func
  .global reset
reset:
  ldr r6, =0x40013000
  ldr r5, =passes
  movs r0, #0
  str r0, [r5]
bare:
  ldr r1, [r6]
  tst r1, #1
  beq bare
  .global bare_done
bare_done:
  adds r6, r6, #4
calling:
  bl status
  tst r0, #1
  beq calling
  .global calling_done
calling_done:
  adds r6, r6, #4
counting:
  ldr r0, [r5]
  adds r0, r0, #1
  str r0, [r5]
  movs r0, #0
  ldr r1, [r6]
  tst r1, #1
  beq counting
  .global counting_done
counting_done:
  adds r6, r6, #4
toggling:
  mrs r0, primask
  eors r0, r0, #1
  msr primask, r0
  movs r0, #0
  ldr r1, [r6]
  tst r1, #1
  beq toggling
  .global toggling_done
toggling_done:
  b toggling_done

  .thumb_func
status:
  push {r4, lr}
  mov r4, r6
  ldr r0, [r4]
  pop {r4, pc}

  .bss
  .align 2
  .global passes
passes:
  .space 4
