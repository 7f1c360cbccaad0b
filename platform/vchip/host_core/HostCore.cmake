# The host core's build rule: how firmware objects are compiled for a host build,
# and whether the accelerator applies. Included by cmake/Flags.cmake.
#
# Every firmware object is compiled with the compilers' basic-block hook
# (-fsanitize-coverage=trace-pc), which charges its computation in virtual time,
# and goes through firmware-object.sh, which gives empty endless loops the hook and
# gathers the object's writable data into sections the chip resets at power-on.
#
# The accelerator (KIT_HOST_CORE_ACCELERATOR) adds what is tied to GCC on x86-64:
# the entries into the chip in assembly, the store marks and the hook's count
# written out in the objects' assembly, and the tick read's own proof of a repeat.
# AUTO switches it on only where the build proves it applies: GCC, an x86-64 host
# that runs what it builds, and a probe object that the rewrite recognises and
# assembles. Off, the same suite passes: time is charged alike, and repeats are
# proven by comparing the firmware's state at every idle call.

set(KIT_HOST_CORE_DIR ${CMAKE_CURRENT_LIST_DIR})
set(KIT_HOST_CORE_ACCELERATOR AUTO CACHE STRING "The host core's accelerator: AUTO (where the probe passes), ON or OFF")
set_property(CACHE KIT_HOST_CORE_ACCELERATOR PROPERTY STRINGS AUTO ON OFF)

# Without exceptions, as on the chip: a fiber is unwound through the firmware's
# frames, which then hold no handler tables that would stop at the hook's calls.
# An endless loop is a loop the firmware means (a fault handler's), not one the
# compiler may take as ending.
# clang leaves out the hook where a dominating block's implies it (a coverage
# tool's pruning): every block is charged here, as with GCC.
# Its DWARF 5 line tables would lose their checksums on the launcher's trip
# through assembly: DWARF 4 (firmware objects always carry debugging information).
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(KIT_HOST_BLOCK_HOOK -fsanitize-coverage=trace-pc,no-prune -gdwarf-4)
else()
  set(KIT_HOST_BLOCK_HOOK -fsanitize-coverage=trace-pc)
endif()
set(KIT_HOST_FIRMWARE_FLAGS ${KIT_HOST_BLOCK_HOOK} -fno-finite-loops $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions>)
# On AArch64 the call an empty endless loop is given overwrites the link register:
# every firmware function keeps its frame record, so that a fiber can still be
# unwound through such a loop.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  list(APPEND KIT_HOST_FIRMWARE_FLAGS -fno-omit-frame-pointer -mno-omit-leaf-frame-pointer)
endif()

set(KIT_FIRMWARE_OBJECT_TOOLS ${KIT_HOST_CORE_DIR}/firmware-object.sh ${KIT_HOST_CORE_DIR}/mark-stores.awk
                              ${KIT_HOST_CORE_DIR}/inline-hook.awk)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KIT_FIRMWARE_OBJECT_TOOLS})
# The tools' digest in the objects' command line: a change to one rebuilds them all.
set(KIT_FIRMWARE_OBJECT_DIGEST "")
foreach(tool ${KIT_FIRMWARE_OBJECT_TOOLS})
  file(MD5 ${tool} digest)
  string(APPEND KIT_FIRMWARE_OBJECT_DIGEST ${digest})
endforeach()
string(MD5 KIT_FIRMWARE_OBJECT_DIGEST "${KIT_FIRMWARE_OBJECT_DIGEST}")

# Where the generated offsets and constants go (host_core_constants.s).
set(KIT_HOST_CORE_GENERATED ${PROJECT_BINARY_DIR}/host_core)

