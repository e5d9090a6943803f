#include "pc/simulated/record.h"

#include "pc/simulated/sim.h"
#include "run/run.h"

namespace sim {

bool Record(const RecordOptions& options, Recording& recording, std::string& error) {
  recording.steps.clear();
  recording.step_ms.clear();
  recording.exit_code = -1;
  bool have_advert = false;

  Reset(options.startup_mode);
  if (options.rows == pc::MostRows) FiftyRowsOfText();
  FailFileAttributes(pc::DosFileNotFound);
  if (options.stop_key_ms != Never) KeyAt(options.stop_key_ms);
  if (options.last_key_ms != Never) KeyAt(options.last_key_ms);
  if (options.break_ms != Never) BreakAt(options.break_ms);
  // The banner's colour lives in DAC entry 2, and the cycle is the only
  // writer of the DAC: its first write, to the index port, finds the
  // advertisement complete in its standard colours.
  OnPortWrite([&] {
    if (!have_advert) recording.advert = Vga();
    have_advert = true;
  });
  OnPause([&] { recording.steps.push_back(Vga()); });

  error.clear();
  try {
    recording.exit_code = Run(kestravo::Run);
  } catch (const Hung& hung) {
    error = hung.what();
  }
  OnPortWrite(nullptr);
  OnPause(nullptr);
  for (const PauseRecord& pause : Pauses()) recording.step_ms.push_back(pause.delay_ms);
  recording.last = Vga();
  if (!have_advert) recording.advert = recording.last;
  return error.empty();
}

bool RecordWholeRun(Recording& recording, std::string& error) {
  if (!Record(RecordOptions{}, recording, error)) return false;
  if (recording.exit_code != 0) {
    error = "the run ended with exit code " + std::to_string(recording.exit_code);
    return false;
  }
  if (recording.steps.size() != FirstStopSteps) {
    error = "the cycle ran " + std::to_string(recording.steps.size()) + " steps, not " +
            std::to_string(FirstStopSteps);
    return false;
  }
  return true;
}

}  // namespace sim
