// RUNKEST.COM: runs KESTRAVO.COM under DOS and writes down what it did,
// for the tests that run it in DOSBox.
//
//   RUNKEST [/MODE2] [/LINES50] [/MONO] [/KEY] [ticks]
//
// Before the child runs it makes the PC one the child may meet:
//   /MODE2    timer channel 0 in mode 2 (rate generator) instead of the
//             BIOS's mode 3, with the same divisor, so the BIOS tick stays
//             18.2 a second; mode 3 is put back afterwards;
//   /LINES50  the 8 x 8 font loaded into mode 3 (INT 10h AX=1112h), 50
//             rows, every cell of them a light gray "C";
//   /MONO     video mode 7, the monochrome adapter's text mode.
//
// It takes over three interrupt vectors while the child runs:
//   21h  every DOS call of the child passes through; a set-attributes call
//        (AX=4301h) has its file name and CX written down first.
//   10h  the video BIOS: the times of three calls, read from timer channel
//        0 and the BIOS tick, are written down: the first that hides the
//        cursor (AH=01h, bit 5 of CH set), the first after it that puts the
//        cursor where the advertisement's drawing leaves it (AH=02h, column
//        75, row 12), and the first mode set (AH=00h) after that. Between
//        the last two lie the cycle up to its stop (6.72 s when a key is
//        pending by the end of the first pass, 5.76 s more for each pass
//        after it) and the clear before the mode set.
//   1Ch  the timer tick (18.2 a second): it counts the ticks, writes down
//        every new cursor type word the BIOS holds (0040:0060h), keeps a
//        copy of video memory at tick 60 (some 3.3 s into the cycle), and,
//        when a tick count was given, raises a Ctrl-Break at that tick as
//        the BIOS keyboard handler does: empty the keyboard buffer, set bit
//        7 of 0040:0071h, INT 1Bh, store a 0000h keystroke. With /KEY it
//        types a space at that tick instead, into the keyboard buffer as
//        the keyboard handler puts one there: so a key comes at a moment
//        of the emulated machine's own time, however fast the emulator
//        runs on its host.
// Afterwards it writes RUNKEST.LOG (text, one fact a line: how the child
// ended, its set-attributes calls, the cursor type words, the cursor
// position, whether vectors 1Bh, 23h and 24h are as before, the rows of the
// screen, the tick the drawing ended at, the time to the stop), SCREEN.BIN (the 4000 bytes of video
// memory at B800:0000h as the child left them) and CYCLE.BIN (the 8000
// bytes of 50 rows of page 0 at tick 60), and ends with the child's exit
// code, for the batch file's IF ERRORLEVEL.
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

// The time as RUNKEST reads it: the BIOS tick count and, latched together,
// channel 0's status byte and count.
struct Stamp {
  uint16_t ticks;
  uint8_t status;
  uint8_t unused;
  uint16_t count;
};

constexpr uint16_t SnapshotTick = 60;
constexpr int SnapshotBytes = pc::MostRows * 80 * 2;

// Shared with the handlers below, which reach them through CS.
AttributeCall runkest_attribute_calls[MaxAttributeCalls];
uint16_t runkest_attribute_call_count;
uint16_t runkest_cursor_types[MaxCursorTypes];
uint16_t runkest_cursor_type_count;
uint16_t runkest_last_cursor_type;
uint16_t runkest_ticks;
uint16_t runkest_break_at;  // 0: no break
uint16_t runkest_key_at;    // 0: no key
uint16_t runkest_key_typed_at;
uint16_t runkest_break_raised_at;
uint16_t runkest_break_cursor_type;  // the cursor type word when it was raised
dos::Vector runkest_old_dos_vector;
dos::Vector runkest_old_tick_vector;
uint32_t runkest_saved_esp;
uint16_t runkest_exec_result;
dos::Vector runkest_old_video_vector;
Stamp runkest_cursor_off_stamp;
Stamp runkest_drawn_stamp;
Stamp runkest_mode_set_stamp;
uint16_t runkest_stamps_taken;  // 0, 1 (cursor hidden), 2 (drawn), 3 (then a mode set)
uint8_t runkest_cycle_screen[SnapshotBytes];
uint16_t runkest_snapshot_taken;

