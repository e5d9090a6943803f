# Building DOS .COM programs with the host's own C++ compiler.
#
# The compiler makes 32-bit code that runs in real mode (-m16), for the 386
# and later, with nothing from the C++ library; a linker script of ours
# places it at offset 100h of one segment, and objcopy takes the bare image
# out of the ELF file. Whether the compiler can do this is tried once:
# KESTRAVO_DOS_TOOLCHAIN is then ON or OFF.
#
# The start of every .COM, pc/dos/start.s, is assembly, put through the
# same compiler driver (CMake takes the C++ compiler for it when there is no
# C compiler).

enable_language(ASM)

set(KESTRAVO_DOS_COMPILE_OPTIONS
  -m16                        # 32-bit code with the prefixes that real mode needs
  -march=i386                 # and nothing newer: no SSE, no CMOV
  -mgeneral-regs-only
  -ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics
  -fno-pic -fno-pie
  -fno-stack-protector -fcf-protection=none
  -fno-asynchronous-unwind-tables
  -fno-tree-loop-distribute-patterns  # loops must not become calls of memset
  -mpreferred-stack-boundary=2
  -fomit-frame-pointer
  -Os -ffunction-sections -fdata-sections
)
set(KESTRAVO_DOS_LINKER_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/../pc/dos/com.ld)

# kestravo_dos_flags_only: drops, in the calling scope, the host build's flags (build type, the
# user's CXXFLAGS), which have no meaning for DOS. kestravo_dos_directory:
# that, and the directory's options too (sanitizers); warnings stay on.
macro(kestravo_dos_flags_only)
  foreach(language CXX ASM)
    set(CMAKE_${language}_FLAGS "")
    foreach(config DEBUG RELEASE RELWITHDEBINFO MINSIZEREL)
      set(CMAKE_${language}_FLAGS_${config} "")
    endforeach()
  endforeach()
endmacro()

macro(kestravo_dos_directory)
  kestravo_dos_flags_only()
  set_property(DIRECTORY PROPERTY COMPILE_OPTIONS -Wall -Wextra -pedantic)
  if(KESTRAVO_WERROR)
    set_property(DIRECTORY APPEND PROPERTY COMPILE_OPTIONS -Werror)
  endif()
  set_property(DIRECTORY PROPERTY LINK_OPTIONS "")
endmacro()

function(kestravo_check_dos_toolchain)
  if(DEFINED CACHE{KESTRAVO_DOS_TOOLCHAIN_TRIED})
    return()
  endif()
  set(works OFF)
  set(why "")
  kestravo_dos_flags_only()
  include(CheckCXXSourceCompiles)
  list(JOIN KESTRAVO_DOS_COMPILE_OPTIONS " " CMAKE_REQUIRED_FLAGS)
  set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
  set(CMAKE_REQUIRED_QUIET ON)
  check_cxx_source_compiles([[
    #include <stdint.h>
    static_assert(sizeof(void*) == 4, "32-bit code");
    uint16_t VideoWord(uint16_t offset) {
      uint16_t value;
      asm volatile("movw %w1, %%fs; movw %%fs:(%k2), %w0; int $0x10"
                   : "=r"(value) : "r"(static_cast<uint16_t>(0xB800)), "r"(static_cast<uint32_t>(offset)));
      return value;
    }
    int main() { return VideoWord(0); }
  ]] KESTRAVO_DOS_COMPILES)
  if(NOT KESTRAVO_DOS_COMPILES)
    set(why "${CMAKE_CXX_COMPILER} cannot make 16-bit code (-m16)")
  elseif(NOT CMAKE_LINKER OR NOT CMAKE_OBJCOPY)
    set(why "no linker or objcopy was found")
  else()
    execute_process(COMMAND ${CMAKE_LINKER} -V OUTPUT_VARIABLE emulations ERROR_QUIET)
    if(emulations MATCHES "elf_i386")
      set(works ON)
      # The one segment is code and data at once; newer linkers warn of that.
      execute_process(COMMAND ${CMAKE_LINKER} --help OUTPUT_VARIABLE linker_help ERROR_QUIET)
      if(linker_help MATCHES "no-warn-rwx-segments")
        set(KESTRAVO_DOS_LINK_OPTIONS --no-warn-rwx-segments CACHE INTERNAL "")
      endif()
    else()
      set(why "${CMAKE_LINKER} cannot link 32-bit x86 (elf_i386)")
    endif()
  endif()
  set(KESTRAVO_DOS_TOOLCHAIN ${works} CACHE INTERNAL "The compiler can make DOS .COM programs")
  set(KESTRAVO_DOS_TOOLCHAIN_WHY "${why}" CACHE INTERNAL "Why it cannot")
  set(KESTRAVO_DOS_TOOLCHAIN_TRIED ON CACHE INTERNAL "")
endfunction()

# kestravo_add_com(<target> <path of the .COM file> <sources>...): builds the
# .COM file as part of the default build, and fails
# the build when it comes out larger than KESTRAVO_COM_SIZE_LIMIT.
# Call it from a directory that ran kestravo_dos_directory().
function(kestravo_add_com target com)
  add_library(${target}_objects OBJECT ${ARGN} ${PROJECT_SOURCE_DIR}/pc/dos/start.s
              ${PROJECT_SOURCE_DIR}/pc/dos/crt0.cpp)
  target_include_directories(${target}_objects PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${target}_objects PRIVATE ${KESTRAVO_DOS_COMPILE_OPTIONS})
  set(elf ${CMAKE_CURRENT_BINARY_DIR}/${target}.elf)
  get_filename_component(com_name ${com} NAME)
  add_custom_command(
    OUTPUT ${com}
    COMMAND ${CMAKE_LINKER} -m elf_i386 -nostdlib --gc-sections ${KESTRAVO_DOS_LINK_OPTIONS}
            -T ${KESTRAVO_DOS_LINKER_SCRIPT}
            -Map=${target}.map -o ${elf} $<TARGET_OBJECTS:${target}_objects>
    COMMAND ${CMAKE_OBJCOPY} -O binary ${elf} ${com}
    COMMAND ${CMAKE_COMMAND} -DFILE=${com} -DLIMIT=${KESTRAVO_COM_SIZE_LIMIT}
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckComSize.cmake
    DEPENDS ${target}_objects $<TARGET_OBJECTS:${target}_objects> ${KESTRAVO_DOS_LINKER_SCRIPT}
            ${PROJECT_SOURCE_DIR}/cmake/CheckComSize.cmake
    COMMENT "Linking ${com_name}"
    COMMAND_EXPAND_LISTS VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${com})
  set_target_properties(${target} PROPERTIES COM_FILE ${com} ELF_FILE ${elf})
endfunction()
