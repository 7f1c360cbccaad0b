@ A program to debug: a loop that counts passes in SRAM and reads a peripheral
@ status word each pass, with a call, until the count reaches 1000; then it
@ sleeps. Labels mark instructions inside blocks, where breakpoints go.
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
  ldr r5, =count
  ldr r6, =0x40013000
  movs r4, #0
loop:
  ldr r0, [r6]
  adds r4, r4, #1
  .global in_loop
in_loop:
  str r4, [r5]
  bl twice
  .global after_call
after_call:
  cmp r4, #1000
  blt loop
  .global done
done:
  wfi
  b done

  @ never reached by the program: a debugger puts the PC here
  .global spin
spin:
  b spin

  .thumb_func
  .global twice
twice:
  lsls r1, r4, #1
  bx lr

  .bss
  .global count
count:
  .word 0