void runkest_dos_hook();
void runkest_tick_hook();
void runkest_video_hook();
}

static_assert(sizeof(AttributeCall) == 68, "the handler steps 68 bytes an entry");
static_assert(sizeof(Stamp) == 6, "the handler writes a stamp as ticks, status, count");
static_assert(SnapshotBytes == 8000, "the handler copies 4000 words");
static_assert(SnapshotTick == 60 && pc::PitReadBackStatusChannel0 == 0xE2, "the handler has these");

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
2:  cmpw $60, %cs:runkest_ticks
    jne 4f
    call runkest_snapshot
4:  movw %cs:runkest_break_at, %ax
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
    xorw %ax, %ax
    call runkest_store_key
5:  movw %cs:runkest_key_at, %ax
    testw %ax, %ax
    jz 6f
    cmpw %cs:runkest_ticks, %ax
    jne 6f
    movw %ax, %cs:runkest_key_typed_at
    movw $0x3920, %ax           # the space bar: scan code 39h, character 20h
    call runkest_store_key
6:  popw %es
    popw %di
    popw %ax
    popf
    ljmp *%cs:runkest_old_tick_vector

# Puts the keystroke AX at the tail of the BIOS keyboard buffer (ES =
# 40h), as the keyboard handler does: the buffer runs from the offset at
# 0040:0080h to the one at 0040:0082h, 1Ah is its head and 1Ch its tail; a
# full buffer takes nothing.
runkest_store_key:
    pushw %di
    pushw %si
    movw %es:0x1C, %di
    movw %di, %si
    addw $2, %si
    cmpw %es:0x82, %si
    jb 1f
    movw %es:0x80, %si
1:  cmpw %es:0x1A, %si
    je 2f
    movw %ax, %es:(%di)
    movw %si, %es:0x1C
2:  popw %si
    popw %di
    ret

# Copies the 50 rows of page 0 (at B000h in mode 7, else B800h) into
# runkest_cycle_screen.
runkest_snapshot:
    pushw %cx
    pushw %si
    pushw %di
    pushw %ds
    pushw %es
    pushw %ax
    movw $0x40, %ax
    movw %ax, %ds
    movw $0xB800, %ax
    cmpb $7, 0x49
    jne 1f
    movw $0xB000, %ax
1:  movw %ax, %ds
    pushw %cs
    popw %es
    xorw %si, %si
    movw $runkest_cycle_screen, %di
    movw $4000, %cx
    cld
    rep movsw
    movw $1, %cs:runkest_snapshot_taken
    popw %ax
    popw %es
    popw %ds
    popw %di
    popw %si
    popw %cx
    ret

runkest_video_hook:
    pushf
    cmpb $0x01, %ah
    jne 1f
    testb $0x20, %ch
    jz 9f
    cmpw $0, %cs:runkest_stamps_taken
    jne 9f
    pushw %di
    movw $runkest_cursor_off_stamp, %di
    jmp 2f
1:  cmpb $0x02, %ah
    jne 3f
    cmpw $0x0B4A, %dx           # row 12, column 75, 0-based
    jne 9f
    cmpw $1, %cs:runkest_stamps_taken
    jne 9f
    pushw %di
    movw $runkest_drawn_stamp, %di
    jmp 2f
3:  cmpb $0x00, %ah
    jne 9f
    cmpw $2, %cs:runkest_stamps_taken
    jne 9f
    pushw %di
    movw $runkest_mode_set_stamp, %di
2:  call runkest_stamp
    incw %cs:runkest_stamps_taken
    popw %di
9:  popf
    ljmp *%cs:runkest_old_video_vector

