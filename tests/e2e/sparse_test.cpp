// A sparse file is copied with its holes: only its data is written, so the
// copy takes up about as little storage as the file itself, whichever way
// the data goes across. The runs are made without the tree fixture's
// reading of both trees, which would read the whole size of the file.
#include "support/synctrees.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using fx::T0;

TEST(Sparse, ACopyKeepsTheHolesOfASparseFile) {
  constexpr std::uint64_t Size = std::uint64_t{1} << 30;
  constexpr std::uint64_t Middle = Size / 2;
  const struct {
    const char* What;
    std::vector<std::string> Fault;
    std::vector<std::string> Fired;
  } Cases[] = {
      {"copied in the kernel", {}, {}},
      {"copied through the process",
       {"FAULT_CALL=ioctl,copy_file_range", "FAULT_PATH={two}/", "FAULT_ERRNO=EXDEV",
        "FAULT_COUNT=99"},
       {"copy_file_range({one}/big.bin, {two}/*) = -1 EXDEV (injected)"}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.What);
    fx::TSyncTrees Trees({}, {});
    const std::string Source = Trees.HostOne() + "/big.bin";
    const std::string Copy = Trees.HostTwo() + "/big.bin";
    if (!fx::MakeSparseFile(Source, Size, T0)) {
      GTEST_SKIP() << fx::NoSparseFiles;
    }
    fx::WriteAt(Source, 0, "head");
    fx::WriteAt(Source, Middle, "middle");
    fx::SetMtime(Source, T0);
    const std::uint64_t Used = fx::AllocatedBytes(Source);

    fx::TRunOptions Options;
    if (!Case.Fault.empty()) {
      Options.Env = Trees.FaultRunEnv(Case.Fault, {"/MS"});
    }
    const auto Run = fx::RunMorvel({Trees.HostOne(), Trees.HostTwo(), "/MS"}, Options);
    const fx::TShownSettings Shown = Trees.ShownSettings({"/MS"});
    EXPECT_EQ(Run.Out, fx::Output({fx::SettingsLines(Shown),
                                   {fx::ScanLine(Trees.D1(), 1), fx::ScanLine(Trees.D2(), 0)},
                                   fx::PassLines(Trees.D1(), {"big.bin: Copying new file to "
                                                              "Slave directory... done."}),
                                   fx::PassLines(Trees.D2(), {}),
                                   fx::TotalLines(1, false)}));
    EXPECT_EQ(Run.ExitCode, 0);
    if (!Case.Fired.empty()) {
      EXPECT_TRUE(Trees.Recorded(Case.Fired));
    }
    ASSERT_EQ(fx::FileSize(Copy), Size);
    EXPECT_EQ(fx::ReadAt(Copy, 0, 6), std::string("head\0\0", 6));
    EXPECT_EQ(fx::ReadAt(Copy, Middle - 1, 8), std::string("\0middle\0", 8));
    EXPECT_EQ(fx::ReadAt(Copy, Size - 4, 8), std::string(4, '\0'));
    EXPECT_EQ(fx::Mtime(Copy), T0);
    // About what the source takes up: a few blocks, never its whole size.
    EXPECT_LE(fx::AllocatedBytes(Copy), Used + (std::uint64_t{1} << 20)) << "source: " << Used;
  }
}

} // namespace
