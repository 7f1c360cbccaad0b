@ Thread code that sleeps in WFI and counts its wake-ups; SysTick counts ticks.
  .syntax unified
  .cpu cortex-m3
  .thumb

  .section .vectors, "a"
  .word 0x20005000
  .word reset
  .rept 13
  .word unexpected
  .endr
  .word tick          @ 15 SysTick

  .text
  .thumb_func
  .global reset
reset:
  ldr r5, =ticks
  movs r0, #0
  str r0, [r5]
  movs r6, #0
sleep:
  wfi
  adds r6, r6, #1
  b sleep

  .thumb_func
tick:
  ldr r0, =ticks
  ldr r1, [r0]
  adds r1, r1, #1
  str r1, [r0]
  bx lr

  .thumb_func
unexpected:
  b unexpected

  .bss
  .align 2
  .global ticks
ticks:
  .space 4