# Reads the time into the stamp at CS:DI. The tick count and the latched
# count belong together only if no tick came between them, or is waiting
# (IRQ 0 requested at the interrupt controller but not yet taken): then
# interrupts are let in for a moment and it is read again.
runkest_stamp:
    pushw %ax
    pushw %cx
    pushw %es
    movw $0x40, %ax
    movw %ax, %es
    movw $16, %cx
1:  cli
    movw %es:0x6C, %ax
    movw %ax, %cs:(%di)
    movb $0xC2, %al             # read-back: channel 0's count and status
    outb %al, $0x43
    inb $0x40, %al
    movb %al, %cs:2(%di)
    inb $0x40, %al
    movb %al, %cs:4(%di)
    inb $0x40, %al
    movb %al, %cs:5(%di)
    movb $0x0A, %al             # the interrupt controller's request register
    outb %al, $0x20
    inb $0x20, %al
    sti
    nop
    nop
    testb $1, %al
    jnz 2f
    cli
    movw %es:0x6C, %ax
    cmpw %cs:(%di), %ax
    je 3f
2:  loop 1b
3:  popw %es
    popw %cx
    popw %ax
    ret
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

// --- The command line ------------------------------------------------------

struct Options {
  bool timer_mode2;
  bool fifty_rows;
  bool monochrome;
  bool key;           // the ticks are when to type a key, not to raise a break
  uint16_t ticks;     // 0: neither
};

// The command tail: a length byte at 80h, the characters after it; words
// apart by spaces, in capitals or not.
Options FromCommandLine() {
  uint16_t psp = dos::OwnSegment();
  int length = dos::PeekByte(psp, 0x80);
  Options options{};
  char word[16];
  int n = 0;
  for (int i = 1; i <= length + 1; ++i) {
    uint8_t ch = i <= length ? dos::PeekByte(psp, static_cast<uint16_t>(0x80 + i)) : ' ';
    if (ch >= 'a' && ch <= 'z') ch = static_cast<uint8_t>(ch - 'a' + 'A');
    if (ch != ' ' && ch != '\t' && ch != '\r') {
      if (n < static_cast<int>(sizeof word) - 1) word[n++] = static_cast<char>(ch);
      continue;
    }
    word[n] = '\0';
    auto same = [&word](const char* name) {
      int k = 0;
      while (name[k] && word[k] == name[k]) ++k;
      return name[k] == '\0' && word[k] == '\0';
    };
    if (same("/MODE2")) options.timer_mode2 = true;
    else if (same("/LINES50")) options.fifty_rows = true;
    else if (same("/MONO")) options.monochrome = true;
    else if (same("/KEY")) options.key = true;
    else
      for (int k = 0; k < n; ++k)
        if (word[k] >= '0' && word[k] <= '9') options.ticks = static_cast<uint16_t>(options.ticks * 10 + (word[k] - '0'));
    n = 0;
  }
  return options;
}

// --- The PC the child meets --------------------------------------------------

void OutByte(uint16_t port, uint8_t value) { asm volatile("outb %b0, %w1" : : "a"(value), "Nd"(port)); }

// Channel 0 in a mode, with the divisor 65536 the BIOS sets.
void SetTimerMode(int mode) {
  asm volatile("cli");
  OutByte(pc::PitCommandPort, pc::PitSetChannel0Mode(mode));
  OutByte(pc::PitChannel0Port, 0);
  OutByte(pc::PitChannel0Port, 0);
  asm volatile("sti");
}

void VideoBios(uint16_t ax, uint16_t bx = 0) {
  asm volatile("pushal\n\tint $0x10\n\tpopal" : : "a"(ax), "b"(bx) : "memory");
}

// A prompt left on 50 rows: every cell a light gray C.
void FiftyRowsFullOfText() {
  VideoBios(0x1112);  // the 8 x 8 font into block 0
  for (uint16_t offset = 0; offset < SnapshotBytes; offset += 2) dos::PokeWord(0xB800, offset, 0x0743);
}

