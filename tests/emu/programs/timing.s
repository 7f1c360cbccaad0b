@ Straight loops whose cycles the tests compare: one over registers only, one
@ that loads from SRAM, one that loads from a peripheral register, and a store
@ to a peripheral that the fake bus treats as a clock switch.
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
  ldr r4, =1000
  movs r3, #0
  .global alu_loop
alu_loop:
  adds r3, r3, #1
  cmp r3, r4
  bne alu_loop
  .global alu_done
alu_done:
  ldr r6, =0x20000000
  movs r3, #0
sram_loop:
  ldr r5, [r6]
  adds r3, r3, #1
  cmp r3, r4
  bne sram_loop
  .global sram_done
sram_done:
  ldr r6, =0x40010800
  movs r3, #0
bus_loop:
  ldr r5, [r6]
  adds r3, r3, #1
  cmp r3, r4
  bne bus_loop
  .global bus_done
bus_done:
  ldr r6, =0x40021004
  movs r0, #1
  str r0, [r6]
  movs r3, #0
fast_loop:
  adds r3, r3, #1
  cmp r3, r4
  bne fast_loop
  .global fast_done
fast_done:
  b fast_done
