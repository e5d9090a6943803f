// Start-up and the few library routines the compiler calls on its own, for
// a .COM program built from 32-bit code that runs in real mode.
//
// DOS loads a .COM image at offset 100h of one segment and starts it with
// CS = DS = ES = SS pointing at that segment (the PSP is below 100h) and SP
// at the top of it. The compiler's code (-m16) is 32-bit code with operand
// and address size prefixes; it takes the segment as a flat 64 KiB space,
// so DS, ES and SS must stay equal, and every 32-bit address must stay
// below 10000h: the start clears the high half of ESP before anything else.
#include <stddef.h>
#include <stdint.h>

// _start: clear .bss (DOS hands over the memory as it finds it), run the
// static initialisers in .init_array, call main, and end through
// INT 21h AH=4Ch with main's result as the exit code.
//
// Written for .code16 so that every instruction is exactly what it says;
// the compiler's own code around it is .code16gcc, restored at the end.
asm(R"(
    .pushsection .text.start, "ax"
    .code16
    .globl _start
_start:
    cld
    movzwl %sp, %esp
    movw $__bss_start, %di
    movw $__bss_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb
    movw $__init_array_start, %si
1:  cmpw $__init_array_end, %si
    jae 2f
    calll *(%si)
    addw $4, %si
    jmp 1b
2:  calll main
    movb $0x4C, %ah
    int $0x21
    .code16gcc
    .popsection
)");

// The compiler may call these for struct copies and clears. Each is one
// string instruction; ES equals DS, and the direction flag is clear.
extern "C" {

void* memset(void* destination, int value, size_t count) {
  void* d = destination;
  asm volatile("rep stosb" : "+D"(d), "+c"(count) : "a"(value) : "memory");
  return destination;
}

void* memcpy(void* destination, const void* source, size_t count) {
  void* d = destination;
  asm volatile("rep movsb" : "+D"(d), "+S"(source), "+c"(count) : : "memory");
  return destination;
}

void* memmove(void* destination, const void* source, size_t count) {
  auto* d = static_cast<unsigned char*>(destination);
  auto* s = static_cast<const unsigned char*>(source);
  if (d <= s || d >= s + count) return memcpy(destination, source, count);
  // Overlapping with the destination above: copy backwards.
  d += count - 1;
  s += count - 1;
  asm volatile("std\n\trep movsb\n\tcld" : "+D"(d), "+S"(s), "+c"(count) : : "memory");
  return destination;
}

int memcmp(const void* a, const void* b, size_t count) {
  auto* p = static_cast<const unsigned char*>(a);
  auto* q = static_cast<const unsigned char*>(b);
  for (size_t i = 0; i < count; ++i)
    if (p[i] != q[i]) return p[i] < q[i] ? -1 : 1;
  return 0;
}

}  // extern "C"
