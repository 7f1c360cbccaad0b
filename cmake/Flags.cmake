# Named flag groups, applied per target with kit_firmware_flags / kit_host_flags.

set(KIT_STRICT_WARNINGS
  -Wall -Wextra -Wpedantic -Wshadow -Wundef -Wcast-qual -Wcast-align
  -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual -Wformat=2
  -Wdouble-promotion -Wnull-dereference -Wimplicit-fallthrough -Werror)

# The target's char is unsigned; the host build treats it the same way.
set(KIT_CHAR_FLAGS -funsigned-char)

set(KIT_SIZE_FLAGS -Os -ffunction-sections -fdata-sections)
# Each object's frame sizes and calls, for the images' stack check (tools/stack_depth.py).
set(KIT_STACK_FLAGS -fstack-usage -fcallgraph-info=su)
set(KIT_SIZE_LINK_FLAGS -Wl,--gc-sections)
set(KIT_FIRMWARE_LANGUAGE_FLAGS $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti -fno-threadsafe-statics>)

# The fuzz build (preset `fuzz`, clang): libFuzzer's coverage with both sanitizers.
set(KIT_FUZZ OFF CACHE BOOL "Build the fuzz targets for libFuzzer (clang only)")
set(KIT_SANITIZE OFF CACHE BOOL "Build the host suite with address and undefined-behaviour sanitizers")
set(KIT_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)

# Host builds of firmware code call the virtual chip's hook at every basic block, so
# that its own computation takes virtual time; r11 is left to the hook's count
# (tools/count-blocks.awk). Without exceptions, as on the chip:
# a fiber is unwound through its frames, which then hold no handler tables that
# would stop at the hook's calls (the compiler takes the hook for one that never throws).
set(KIT_HOST_FIRMWARE_FLAGS -fsanitize-coverage=trace-pc -ffixed-r11 $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions>)

# The launcher of host firmware objects rewrites their assembly, with the cycles per
# block from the cost model: a change to either reconfigures, and their digest in the
# command line rebuilds every such object.
set(KIT_FIRMWARE_OBJECT_TOOLS ${PROJECT_SOURCE_DIR}/tools/firmware-object.sh ${PROJECT_SOURCE_DIR}/tools/mark-stores.awk
                               ${PROJECT_SOURCE_DIR}/tools/count-blocks.awk
                               ${PROJECT_SOURCE_DIR}/platform/vchip/include/vchip/cost_model.h)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KIT_FIRMWARE_OBJECT_TOOLS})
set(KIT_FIRMWARE_OBJECT_DIGEST "")
foreach(tool ${KIT_FIRMWARE_OBJECT_TOOLS})
  file(MD5 ${tool} digest)
  string(APPEND KIT_FIRMWARE_OBJECT_DIGEST ${digest})
endforeach()
string(MD5 KIT_FIRMWARE_OBJECT_DIGEST "${KIT_FIRMWARE_OBJECT_DIGEST}")

# Flags for code that is compiled into a firmware (shared/, rxunit/, txunit/).
function(kit_firmware_flags target)
  target_compile_options(${target} PRIVATE ${KIT_STRICT_WARNINGS} ${KIT_CHAR_FLAGS})
  if(KIT_TARGET STREQUAL "stm32")
    target_compile_options(${target} PRIVATE ${KIT_SIZE_FLAGS} ${KIT_STACK_FLAGS} ${KIT_FIRMWARE_LANGUAGE_FLAGS})
  else()
    if(KIT_FUZZ)
      # Clang keeps no register for the hook's count: each block's hook call counts
      # in memory (firmware_entry.cpp). libFuzzer's own coverage is on top; DWARF 4
      # line tables survive the launcher's trip through assembly without checksums.
      target_compile_options(${target} PRIVATE -fsanitize-coverage=trace-pc $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions>
                             -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -gdwarf-4)
    else()
      target_compile_options(${target} PRIVATE ${KIT_HOST_FIRMWARE_FLAGS})
    endif()
    # The firmware's writable data goes where the virtual chip resets it at power-on,
    # and an empty endless loop gets the hook too (see the script).
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER ${PROJECT_SOURCE_DIR}/tools/firmware-object.sh)
    target_compile_definitions(${target} PRIVATE KIT_FIRMWARE_OBJECT_TOOLS=${KIT_FIRMWARE_OBJECT_DIGEST})
    if(KIT_SANITIZE)
      # GCC 12's check of bool loads reads a volatile bool only once, so a wait on a
      # flag that an interrupt handler sets would never end: left out for firmware.
      target_compile_options(${target} PRIVATE ${KIT_SANITIZER_FLAGS} -fno-sanitize=bool)
    endif()
  endif()
endfunction()

# The virtual chip's work at each firmware access spans several of its files (the
# access, the time, the peripheral): link-time optimisation at -O3 inlines across
# them. Firmware objects keep their own code as compiled, so their virtual time is
# the same.
set(KIT_LTO ON CACHE BOOL "Link-time optimisation of host-only code (off with sanitizers or fuzzing)")
if(KIT_LTO AND NOT KIT_TARGET STREQUAL "stm32" AND NOT KIT_SANITIZE AND NOT KIT_FUZZ)
  include(CheckIPOSupported)
  check_ipo_supported(RESULT KIT_LTO_SUPPORTED OUTPUT KIT_LTO_ERROR LANGUAGES C CXX)
  if(NOT KIT_LTO_SUPPORTED)
    message(STATUS "Link-time optimisation not available: ${KIT_LTO_ERROR}")
  endif()
endif()

# Flags for host-only code: the virtual microcontroller, device models, tools and tests.
function(kit_host_flags target)
  target_compile_options(${target} PRIVATE ${KIT_STRICT_WARNINGS} ${KIT_CHAR_FLAGS})
  if(KIT_LTO_SUPPORTED)
    set_property(TARGET ${target} PROPERTY INTERPROCEDURAL_OPTIMIZATION TRUE)
    target_compile_options(${target} PRIVATE -O3)
    target_link_options(${target} PRIVATE -O3 -Werror)  # the code is made at link time: its warnings too
  endif()
  if(KIT_SANITIZE)
    target_compile_options(${target} PRIVATE ${KIT_SANITIZER_FLAGS})
    target_link_options(${target} PRIVATE ${KIT_SANITIZER_FLAGS})
  endif()
  if(KIT_FUZZ)
    # Clang 14 tells of the address sanitizer only through __has_feature; the virtual
    # chip's paths around it look for GCC's macro.
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                           -D__SANITIZE_ADDRESS__=1)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()
