// RUNKEST.COM: runs KESTRAVO.COM under DOS and writes down what it did,
// for the tests that run it in DOSBox.
//
//   RUNKEST [ticks]
//
// It takes over two interrupt vectors while the child runs:
//   21h  every DOS call of the child passes through; a set-attributes call
//        (AX=4301h) has its file name and CX written down first.
//   1Ch  the timer tick (18.2 a second): it counts the ticks, writes down
//        every new cursor type word the BIOS holds (0040:0060h), and, when
//        a tick count was given, raises a Ctrl-Break at that tick as the
//        BIOS keyboard handler does: empty the keyboard buffer, set bit 7 of
//        0040:0071h, INT 1Bh, store a 0000h keystroke.
// Afterwards it writes RUNKEST.LOG (text, one fact a line: how the child
// ended, its set-attributes calls, the cursor type words, the cursor
// position, whether vectors 1Bh, 23h and 24h are as before) and SCREEN.BIN
// (the 4000 bytes of video memory at B800:0000h as the child left them),
// and ends with the child's exit code, for the batch file's IF ERRORLEVEL.
#include <stdint.h>

#include "pc/dos/far.h"
#include "pc/machine.h"

extern "C" {

constexpr int MaxAttributeCalls = 4;
constexpr int NameSize = 66;  // DOS paths are at most 64 characters and a NUL

struct AttributeCall {
  uint16_t cx;
  char name[NameSize];
};

constexpr int MaxCursorTypes = 16;

// Shared with the handlers below, which reach them through CS.
AttributeCall runkest_attribute_calls[MaxAttributeCalls];
uint16_t runkest_attribute_call_count;
uint16_t runkest_cursor_types[MaxCursorTypes];
uint16_t runkest_cursor_type_count;
uint16_t runkest_last_cursor_type;
uint16_t runkest_ticks;
uint16_t runkest_break_at;  // 0: no break
uint16_t runkest_break_raised_at;
uint16_t runkest_break_cursor_type;  // the cursor type word when it was raised
dos::Vector runkest_old_dos_vector;
dos::Vector runkest_old_tick_vector;
uint32_t runkest_saved_esp;
uint16_t runkest_exec_result;

void runkest_dos_hook();
void runkest_tick_hook();
}

static_assert(sizeof(AttributeCall) == 68, "the handler steps 68 bytes an entry");

asm(R"(
    .pushsection .text.runkest_handlers, "ax"
    .code16
runkest_dos_hook:
    cmpw $0x4301, %ax
    jne 9f
    pushf
    pushw %ax
    pushw %cx
    pushw %si
    pushw %di
    pushw %es
    cld
    movw %cs:runkest_attribute_call_count, %di
    incw %cs:runkest_attribute_call_count
    cmpw $4, %di
    jae 8f
    imulw $68, %di, %di
    addw $runkest_attribute_calls, %di
    movw %cx, %cs:(%di)
    addw $2, %di
    pushw %cs
    popw %es
    movw %dx, %si
    movw $65, %cx
1:  lodsb
    stosb
    testb %al, %al
    loopnz 1b
    movb $0, %es:(%di)
8:  popw %es
    popw %di
    popw %si
    popw %cx
    popw %ax
    popf
9:  ljmp *%cs:runkest_old_dos_vector

runkest_tick_hook:
    pushf
    cli
    pushw %ax
    pushw %di
    pushw %es
    movw $0x40, %ax
    movw %ax, %es
    incw %cs:runkest_ticks
    movw %es:0x60, %ax
    cmpw %cs:runkest_last_cursor_type, %ax
    je 2f
    movw %ax, %cs:runkest_last_cursor_type
    movw %cs:runkest_cursor_type_count, %di
    cmpw $16, %di
    jae 2f
    shlw $1, %di
    movw %ax, %cs:runkest_cursor_types(%di)
    incw %cs:runkest_cursor_type_count
2:  movw %cs:runkest_break_at, %ax
    testw %ax, %ax
    jz 5f
    cmpw %cs:runkest_ticks, %ax
    jne 5f
    movw %ax, %cs:runkest_break_raised_at
    movw %es:0x60, %ax
    movw %ax, %cs:runkest_break_cursor_type
    movw %es:0x80, %ax
    movw %ax, %es:0x1A
    movw %ax, %es:0x1C
    orb $0x80, %es:0x71
    int $0x1B
    movw %es:0x1C, %di
    movw $0, %es:(%di)
    addw $2, %di
    cmpw %es:0x82, %di
    jb 3f
    movw %es:0x80, %di
3:  cmpw %es:0x1A, %di
    je 5f
    movw %di, %es:0x1C
5:  popw %es
    popw %di
    popw %ax
    popf
    ljmp *%cs:runkest_old_tick_vector
    .code16gcc
    .popsection
)");

