# The start of a .COM program of ours: the first instructions the CPU runs.
#
# The compiler's code is 32-bit code with operand and address size
# prefixes, which only a 386 or later runs; an 8086 or a 286 would take the
# prefixes for other instructions and crash without a word. So the start
# first asks which CPU it runs on, with instructions that every CPU since
# the 8086 runs, and on one before the 386 it writes one line and ends with
# exit code 1 before anything else is touched.
#
# The test is what FLAGS bits 12 to 15 keep:
#   8086, 8088, 186, 188, V20, V30: they are always set, whatever is popped;
#   286 in real mode: they are always clear;
#   386 and later: IOPL (12-13) and NT (14) take what is popped. Under a V86
#   monitor (EMM386 and the like) IOPL may not change, but NT does, so some
#   of bits 12 to 14 still come back set.
# FLAGS as DOS handed them over (interrupts enabled) are kept on the stack
# and put back before either way goes on; popping 7000h clears IF meanwhile.
#
# From ".arch i8086" to ".arch i386" the assembler refuses any instruction
# an 8086 cannot run (push of an immediate, pusha, a shift by a count other
# than 1, 32-bit registers, the 0Fh opcodes); a disassembler would not tell
# them apart. A test assembles this part with such an instruction added and
# expects it refused; another disassembles the .COM up to
# kestravo_cpu_decided.
#
# DOS loads a .COM image at offset 100h of one segment and starts it with
# CS = DS = ES = SS pointing at that segment (the PSP is below 100h) and SP
# at the top of it.

    .section .text.start, "ax"
    .code16
    .arch i8086
    .globl _start
_start:
    pushf
    pushf
    pop %ax
    and $0x0FFF, %ax
    push %ax
    popf
    pushf
    pop %ax
    and $0xF000, %ax
    cmp $0xF000, %ax
    je 1f
    mov $0x7000, %ax
    push %ax
    popf
    pushf
    pop %ax
    test $0x7000, %ax
    jnz kestravo_386

1:  popf
    mov $kestravo_too_old, %dx
    mov $0x09, %ah              # INT 21h AH=09h: write a text that ends in '$'
    int $0x21
    mov $0x4C01, %ax            # end with exit code 1
    int $0x21
    .globl kestravo_cpu_decided
kestravo_cpu_decided:

kestravo_too_old:
    .ascii "KESTRAVO needs a 386 or later.\r\n$"

    .arch i386
# A 386 or later from here on. The compiler takes the segment as a flat
# 64 KiB space, so DS, ES and SS must stay equal, and every 32-bit address
# must stay below 10000h: the high half of ESP is cleared before anything
# else. Then .bss is cleared (DOS hands over the memory as it finds it), the
# static initialisers in .init_array run, main is called, and the program
# ends through INT 21h AH=4Ch with main's result as the exit code.
kestravo_386:
    popf
    cld
    movzwl %sp, %esp
    movw $__bss_start, %di
    movw $__bss_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb
    movw $__init_array_start, %si
2:  cmpw $__init_array_end, %si
    jae 3f
    calll *(%si)
    addw $4, %si
    jmp 2b
3:  calll main
    movb $0x4C, %ah
    int $0x21

# The stack is not executable: nothing here needs it so (and the linker
# would otherwise take the file for one that does).
    .section .note.GNU-stack, "", @progbits
