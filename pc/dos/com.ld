/* A DOS .COM image: one segment, code from offset 100h (the PSP is below),
   then constant data, initialisers and data, all in the file; .bss after
   the end of the file, cleared by _start. The stack grows down from the top
   of the segment, so .bss must end well below it. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

SECTIONS
{
  . = 0x100;
  .text : {
    KEEP(*(.text.start))
    *(.text.unlikely .text.unlikely.*)
    *(.text.startup .text.startup.*)
    *(.text .text.*)
  }
  .rodata : { *(.rodata .rodata.*) }
  .init_array : {
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array .ctors))
    __init_array_end = .;
  }
  .data : { *(.data .data.*) }
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    __bss_end = .;
  }
  /DISCARD/ : {
    *(.eh_frame .eh_frame_hdr .note .note.* .comment .gnu.* .fini_array* .dtors)
  }
}

/* Keep 8 KiB for the stack below FFFEh. */
ASSERT(__bss_end <= 0xE000, "the program's data runs into its stack")