namespace {

constexpr char ChildName[] = "KESTRAVO.COM";
constexpr uint16_t OwnParagraphs = 0x1000;  // keep 64 KiB, give the rest to the child

// --- DOS calls -----------------------------------------------------------

// INT 21h AH=4Ah on the program's own block (ES = PSP = CS in a .COM).
void ShrinkMemory() {
  asm volatile("int $0x21" : : "a"(static_cast<uint16_t>(0x4A00)), "b"(OwnParagraphs) : "cc", "memory");
}

// The EXEC parameter block: environment (0: a copy of ours), command tail,
// the two FCBs.
struct ExecBlock {
  uint16_t environment;
  dos::Vector command_tail;
  dos::Vector fcb1;
  dos::Vector fcb2;
};

constexpr char EmptyTail[] = "\0\r";

// INT 21h AX=4B00h. DOS 2 loses SS:SP over it, so they are kept in the
// code segment and put back, with every other register. Returns 0, or the
// DOS error code.
uint16_t Exec(const char* name, const ExecBlock* block) {
  asm volatile(
      "pushal\n\t"
      "pushw %%ds\n\t"
      "pushw %%es\n\t"
      "movl %%esp, %%cs:runkest_saved_esp\n\t"
      "movw $0x4B00, %%ax\n\t"
      "int $0x21\n\t"
      "jc 1f\n\t"
      "xorw %%ax, %%ax\n"
      "1:\n\t"
      "cli\n\t"
      "movw %%cs, %%bx\n\t"
      "movw %%bx, %%ss\n\t"
      "movl %%cs:runkest_saved_esp, %%esp\n\t"
      "sti\n\t"
      "popw %%es\n\t"
      "popw %%ds\n\t"
      "movw %%ax, %%cs:runkest_exec_result\n\t"
      "popal"
      :
      : "d"(name), "b"(block)
      : "memory", "cc");
  return runkest_exec_result;
}

// INT 21h AH=4Dh: AL the child's exit code, AH how it ended (0 normally).
uint16_t ChildResult() {
  uint16_t ax = 0x4D00;
  asm volatile("int $0x21" : "+a"(ax));
  return ax;
}

int CreateFile(const char* name) {
  uint16_t ax = 0x3C00;
  bool failed;
  asm volatile("int $0x21" : "+a"(ax), "=@ccc"(failed) : "d"(name), "c"(static_cast<uint16_t>(0)) : "memory");
  return failed ? -1 : ax;
}

void WriteFile(int handle, const void* data, uint16_t size) {
  uint16_t ax = 0x4000;
  asm volatile("int $0x21" : "+a"(ax) : "b"(handle), "c"(size), "d"(data) : "cc", "memory");
}

// INT 21h AH=40h from another segment: DS:DX.
void WriteFarFile(int handle, uint16_t segment, uint16_t offset, uint16_t size) {
  asm volatile("pushw %%ds\n\tmovw %w4, %%ds\n\tint $0x21\n\tpopw %%ds"
               :
               : "a"(static_cast<uint16_t>(0x4000)), "b"(handle), "c"(size), "d"(offset), "r"(segment)
               : "cc", "memory");
}

void CloseFile(int handle) {
  asm volatile("int $0x21" : : "a"(static_cast<uint16_t>(0x3E00)), "b"(handle) : "cc");
}

[[noreturn]] void Exit(uint8_t code) {
  asm volatile("int $0x21" : : "a"(static_cast<uint16_t>(0x4C00 | code)));
  __builtin_unreachable();
}

// --- The log -------------------------------------------------------------

struct Log {
  char text[1024];
  int length;
};

Log report;

void Put(const char* text) {
  while (*text && report.length < static_cast<int>(sizeof report.text)) report.text[report.length++] = *text++;
}

void PutNumber(uint32_t value, uint32_t base = 10, int digits = 1) {
  char buffer[12];
  int n = 0;
  do {
    buffer[n++] = "0123456789ABCDEF"[value % base];
    value /= base;
  } while (value != 0 || n < digits);
  char text[13];
  for (int i = 0; i < n; ++i) text[i] = buffer[n - 1 - i];
  text[n] = '\0';
  Put(text);
}

void PutHex(uint16_t value) { PutNumber(value, 16, 4); }

void EndLine() { Put("\r\n"); }

// The command tail: a length byte at 80h, the characters after it.
uint16_t BreakTicksFromCommandLine() {
  uint16_t psp = dos::OwnSegment();
  int length = dos::PeekByte(psp, 0x80);
  uint16_t value = 0;
  for (int i = 1; i <= length; ++i) {
    uint8_t ch = dos::PeekByte(psp, static_cast<uint16_t>(0x80 + i));
    if (ch >= '0' && ch <= '9') value = static_cast<uint16_t>(value * 10 + (ch - '0'));
  }
  return value;
}

}  // namespace

