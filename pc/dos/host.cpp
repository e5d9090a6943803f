// The PC's services on a real PC under DOS: the video BIOS for modes and
// the cursor, video memory written directly, the DAC through its ports, the
// keyboard BIOS, the timer chip for pauses, and DOS for the file attribute
// and the program end.
//
// Interrupt vectors taken over while the program runs:
//   1Bh  Ctrl-Break. The BIOS keyboard handler calls it on Ctrl-Break, after
//        emptying the keyboard buffer and before storing a 0000h keystroke.
//        Ours only raises the break flag that the console looks at. DOS
//        does not restore this vector when a program ends, so Exit puts the
//        one found at the start back.
//   23h  Ctrl-C, as DOS raises it (with BREAK ON, a ^C waiting in the
//        keyboard buffer during any DOS call). Ours ends the program the way
//        a break does, with exit code 255, after putting vector 1Bh back.
//   24h  Critical error (a drive not ready while the file is marked). Ours
//        answers "fail", so the DOS call returns an error, which the program
//        ignores, and nothing is asked of the user on the screen.
// DOS itself restores 23h and 24h from the PSP when the program ends.
#include "pc/pc.h"

#include "pc/dos/far.h"

extern "C" {
// Raised by the INT 1Bh handler, read and cleared by the console.
volatile uint8_t kestravo_break_flag;
// Vector 1Bh as the program found it, for Exit and the INT 23h handler.
dos::Vector kestravo_original_break_vector;
void kestravo_break_handler();
void kestravo_ctrl_c_handler();
void kestravo_critical_error_handler();
}

// The handlers run with DS and SS of whoever was interrupted, so they reach
// the program's data through CS.
asm(R"(
    .pushsection .text.kestravo_handlers, "ax"
    .code16
kestravo_break_handler:
    movb $1, %cs:kestravo_break_flag
    iret

kestravo_ctrl_c_handler:
    movw $0x251B, %ax
    ldsw %cs:kestravo_original_break_vector, %dx
    int $0x21
    movw $0x4CFF, %ax
    int $0x21

kestravo_critical_error_handler:
    movb $3, %al
    iret
    .code16gcc
    .popsection
)");

namespace {

// Video memory of page 0 (monochrome adapters at B000h, colour at B800h)
// and the length of a row in it, as the BIOS data area tells them. They
// change only with a mode set, so they are read once after each, not for
// every cell: on a slow PC the screen's clear after the cycle is 2000 cell
// writes between the cycle's last step and the sign-off.
struct VideoMemory {
  uint16_t segment;
  uint16_t row_bytes;
};

VideoMemory video;

void LearnVideoMemory() {
  video.segment =
      dos::PeekByte(pc::BiosDataSegment, pc::BiosModeOffset) == pc::MonochromeTextMode ? 0xB000 : 0xB800;
  video.row_bytes = static_cast<uint16_t>(dos::PeekWord(pc::BiosDataSegment, pc::BiosColumnsOffset) * 2);
}

uint16_t CellOffset(int column, int row) {
  return static_cast<uint16_t>(row * video.row_bytes + column * 2);
}

// --- The timer ---------------------------------------------------------
//
// PIT channel 0 counts its 1193182 Hz input clock down and interrupts at
// every wrap, 18.2 times a second. Reading the count often enough (at
// least every 27 ms) and adding up how far it fell gives a clock. How far
// it falls per input clock depends on the mode the BIOS left it in: two in
// mode 3 (square wave, as most BIOSes run it), one in mode 2 (rate
// generator). So the clock asks the chip for its mode whenever it starts,
// and counts 2386.364 or 1193.182 a millisecond; a pause taken for one mode
// in the other would be twice or half as long.
//
// INT 15h AH=86h would wait too, but its pace is that of whatever the
// machine does with it (DOSBox runs it some 4 % slow); the counter is the
// hardware itself.
struct Clock {
  bool running;
  uint16_t last_count;
  uint16_t last_ticks;
  uint16_t counts_per_ms;
  uint16_t counts_per_ms_remainder;  // thousandths
  uint32_t now;           // counts since the clock was started
  uint32_t deadline;      // when the current pause ends
  uint16_t deadline_fraction;  // thousandths of a count, carried on
};

Clock clock;

// Port 40h gives the latched count, low byte first. Interrupts stay off
// meanwhile, so that nothing else reads or sets the latch between the two
// bytes.
uint16_t PitCount() {
  uint16_t count;
  asm volatile(
      "pushfl\n\t"
      "cli\n\t"
      "outb %%al, %w1\n\t"
      "inb %w2, %%al\n\t"
      "movb %%al, %%ah\n\t"
      "inb %w2, %%al\n\t"
      "xchgb %%al, %%ah\n\t"
      "popfl"
      : "=a"(count)
      : "Nd"(pc::PitCommandPort), "Nd"(pc::PitChannel0Port), "a"(pc::PitLatchChannel0));
  return count;
}

// Channel 0's status byte, through the read-back command.
uint8_t PitStatus() {
  uint8_t status;
  asm volatile(
      "pushfl\n\t"
      "cli\n\t"
      "outb %%al, %w1\n\t"
      "inb %w2, %%al\n\t"
      "popfl"
      : "=a"(status)
      : "Nd"(pc::PitCommandPort), "Nd"(pc::PitChannel0Port), "a"(pc::PitReadBackStatusChannel0));
  return status;
}

uint16_t BiosTicks() { return dos::PeekWord(pc::BiosDataSegment, pc::BiosTicksOffset); }

void AdvanceClock() {
  uint16_t count = PitCount();
  clock.now += static_cast<uint16_t>(clock.last_count - count);
  clock.last_count = count;
}

void StartClock() {
  uint32_t counts_per_second = pc::PitInputHz * pc::PitCountStep(pc::PitModeOfStatus(PitStatus()));
  clock.counts_per_ms = static_cast<uint16_t>(counts_per_second / 1000);
  clock.counts_per_ms_remainder = static_cast<uint16_t>(counts_per_second % 1000);
  clock.running = true;
  clock.last_count = PitCount();
  clock.last_ticks = BiosTicks();
  clock.deadline = clock.now;
  clock.deadline_fraction = 0;
}

}  // namespace

