#include "palette/cycle.h"

#include "console/console.h"

namespace kestravo {

namespace {

constexpr uint8_t Full = 63;

// One ramp: at step s each component is full, off, rising (s) or falling
// (63 - s).
enum class Level : uint8_t { Off, Full, Rising, Falling };

struct Ramp {
  Level red, green, blue;
};

// Ramp 0 runs once, from black to red. A pass is ramps 1 to 6; each ends on
// the colour the next begins with.
constexpr Ramp FadeIn = {Level::Rising, Level::Off, Level::Off};
constexpr Ramp Pass[PassRamps] = {
    {Level::Full, Level::Rising, Level::Off},      // red to yellow
    {Level::Falling, Level::Full, Level::Off},     // yellow to green
    {Level::Off, Level::Full, Level::Rising},      // green to cyan
    {Level::Off, Level::Falling, Level::Full},     // cyan to blue
    {Level::Rising, Level::Off, Level::Full},      // blue to magenta
    {Level::Full, Level::Off, Level::Falling},     // magenta to red
};

uint8_t ValueAt(Level level, uint8_t s) {
  switch (level) {
    case Level::Off: return 0;
    case Level::Full: return Full;
    case Level::Rising: return s;
    case Level::Falling: return static_cast<uint8_t>(Full - s);
  }
  return 0;
}

void RunRamp(const Ramp& ramp) {
  for (uint8_t s = 0; s < RampSteps; ++s) {
    SetDacEntry(BannerDacEntry, ValueAt(ramp.red, s), ValueAt(ramp.green, s), ValueAt(ramp.blue, s));
    console::Pause(StepDelay);
  }
}

}  // namespace

void SetDacEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
  pc::OutPort(pc::DacWriteIndexPort, index);
  pc::OutPort(pc::DacDataPort, red);
  pc::OutPort(pc::DacDataPort, green);
  pc::OutPort(pc::DacDataPort, blue);
}

void CycleBanner() {
  RunRamp(FadeIn);
  do {
    for (const Ramp& ramp : Pass) RunRamp(ramp);
  } while (!console::KeyPending());
}

}  // namespace kestravo
