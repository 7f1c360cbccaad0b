@ Thread code that keeps known values in the caller-saved registers while it
@ counts, and handlers that clobber them and log their entries and exits.
@ SysTick (15), IRQ0 (16) and IRQ1 (17) each spin a while in their handler, so a
@ test can raise another exception in the middle of one. The thread's stack
@ pointer starts as many bytes below the top of SRAM as the fake bus's register
@ at 0x40000000 says, so that tests choose its alignment.
  .syntax unified
  .cpu cortex-m3
  .thumb

  .section .vectors, "a"
  .word 0x20005000
  .word reset
  .rept 13
  .word unexpected
  .endr
  .word handler       @ 15 SysTick
  .word handler       @ 16 IRQ0
  .word handler       @ 17 IRQ1

  .text
  .thumb_func
  .global reset
reset:
  ldr r0, =log_count
  movs r1, #0
  str r1, [r0]
  ldr r0, =0x40000000
  ldr r1, [r0]
  sub sp, sp, r1
  ldr r0, =0x10000000
  ldr r1, =0x11111111
  ldr r2, =0x22222222
  ldr r3, =0x33333333
  ldr r12, =0x0CCCCCCC
  movs r4, #0
  .global thread_loop
thread_loop:
  adds r4, r4, #1
  b thread_loop

@ Logs (IPSR | 0x100, LR, SP) on entry and (IPSR | 0x200) on exit.
  .thumb_func
  .global handler
handler:
  mrs r0, ipsr
  orr r0, r0, #0x100
  mov r1, lr
  mov r2, sp
  ldr r3, =log_count
  ldr r12, [r3]
  ldr r3, =log
  str r0, [r3, r12, lsl #2]
  add r12, r12, #1
  str r1, [r3, r12, lsl #2]
  add r12, r12, #1
  str r2, [r3, r12, lsl #2]
  add r12, r12, #1
  ldr r3, =log_count
  str r12, [r3]
  ldr r2, =2000
spin:
  subs r2, r2, #1
  bne spin
  mrs r0, ipsr
  orr r0, r0, #0x200
  ldr r1, =log_count
  ldr r12, [r1]
  ldr r3, =log
  str r0, [r3, r12, lsl #2]
  add r12, r12, #1
  str r12, [r1]
  movs r0, #0
  movs r1, #0
  movs r2, #0
  movs r3, #0
  mov r12, r0
  bx lr

  .thumb_func
unexpected:
  b unexpected

@ A second table for VTOR to point at: its IRQ0 goes elsewhere.
  .align 7
  .global alt_vectors
alt_vectors:
  .word 0x20005000
  .word reset
  .rept 14
  .word unexpected
  .endr
  .word alt_handler   @ 16 IRQ0

  .thumb_func
  .global alt_handler
alt_handler:
  bx lr

  .bss
  .align 2
  .global log_count
log_count:
  .space 4
  .global log
log:
  .space 256
