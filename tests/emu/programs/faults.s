@ One faulting instruction per case; the case number comes from the fake bus's
@ register at 0x40000000, so one image serves every fault test.
  .syntax unified
  .cpu cortex-m3
  .thumb

  .section .vectors, "a"
  .word 0x20005000
  .word reset
  .rept 14
  .word unexpected
  .endr
  .word 0x08000000    @ 16 IRQ0: no Thumb bit

  .text
  .thumb_func
  .global reset
reset:
  ldr r0, =0x40000000
  ldr r1, [r0]
  tbb [pc, r1]
cases:
  .byte (undefined - cases) / 2
  .byte (unmapped_read - cases) / 2
  .byte (flash_write - cases) / 2
  .byte (bus_error - cases) / 2
  .byte (thread_return - cases) / 2
  .byte (wait_for_irq - cases) / 2
  .align 1
  .global undefined
undefined:
  udf #7
  .global unmapped_read
unmapped_read:
  ldr r2, =0x30000000
  ldr r3, [r2]
  b .
  .global flash_write
flash_write:
  ldr r2, =0x08000100
  str r0, [r2]
  b .
  .global bus_error
bus_error:
  ldr r2, =0x40007c00
  ldr r3, [r2]
  b .
  .global thread_return
thread_return:
  ldr r2, =0xFFFFFFF9
  bx r2
wait_for_irq:
  b wait_for_irq

  .thumb_func
unexpected:
  b unexpected