// A stamp in input clocks since the tick count was 0 (so two stamps less
// than an hour apart give their distance, modulo 2^32). In mode 3 the
// count runs through its range twice a tick, two a clock; the output is
// high in the first half, from the interrupt on, and low in the second.
uint32_t Clocks(const Stamp& stamp) {
  uint32_t fallen = static_cast<uint16_t>(0 - stamp.count);  // a count of 0 is 65536
  uint32_t in_tick = pc::PitModeOfStatus(stamp.status) == pc::PitSquareWaveMode
                         ? fallen / 2 + (pc::PitOutputHigh(stamp.status) ? 0 : 32768)
                         : fallen;
  return static_cast<uint32_t>(stamp.ticks) * 65536 + in_tick;
}

}  // namespace

int main() {
  Options options = FromCommandLine();
  (options.key ? runkest_key_at : runkest_break_at) = options.ticks;
  ShrinkMemory();
  if (options.monochrome) VideoBios(pc::MonochromeTextMode);
  if (options.fifty_rows) FiftyRowsFullOfText();
  if (options.timer_mode2) SetTimerMode(pc::PitRateGeneratorMode);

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
  runkest_old_video_vector = dos::GetVector(0x10);
  // The BIOS tick count goes up together with our own, from here on.
  uint16_t ticks_at_start = dos::PeekWord(pc::BiosDataSegment, pc::BiosTicksOffset);
  dos::SetVector(0x1C, dos::Vector{dos::CodeOffset(&runkest_tick_hook), own});
  dos::SetVector(0x10, dos::Vector{dos::CodeOffset(&runkest_video_hook), own});
  dos::SetVector(0x21, dos::Vector{dos::CodeOffset(&runkest_dos_hook), own});

  uint16_t exec_error = Exec(ChildName, &block);

  dos::SetVector(0x21, runkest_old_dos_vector);
  dos::SetVector(0x10, runkest_old_video_vector);
  dos::SetVector(0x1C, runkest_old_tick_vector);
  if (options.timer_mode2) SetTimerMode(pc::PitSquareWaveMode);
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
  int cycle = runkest_snapshot_taken ? CreateFile("CYCLE.BIN") : -1;
  if (cycle >= 0) {
    WriteFile(cycle, runkest_cycle_screen, SnapshotBytes);
    CloseFile(cycle);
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
  Put("key-tick ");
  PutNumber(runkest_key_typed_at);
  EndLine();
  Put("vectors-restored ");
  Put(restored ? "yes" : "no");
  EndLine();
  Put("ticks ");
  PutNumber(runkest_ticks);
  EndLine();
  Put("rows ");
  PutNumber(dos::PeekByte(pc::BiosDataSegment, pc::BiosRowsOffset) + 1u);
  EndLine();
  if (runkest_stamps_taken == 3) {
    Put("timer-mode ");
    PutNumber(static_cast<uint32_t>(pc::PitModeOfStatus(runkest_cursor_off_stamp.status)));
    EndLine();
    // Input clocks of timer channel 0, 1193182 a second.
    Put("draw-clocks ");
    PutNumber(Clocks(runkest_drawn_stamp) - Clocks(runkest_cursor_off_stamp));
    EndLine();
    // On our count of ticks, as the break and the key are.
    Put("drawn-tick ");
    PutNumber(static_cast<uint16_t>(runkest_drawn_stamp.ticks - ticks_at_start));
    EndLine();
    Put("stop-clocks ");
    PutNumber(Clocks(runkest_mode_set_stamp) - Clocks(runkest_drawn_stamp));
    EndLine();
  }

  int handle = CreateFile("RUNKEST.LOG");
  if (handle >= 0) {
    WriteFile(handle, report.text, static_cast<uint16_t>(report.length));
    CloseFile(handle);
  }
  Exit(static_cast<uint8_t>(result));
}
