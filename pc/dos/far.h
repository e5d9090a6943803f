// Memory outside the program's own segment: the BIOS data area and video
// memory. The compiler knows only the one segment DS = ES = SS, so these go
// through FS, which it never uses, loaded afresh for every access (a BIOS or
// interrupt handler need not keep it).
#ifndef KESTRAVO_PC_DOS_FAR_H
#define KESTRAVO_PC_DOS_FAR_H

#include <stdint.h>

namespace dos {

inline uint8_t PeekByte(uint16_t segment, uint16_t offset) {
  uint8_t value;
  asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%k2), %0"
               : "=q"(value)
               : "r"(segment), "r"(static_cast<uint32_t>(offset)));
  return value;
}

inline uint16_t PeekWord(uint16_t segment, uint16_t offset) {
  uint16_t value;
  asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%k2), %w0"
               : "=r"(value)
               : "r"(segment), "r"(static_cast<uint32_t>(offset)));
  return value;
}

inline void PokeByte(uint16_t segment, uint16_t offset, uint8_t value) {
  asm volatile("movw %w0, %%fs\n\tmovb %b2, %%fs:(%k1)"
               :
               : "r"(segment), "r"(static_cast<uint32_t>(offset)), "q"(value)
               : "memory");
}

inline void PokeWord(uint16_t segment, uint16_t offset, uint16_t value) {
  asm volatile("movw %w0, %%fs\n\tmovw %w2, %%fs:(%k1)"
               :
               : "r"(segment), "r"(static_cast<uint32_t>(offset)), "r"(value)
               : "memory");
}

// An interrupt vector, as INT 21h AH=35h returns it and AH=25h takes it.
struct Vector {
  uint16_t offset;
  uint16_t segment;
};

// INT 21h AH=35h. The call returns the vector in ES:BX; ES is put back,
// since the compiler's string instructions rely on it.
inline Vector GetVector(uint8_t number) {
  uint16_t offset, segment;
  asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %w1\n\tpopw %%es"
               : "=b"(offset), "=r"(segment)
               : "a"(static_cast<uint16_t>(0x3500 | number)));
  return Vector{offset, segment};
}

// INT 21h AH=25h with DS:DX; DS is put back afterwards.
inline void SetVector(uint8_t number, Vector vector) {
  asm volatile("pushw %%ds\n\tmovw %w2, %%ds\n\tint $0x21\n\tpopw %%ds"
               :
               : "a"(static_cast<uint16_t>(0x2500 | number)), "d"(vector.offset), "r"(vector.segment)
               : "memory");
}

// The offset of a routine of the program in its segment.
inline uint16_t CodeOffset(void (*routine)()) {
  return static_cast<uint16_t>(reinterpret_cast<uint32_t>(routine));
}

// The offset of the program's own data in its segment.
inline uint16_t DataOffset(const void* data) {
  return static_cast<uint16_t>(reinterpret_cast<uint32_t>(data));
}

// The program's own segment (CS = DS in a .COM).
inline uint16_t OwnSegment() {
  uint16_t segment;
  asm("movw %%cs, %w0" : "=r"(segment));
  return segment;
}

}  // namespace dos

#endif
