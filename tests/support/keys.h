// What a keyboard buffer holds, oldest first, taken out of it.
#ifndef KESTRAVO_TESTS_SUPPORT_KEYS_H
#define KESTRAVO_TESTS_SUPPORT_KEYS_H

#include <vector>

#include "pc/keyboard.h"

namespace support {

inline std::vector<uint16_t> Drain(pc::KeyBuffer& buffer) {
  std::vector<uint16_t> keys;
  while (pc::KeysWaiting(buffer)) keys.push_back(pc::TakeKey(buffer));
  return keys;
}

}  // namespace support

#endif