# Compiles the constants' generator and a probe object through the accelerated
# rewrite, at configure time; sets `result` to ON if both work.
function(kit_host_core_probe result)
  set(${result} OFF PARENT_SCOPE)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$"
     OR CMAKE_CROSSCOMPILING)
    message(STATUS "Host core accelerator: off (it needs GCC on an x86-64 host)")
    return()
  endif()
  set(dir ${PROJECT_BINARY_DIR}/host_core_probe)
  file(MAKE_DIRECTORY ${dir})
  execute_process(
    COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -I${PROJECT_SOURCE_DIR}/platform/include
            -I${PROJECT_SOURCE_DIR}/platform/vchip/include -I${KIT_HOST_CORE_DIR}/include
            ${KIT_HOST_CORE_DIR}/src/constants.cpp -o ${dir}/constants
    RESULT_VARIABLE built OUTPUT_QUIET ERROR_VARIABLE errors)
  if(built EQUAL 0)
    execute_process(COMMAND ${dir}/constants ${dir}/host_core_constants.s RESULT_VARIABLE built ERROR_VARIABLE errors)
  endif()
  if(NOT built EQUAL 0)
    message(STATUS "Host core accelerator: off (its constants did not build: ${errors})")
    return()
  endif()
  # The firmware objects' own flags: the rewrite must recognise what they produce.
  separate_arguments(flags UNIX_COMMAND "${CMAKE_CXX_FLAGS}")
  list(APPEND flags ${KIT_HOST_FIRMWARE_BUILD_FLAGS})
  if(KIT_SANITIZE)
    list(APPEND flags ${KIT_SANITIZER_FLAGS})
  endif()
  execute_process(
    COMMAND ${KIT_HOST_CORE_DIR}/firmware-object.sh --accelerated ${dir} ${CMAKE_OBJCOPY} --
            ${CMAKE_CXX_COMPILER} -std=c++20 ${flags} -fPIC -fsanitize-coverage=trace-pc -fno-finite-loops -fno-exceptions
            -c ${KIT_HOST_CORE_DIR}/src/probe.cpp -o ${dir}/probe.o
    RESULT_VARIABLE rewritten ERROR_VARIABLE errors)
  if(rewritten EQUAL 0)
    execute_process(COMMAND ${CMAKE_NM} -u ${dir}/probe.o OUTPUT_VARIABLE undefined)
  endif()
  if(NOT rewritten EQUAL 0 OR NOT undefined MATCHES "kitBlockStop" OR NOT undefined MATCHES "kitLoopHook"
     OR undefined MATCHES "__sanitizer_cov_trace_pc")
    message(STATUS "Host core accelerator: off (the rewrite does not recognise this compiler's output: ${errors})")
    return()
  endif()
  message(STATUS "Host core accelerator: on")
  set(${result} ON PARENT_SCOPE)
endfunction()

if(NOT KIT_TARGET STREQUAL "stm32")
  if(KIT_HOST_CORE_ACCELERATOR STREQUAL "AUTO")
    kit_host_core_probe(KIT_HOST_CORE_ACCELERATED)
  elseif(KIT_HOST_CORE_ACCELERATOR)
    kit_host_core_probe(KIT_HOST_CORE_ACCELERATED)
    if(NOT KIT_HOST_CORE_ACCELERATED)
      message(FATAL_ERROR "KIT_HOST_CORE_ACCELERATOR is ON, but the probe shows it does not apply here")
    endif()
  else()
    set(KIT_HOST_CORE_ACCELERATED OFF)
    message(STATUS "Host core accelerator: off (KIT_HOST_CORE_ACCELERATOR)")
  endif()
endif()

# The launcher alone: code compiled into a firmware image without the hook (the
# fuzz targets' firmware) still needs its data where the chip resets it, and its
# stores marked where the chip relies on the marks.
function(kit_host_firmware_launcher target)
  set(launcher ${KIT_HOST_CORE_DIR}/firmware-object.sh)
  if(KIT_HOST_CORE_ACCELERATED)
    list(APPEND launcher --accelerated ${KIT_HOST_CORE_GENERATED})
    add_dependencies(${target} host_core_constants)
    # The objects' assembly takes the constants in: a new layout rebuilds them.
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources EXCLUDE REGEX "^\\$<")
    set_source_files_properties(${sources} TARGET_DIRECTORY ${target} PROPERTIES
                                OBJECT_DEPENDS ${KIT_HOST_CORE_GENERATED}/host_core_constants.s)
  endif()
  list(APPEND launcher ${CMAKE_OBJCOPY} --)
  set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "${launcher}")
  target_compile_definitions(${target} PRIVATE KIT_FIRMWARE_OBJECT_TOOLS=${KIT_FIRMWARE_OBJECT_DIGEST})
endfunction()

# A host build's firmware object: the hook, the launcher, and the sanitizers where
# the suite runs with them.
function(kit_host_firmware_object target)
  target_compile_options(${target} PRIVATE ${KIT_HOST_FIRMWARE_FLAGS})
  kit_host_firmware_launcher(${target})
  if(KIT_FUZZ)
    # libFuzzer's own coverage on top of the hook, whose name libFuzzer has too: the
    # launcher sends the hook's calls to the chip's kitBlockHook.
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all)
  elseif(KIT_SANITIZE)
    # GCC 12's check of bool loads reads a volatile bool only once, so a wait on a
    # flag that an interrupt handler sets would never end: left out for firmware.
    target_compile_options(${target} PRIVATE ${KIT_SANITIZER_FLAGS} -fno-sanitize=bool)
  endif()
endfunction()
