# kit_firmware_image(NAME LIBRARIES lib... FLASH_BUDGET bytes RAM_BUDGET bytes
#                    CALLS file...): links a flashable image for the STM32F103C8
# from firmware object libraries, optimised whole at link time, writes NAME.bin and
# NAME.hex beside NAME.elf with its map, prints its flash and RAM use and its worst
# stack depth (also written to NAME.elf.stack for the tests), and fails the build
# past its budgets, with heap code linked in, or when the stack may use more of its
# reserve than KIT_STACK_MARGIN leaves. CALLS lists the files that name the targets
# of calls through pointers (tools/stack_depth.py).
set(KIT_LINKER_SCRIPT ${PROJECT_SOURCE_DIR}/platform/stm32f1/stm32f103c8.ld)
set(KIT_STACK_MARGIN 512)  # bytes of the linker script's 2 KiB stack reserve that must stay unused
if(KIT_TARGET STREQUAL "stm32")  # the host build links no image, and need not have python3
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
endif()

function(kit_firmware_image name)
  cmake_parse_arguments(ARG "" "FLASH_BUDGET;RAM_BUDGET" "LIBRARIES;CALLS" ${ARGN})
  set(objects)
  foreach(library IN LISTS ARG_LIBRARIES)
    list(APPEND objects $<TARGET_OBJECTS:${library}>)
  endforeach()
  set(calls)
  foreach(file IN LISTS ARG_CALLS)
    list(APPEND calls --calls ${file})
  endforeach()
  add_executable(${name} ${objects})
  # Relinked, and so checked again, when the script, a check or a list of pointer calls changes.
  set(checks ${PROJECT_SOURCE_DIR}/cmake/CheckImage.cmake ${PROJECT_SOURCE_DIR}/tools/stack_depth.py ${ARG_CALLS})
  set_target_properties(${name} PROPERTIES SUFFIX ".elf" LINK_DEPENDS "${KIT_LINKER_SCRIPT};${checks}")
  target_link_libraries(${name} PRIVATE platform_stm32f1)
  # The code is made at link time: its size flags, its stack figures and its warnings
  # too. main stays a function of its own, where the start-up code hands over: a
  # debugger's `break main` and the emulated chip's start of the tick stop there.
  target_link_options(${name} PRIVATE ${KIT_CHIP_FIRMWARE_BUILD_FLAGS} ${KIT_SIZE_FLAGS} ${KIT_IMAGE_LTO_LINK_FLAGS}
                      -Wl,--undefined=main
                      ${KIT_STACK_FLAGS} ${KIT_STRICT_WARNINGS} -T${KIT_LINKER_SCRIPT} ${KIT_SIZE_LINK_FLAGS}
                      -Wl,-Map=$<TARGET_FILE_DIR:${name}>/${name}.map -Wl,--no-warn-rwx-segments)
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:${name}> $<TARGET_FILE_DIR:${name}>/${name}.bin
    COMMAND ${CMAKE_OBJCOPY} -O ihex $<TARGET_FILE:${name}> $<TARGET_FILE_DIR:${name}>/${name}.hex
    COMMAND ${CMAKE_COMMAND} -DIMAGE=$<TARGET_FILE:${name}> -DSIZE_TOOL=${CMAKE_SIZE} -DNM_TOOL=${CMAKE_NM}
            -DFLASH_BUDGET=${ARG_FLASH_BUDGET} -DRAM_BUDGET=${ARG_RAM_BUDGET}
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckImage.cmake
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/stack_depth.py --image ${name}
            --linker-script ${KIT_LINKER_SCRIPT} --margin ${KIT_STACK_MARGIN} --summary $<TARGET_FILE:${name}>.stack
            --vectors ${PROJECT_SOURCE_DIR}/platform/include/stm32f1xx_vectors.h ${calls}
            $<TARGET_FILE:${name}>.ltrans0.ltrans.ci
    COMMAND_EXPAND_LISTS
    VERBATIM)
endfunction()
