# Named flag groups, applied per target with kit_firmware_flags / kit_host_flags.

# The build type tunes host-only code; firmware objects have fixed flags whatever it
# is, since their code is what virtual time charges on the host (and what the image
# holds on the chip). So the build type's flags leave the variables that CMake gives
# every target and go to host targets only, in kit_host_flags.
string(TOUPPER "${CMAKE_BUILD_TYPE}" KIT_BUILD_TYPE)
foreach(lang C CXX ASM)
  separate_arguments(KIT_BUILD_TYPE_FLAGS_${lang} UNIX_COMMAND "${CMAKE_${lang}_FLAGS_${KIT_BUILD_TYPE}}")
  set(CMAKE_${lang}_FLAGS_${KIT_BUILD_TYPE} "")
endforeach()
# What firmware objects get in its place: on the host what RelWithDebInfo gives,
# which the golden traces were taken with; on the chip the size flags' -Os.
set(KIT_HOST_FIRMWARE_BUILD_FLAGS -O2 -g -DNDEBUG)
set(KIT_CHIP_FIRMWARE_BUILD_FLAGS -DNDEBUG)

set(KIT_STRICT_WARNINGS
  -Wall -Wextra -Wpedantic -Wshadow -Wundef -Wcast-qual -Wcast-align
  -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual -Wformat=2
  -Wdouble-promotion -Wnull-dereference -Wimplicit-fallthrough -Werror)

# The target's char is unsigned; the host build treats it the same way.
set(KIT_CHAR_FLAGS -funsigned-char)

set(KIT_SIZE_FLAGS -Os -ffunction-sections -fdata-sections)
# The chip images are optimised whole at link time: firmware objects hold the
# compiler's intermediate code, and the link compiles it as one unit (one partition,
# so that its output, like its call graph below, does not depend on the machine).
set(KIT_IMAGE_LTO_FLAGS -flto)
set(KIT_IMAGE_LTO_LINK_FLAGS -flto -flto-partition=one)
# Debug information for stepping through the chip images with GDB, at compile and at
# the link that makes the code: it stays in the .elf, and the flashed .bin and .hex
# are the same with it as without.
set(KIT_DEBUG_INFO_FLAGS -g)
# The linked code's frame sizes and calls, written beside the image at link time
# (NAME.elf.ltrans0.ltrans.ci), for the images' stack check (tools/stack_depth.py).
set(KIT_STACK_FLAGS -fstack-usage -fcallgraph-info=su)
set(KIT_SIZE_LINK_FLAGS -Wl,--gc-sections)
set(KIT_FIRMWARE_LANGUAGE_FLAGS $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti -fno-threadsafe-statics>)

# The fuzz build (preset `fuzz`, clang): libFuzzer's coverage with both sanitizers.
set(KIT_FUZZ OFF CACHE BOOL "Build the fuzz targets for libFuzzer (clang only)")
set(KIT_SANITIZE OFF CACHE BOOL "Build the host suite with address and undefined-behaviour sanitizers")
set(KIT_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)

# Tests run under an emulator in a cross build (qemu-user), where each takes several
# times as long: their time limits are scaled by this.
if(CMAKE_CROSSCOMPILING_EMULATOR)
  set(KIT_TEST_TIME_SCALE 8)
else()
  set(KIT_TEST_TIME_SCALE 1)
endif()

# The host core's build rule for firmware objects (the hook, the launcher, the
# accelerator where it applies).
include(${PROJECT_SOURCE_DIR}/platform/vchip/host_core/HostCore.cmake)

# Flags for code that is compiled into a firmware (shared/, rxunit/, txunit/).
# Each is listed for the check that their flags ignore the build type
# (tools/check_firmware_flags.py).
function(kit_firmware_flags target)
  set_property(GLOBAL APPEND PROPERTY KIT_FIRMWARE_TARGETS ${target})
  target_compile_options(${target} PRIVATE ${KIT_STRICT_WARNINGS} ${KIT_CHAR_FLAGS})
  if(KIT_TARGET STREQUAL "stm32")
    target_compile_options(${target} PRIVATE ${KIT_CHIP_FIRMWARE_BUILD_FLAGS} ${KIT_SIZE_FLAGS} ${KIT_IMAGE_LTO_FLAGS} ${KIT_DEBUG_INFO_FLAGS}
                           ${KIT_FIRMWARE_LANGUAGE_FLAGS})
  else()
    target_compile_options(${target} PRIVATE ${KIT_HOST_FIRMWARE_BUILD_FLAGS})
    kit_host_firmware_object(${target})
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
  foreach(lang C CXX ASM)
    target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:${lang}>:${KIT_BUILD_TYPE_FLAGS_${lang}}>")
  endforeach()
  target_link_options(${target} PRIVATE ${KIT_BUILD_TYPE_FLAGS_CXX})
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
