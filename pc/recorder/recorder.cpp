#include "pc/recorder/recorder.h"

#include "pc/simulated/sim.h"
#include "run/run.h"

namespace recorder {

namespace {

// DOS error 2: what INT 21h AX=4301h answers for a name not in the directory.
constexpr uint16_t FileNotFound = 2;

// One key pressed at once stops the cycle at the end of its first pass, and
// the hold throws it away; the second, a second after that pass has ended,
// ends the hold.
constexpr uint32_t FirstStopMs = (FadeInSteps + PassSteps) * 15;
constexpr uint32_t StopKeyMs = 0;
constexpr uint32_t LastKeyMs = FirstStopMs + 1000;

}  // namespace

bool Record(Recording& recording, std::string& error) {
  recording.steps.clear();
  recording.step_ms.clear();
  bool have_advert = false;

  sim::Reset();
  sim::FailFileAttributes(FileNotFound);
  sim::KeyAt(StopKeyMs);
  sim::KeyAt(LastKeyMs);
  // The banner's colour lives in DAC entry 2, and the cycle is the only
  // writer of the DAC: the first write to the index port is the moment the
  // advertisement stands complete in its standard colours.
  sim::OnOutPort([&](uint16_t port, uint8_t) {
    if (port == pc::DacWriteIndexPort && !have_advert) {
      recording.advert = sim::Vga();
      have_advert = true;
    }
  });
  sim::OnPause([&] { recording.steps.push_back(sim::Vga()); });

  int code = 0;
  try {
    code = sim::Run(kestravo::Run);
  } catch (const sim::Hung& hung) {
    error = hung.what();
  }
  sim::OnOutPort(nullptr);
  sim::OnPause(nullptr);
  if (!error.empty()) return false;

  for (const sim::PauseRecord& pause : sim::Pauses()) recording.step_ms.push_back(pause.delay_ms);
  recording.sign_off = sim::Vga();
  if (code != 0) {
    error = "the run ended with exit code " + std::to_string(code);
    return false;
  }
  if (!have_advert) {
    error = "the run never wrote the DAC";
    return false;
  }
  if (recording.steps.size() != FadeInSteps + PassSteps) {
    error = "the cycle ran " + std::to_string(recording.steps.size()) + " steps, not " +
            std::to_string(FadeInSteps + PassSteps);
    return false;
  }
  return true;
}

}  // namespace recorder
