# kit_firmware_image(NAME OBJECT_LIBRARIES ...): links a flashable image for the
# STM32F103C8 from firmware object libraries, writes NAME.bin and NAME.hex beside
# NAME.elf, prints its flash and RAM use, and fails the build past the chip's
# budgets or if any heap code was linked in.
set(KIT_FLASH_BUDGET 65536)
set(KIT_RAM_BUDGET 20480)
set(KIT_LINKER_SCRIPT ${PROJECT_SOURCE_DIR}/platform/stm32f1/stm32f103c8.ld)

function(kit_firmware_image name)
  set(objects)
  foreach(library IN LISTS ARGN)
    list(APPEND objects $<TARGET_OBJECTS:${library}>)
  endforeach()
  add_executable(${name} ${objects})
  set_target_properties(${name} PROPERTIES SUFFIX ".elf" LINK_DEPENDS ${KIT_LINKER_SCRIPT})
  target_link_libraries(${name} PRIVATE platform_stm32f1)
  target_link_options(${name} PRIVATE -T${KIT_LINKER_SCRIPT} ${KIT_SIZE_LINK_FLAGS}
                      -Wl,-Map=$<TARGET_FILE_DIR:${name}>/${name}.map -Wl,--no-warn-rwx-segments)
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:${name}> $<TARGET_FILE_DIR:${name}>/${name}.bin
    COMMAND ${CMAKE_OBJCOPY} -O ihex $<TARGET_FILE:${name}> $<TARGET_FILE_DIR:${name}>/${name}.hex
    COMMAND ${CMAKE_COMMAND} -DIMAGE=$<TARGET_FILE:${name}> -DSIZE_TOOL=${CMAKE_SIZE} -DNM_TOOL=${CMAKE_NM}
            -DFLASH_BUDGET=${KIT_FLASH_BUDGET} -DRAM_BUDGET=${KIT_RAM_BUDGET}
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckImage.cmake
    VERBATIM)
endfunction()