namespace pc {

void Start() {
  kestravo_original_break_vector = dos::GetVector(0x1B);
  uint16_t own = dos::OwnSegment();
  dos::SetVector(0x1B, dos::Vector{dos::CodeOffset(&kestravo_break_handler), own});
  dos::SetVector(0x23, dos::Vector{dos::CodeOffset(&kestravo_ctrl_c_handler), own});
  dos::SetVector(0x24, dos::Vector{dos::CodeOffset(&kestravo_critical_error_handler), own});
  LearnVideoMemory();
}

uint8_t VideoMode() {
  uint16_t ax = 0x0F00;
  asm volatile("int $0x10" : "+a"(ax) : : "ebx");  // AH columns, BH page
  return static_cast<uint8_t>(ax);
}

void SetVideoMode(uint8_t mode) {
  // Some video BIOSes do not keep every register over a mode set.
  asm volatile("pushal\n\tint $0x10\n\tpopal" : : "a"(static_cast<uint16_t>(mode)) : "memory");
  LearnVideoMemory();
}

void SetCursorType(uint16_t cx) {
  asm volatile("int $0x10" : : "a"(static_cast<uint16_t>(0x0100)), "c"(cx));
}

void SetCursorPosition(int column, int row) {
  uint16_t dx = static_cast<uint16_t>((row << 8) | column);
  asm volatile("int $0x10" : : "a"(static_cast<uint16_t>(0x0200)), "b"(static_cast<uint16_t>(0)), "d"(dx));
}

void CursorPosition(int& column, int& row) {
  uint16_t dx;
  asm volatile("int $0x10"
               : "=d"(dx)
               : "a"(static_cast<uint16_t>(0x0300)), "b"(static_cast<uint16_t>(0))
               : "ecx");  // CX: the cursor type
  column = dx & 0xFF;
  row = dx >> 8;
}

int ScreenColumns() { return video.row_bytes / 2; }

int ScreenRows() {
  // Adapters before the EGA leave the byte 0 and always show 25 rows.
  uint8_t last_row = dos::PeekByte(BiosDataSegment, BiosRowsOffset);
  return last_row == 0 ? ModeRows : last_row + 1;
}

Cell ReadCell(int column, int row) {
  uint16_t word = dos::PeekWord(video.segment, CellOffset(column, row));
  return Cell{static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)};
}

void WriteCell(int column, int row, Cell cell) {
  dos::PokeWord(video.segment, CellOffset(column, row), static_cast<uint16_t>(cell.attr << 8 | cell.ch));
}

void OutPort(uint16_t port, uint8_t value) {
  asm volatile("outb %b0, %w1" : : "a"(value), "d"(port));
}

bool KeyPending() {
  bool none;
  uint16_t ax = 0x0100;  // AH=01h: ZF set when the buffer is empty
  asm volatile("int $0x16" : "+a"(ax), "=@ccz"(none));
  return !none;
}

uint16_t ReadKey() {
  uint16_t ax = 0x0000;
  asm volatile("int $0x16" : "+a"(ax));
  return ax;
}

bool BreakPending() { return kestravo_break_flag != 0; }
void ClearBreak() { kestravo_break_flag = 0; }

void Pause(uint16_t delay_ms) {
  // The schedule starts at the first pause. It starts afresh when the
  // counter went unread for two timer ticks or more since the last pause
  // (something long ran in between), since the counter alone cannot tell
  // how often it wrapped meanwhile.
  if (clock.running) AdvanceClock();
  if (!clock.running || static_cast<uint16_t>(BiosTicks() - clock.last_ticks) >= 2) StartClock();
  // The deadline moves on by exactly the delay, thousandths of a count
  // carried over, so that time spent between pauses does not add up.
  uint32_t thousandths = static_cast<uint32_t>(delay_ms) * clock.counts_per_ms_remainder + clock.deadline_fraction;
  clock.deadline += static_cast<uint32_t>(delay_ms) * clock.counts_per_ms + thousandths / 1000;
  clock.deadline_fraction = static_cast<uint16_t>(thousandths % 1000);
  // Past it already: the schedule goes on from now, so that the steps after
  // this one are not rushed to catch up.
  if (static_cast<int32_t>(clock.now - clock.deadline) > 0) clock.deadline = clock.now;
  while (static_cast<int32_t>(clock.now - clock.deadline) < 0) AdvanceClock();
  clock.last_ticks = BiosTicks();
}

uint16_t SetFileAttributes(const char* name, uint16_t attributes) {
  uint16_t ax = 0x4301;
  bool failed;
  asm volatile("int $0x21" : "+a"(ax), "=@ccc"(failed) : "d"(name), "c"(attributes) : "memory");
  return failed ? ax : 0;
}

void Exit(uint8_t code) {
  dos::SetVector(0x1B, kestravo_original_break_vector);
  asm volatile("int $0x21" : : "a"(static_cast<uint16_t>(0x4C00 | code)));
  __builtin_unreachable();
}

}  // namespace pc