int main() {
  runkest_break_at = BreakTicksFromCommandLine();
  ShrinkMemory();

  uint16_t own = dos::OwnSegment();
  ExecBlock block{0, dos::Vector{dos::DataOffset(EmptyTail), own},
                  dos::Vector{0x5C, own}, dos::Vector{0x6C, own}};

  runkest_last_cursor_type = dos::PeekWord(pc::BiosDataSegment, 0x60);
  runkest_cursor_types[runkest_cursor_type_count++] = runkest_last_cursor_type;
  // The vectors a program may take over and must leave as it found them
  // (DOS itself puts back 22h to 24h).
  constexpr uint8_t Watched[] = {0x1B, 0x23, 0x24};
  dos::Vector before[3];
  for (int i = 0; i < 3; ++i) before[i] = dos::GetVector(Watched[i]);
  runkest_old_dos_vector = dos::GetVector(0x21);
  runkest_old_tick_vector = dos::GetVector(0x1C);
  dos::SetVector(0x1C, dos::Vector{dos::CodeOffset(&runkest_tick_hook), own});
  dos::SetVector(0x21, dos::Vector{dos::CodeOffset(&runkest_dos_hook), own});

  uint16_t exec_error = Exec(ChildName, &block);

  dos::SetVector(0x21, runkest_old_dos_vector);
  dos::SetVector(0x1C, runkest_old_tick_vector);
  uint16_t result = exec_error ? 0 : ChildResult();
  bool restored = true;
  for (int i = 0; i < 3; ++i) {
    dos::Vector after = dos::GetVector(Watched[i]);
    restored = restored && after.offset == before[i].offset && after.segment == before[i].segment;
  }

  int screen = CreateFile("SCREEN.BIN");
  if (screen >= 0) {
    WriteFarFile(screen, 0xB800, 0, 4000);
    CloseFile(screen);
  }

  Put("exec-error ");
  PutNumber(exec_error);
  EndLine();
  Put("exit-code ");
  PutNumber(result & 0xFF);
  EndLine();
  Put("exit-type ");
  PutNumber(result >> 8);
  EndLine();
  Put("attribute-calls ");
  PutNumber(runkest_attribute_call_count);
  EndLine();
  for (int i = 0; i < runkest_attribute_call_count && i < MaxAttributeCalls; ++i) {
    Put("attribute-call ");
    Put(runkest_attribute_calls[i].name);
    Put(" ");
    PutHex(runkest_attribute_calls[i].cx);
    EndLine();
  }
  Put("cursor-types");
  for (int i = 0; i < runkest_cursor_type_count; ++i) {
    Put(" ");
    PutHex(runkest_cursor_types[i]);
  }
  EndLine();
  uint16_t position = dos::PeekWord(pc::BiosDataSegment, 0x50);
  Put("cursor ");
  PutNumber(position & 0xFF);
  Put(" ");
  PutNumber(position >> 8);
  EndLine();
  Put("break-tick ");
  PutNumber(runkest_break_raised_at);
  EndLine();
  Put("break-cursor-type ");
  PutHex(runkest_break_cursor_type);
  EndLine();
  Put("vectors-restored ");
  Put(restored ? "yes" : "no");
  EndLine();
  Put("ticks ");
  PutNumber(runkest_ticks);
  EndLine();

  int handle = CreateFile("RUNKEST.LOG");
  if (handle >= 0) {
    WriteFile(handle, report.text, static_cast<uint16_t>(report.length));
    CloseFile(handle);
  }
  Exit(static_cast<uint8_t>(result));
}
