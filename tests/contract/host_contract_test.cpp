// What every host that keeps a virtual VGA owes the program, as one table
// run against each (cmake/KestravoHost.cmake lists them): its VGA powered
// on before the program's first service, the shared services acting on
// it, each of the host's own services ending a run of keyboard tests
// (vga::OtherService), and a service called on an unpowered VGA refused
// with a message and a clean stop, never a crash. Each host's adapter
// (host.h) says how it is powered up and how a program's exit ends there.
#include <gtest/gtest.h>

#include <functional>

#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/vga/services.h"
#include "tests/contract/host.h"

namespace {

class HostContract : public ::testing::Test {
 protected:
  void SetUp() override { contract::PowerUp(); }
};

TEST_F(HostContract, TheVgaIsPoweredOnInModeThree) {
  EXPECT_TRUE(vga::machine.powered);
  EXPECT_EQ(pc::ColourTextMode, pc::VideoMode());
  EXPECT_EQ(pc::Columns, pc::ScreenColumns());
  EXPECT_EQ(pc::ModeRows, pc::ScreenRows());
}

TEST_F(HostContract, TheSharedServicesActOnTheVga) {
  pc::WriteCell(79, 24, pc::Cell{'K', 0x1E});
  EXPECT_EQ('K', pc::ReadCell(79, 24).ch);
  EXPECT_EQ(0x1E, pc::ReadCell(79, 24).attr);
  EXPECT_EQ('K', vga::machine.cells[24][79].ch);
  pc::SetCursorPosition(5, 7);
  int column = -1, row = -1;
  pc::CursorPosition(column, row);
  EXPECT_EQ(5, column);
  EXPECT_EQ(7, row);
  pc::OutPort(pc::DacWriteIndexPort, 2);
  for (uint8_t component : {0x3F, 0x20, 0x01}) pc::OutPort(pc::DacDataPort, component);
  EXPECT_EQ((vga::Rgb{0x3F, 0x20, 0x01}), vga::machine.dac[2]);
  pc::SetVideoMode(pc::ColourTextMode);
  EXPECT_EQ(' ', pc::ReadCell(79, 24).ch) << "a mode set clears the screen";
}

struct OwnService {
  const char* name;
  std::function<void()> call;
};

// The host's own services (all of pc.h that services.h does not define)
// but the ones that wait for a key or end the program.
const OwnService OwnServices[] = {
    {"Pause", [] { pc::Pause(1); }},
    {"ClearBreak", [] { pc::ClearBreak(); }},
    {"SetFileAttributes", [] { pc::SetFileAttributes("KESTRAVO-CONTRACT-NO-SUCH-FILE", 0x01); }},
};

TEST_F(HostContract, EachOwnServiceEndsARunOfKeyboardTests) {
  for (const OwnService& service : OwnServices) {
    EXPECT_FALSE(pc::KeyPending()) << service.name;
    ASSERT_TRUE(pc::KeyTestMayWait(vga::idle)) << "a keyboard test that found nothing, before " << service.name;
    pc::BreakPending();
    EXPECT_TRUE(pc::KeyTestMayWait(vga::idle)) << "a break test is part of the polling";
    service.call();
    EXPECT_FALSE(pc::KeyTestMayWait(vga::idle)) << service.name << " must call vga::OtherService() first";
  }
}

void WriteOnAnUnpoweredVga() {
  vga::machine = vga::Machine{};
  pc::WriteCell(0, 0, pc::Cell{'K', 0x07});
}

void ReadOnAnUnpoweredVga() {
  vga::machine = vga::Machine{};
  pc::ScreenRows();
}

TEST_F(HostContract, AServiceOnAnUnpoweredVgaIsRefusedWithAMessage) {
  for (void (*program)() : {WriteOnAnUnpoweredVga, ReadOnAnUnpoweredVga})
    EXPECT_EXIT(exit(contract::RunOnHost(program)), ::testing::ExitedWithCode(vga::UnpoweredExitCode),
                "before the host powered on its VGA \\(vga::PowerOn, in pc::Start\\)");
}

}  // namespace
