@ Thread code that masks interrupts with PRIMASK for a while, then unmasks them.
  .syntax unified
  .cpu cortex-m3
  .thumb

  .section .vectors, "a"
  .word 0x20005000
  .word reset
  .rept 14
  .word unexpected
  .endr
  .word handler       @ 16 IRQ0

  .text
  .thumb_func
  .global reset
reset:
  ldr r5, =taken_at
  movs r0, #0
  str r0, [r5]
  cpsid i
  ldr r4, =4000
masked:
  subs r4, r4, #1
  bne masked
  .global unmasking
unmasking:
  cpsie i
  .global unmasked
unmasked:
  adds r4, r4, #1
  b unmasked

@ Notes where thread code was when the interrupt came: r4 counts up only when unmasked.
  .thumb_func
  .global handler
handler:
  ldr r0, =taken_at
  str r4, [r0]
  bx lr

  .thumb_func
unexpected:
  b unexpected

  .bss
  .align 2
  .global taken_at
taken_at:
  .space 4
