#include "cmdline/options.h"

#include "cmdline/par.h"
#include "support/redirect.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

void UseCommandLine(const std::string& Line) {
  ParamObj = std::make_unique<TPar>(Line, CharSetOf("/"), CharSetOf("+,;="), CharSetOf("\t\n\r "),
                                    CharSetOf("\""));
}

// Starts from settings unlike the defaults, so that a missing reset shows.
TSyncSettings Parse(const std::string& Line) {
  UseCommandLine(Line);
  TSyncSettings S{"old1", "old2", smAbsoluteMasterSlave, true, true, true, true};
  ParseCommandLine(S.Dir1, S.Dir2, S.Mode, S.Force, S.Quiet, S.FirstPhaseOnly, S.Simulate);
  return S;
}

TEST(ParseCommandLine, AcceptsDirectoriesModesAndFlags) {
  constexpr bool T = true;
  constexpr bool F = false;
  const struct {
    const char* Line;
    TSyncSettings Expected; // Dir1, Dir2, Mode, Force, Quiet, FirstPhaseOnly, Simulate
  } Cases[] = {
      {"prog d1 d2", {"d1", "d2", smPeerPeer, F, F, F, F}},
      {"prog d1 d2 /ms", {"d1", "d2", smMasterSlave, F, F, F, F}},
      {"prog /Ms d1 d2", {"d1", "d2", smMasterSlave, F, F, F, F}},
      {"prog d1 /m d2", {"d1", "d2", smMasterSlave, F, F, F, F}},
      {"prog d1 d2 /aBs", {"d1", "d2", smAbsoluteMasterSlave, F, F, F, F}},
      {"prog d1 d2 /a", {"d1", "d2", smAbsoluteMasterSlave, F, F, F, F}},
      {"prog d1 d2 /pp", {"d1", "d2", smPeerPeer, F, F, F, F}},
      {"prog d1 d2 /P", {"d1", "d2", smPeerPeer, F, F, F, F}},
      // The same mode again, under the same or the other name.
      {"prog /MS d1 /M d2 /ms", {"d1", "d2", smMasterSlave, F, F, F, F}},
      {"prog /abs /A d1 d2", {"d1", "d2", smAbsoluteMasterSlave, F, F, F, F}},
      {"prog /PP /p d1 d2", {"d1", "d2", smPeerPeer, F, F, F, F}},
      {"prog d1 d2 /f", {"d1", "d2", smPeerPeer, T, F, F, F}},
      {"prog d1 d2 /q1", {"d1", "d2", smPeerPeer, F, T, F, F}},
      {"prog d1 d2 /1", {"d1", "d2", smPeerPeer, F, F, T, F}},
      {"prog d1 d2 /x", {"d1", "d2", smPeerPeer, F, F, F, T}},
      // Flags may be repeated and mixed with the directories.
      {"prog /X /x /F d1 /Q1 /q1 /1 /f d2 /1", {"d1", "d2", smPeerPeer, T, T, T, T}},
      {"prog d1/X/ms d2", {"d1", "d2", smMasterSlave, F, F, F, T}},
      // An empty directory argument leaves its slot to the next one.
      {"prog \"\" d1 \"\" d2", {"d1", "d2", smPeerPeer, F, F, F, F}},
      {"prog d1,,d2", {"d1", "d2", smPeerPeer, F, F, F, F}},
      // Only "/" introduces a switch.
      {"prog -MS d2", {"-MS", "d2", smPeerPeer, F, F, F, F}},
      // A quoted switch is still a switch.
      {"prog \"/X\" d1 d2", {"d1", "d2", smPeerPeer, F, F, F, T}},
      // Directory texts are taken as they are.
      {"prog \"C:\\Program Files\\\" \\\\srv\\share\\\\",
       {"C:\\Program Files\\", "\\\\srv\\share\\\\", smPeerPeer, F, F, F, F}},
  };
  for (const auto& Case : Cases) {
    const TSyncSettings S = Parse(Case.Line);
    const TSyncSettings& E = Case.Expected;
    EXPECT_EQ(S.Dir1, E.Dir1) << Case.Line;
    EXPECT_EQ(S.Dir2, E.Dir2) << Case.Line;
    EXPECT_EQ(S.Mode, E.Mode) << Case.Line;
    EXPECT_EQ(S.Force, E.Force) << Case.Line;
    EXPECT_EQ(S.Quiet, E.Quiet) << Case.Line;
    EXPECT_EQ(S.FirstPhaseOnly, E.FirstPhaseOnly) << Case.Line;
    EXPECT_EQ(S.Simulate, E.Simulate) << Case.Line;
  }
}

// A quoted "/?" is a switch, but not the help switch, which is searched for
// among the parameters that the switch character itself introduced. On POSIX
// no argument list produces such a line, so it is tested here.
TEST(ParseCommandLineDeathTest, QuotedHelpSwitchIsAnUnknownOption) {
  EXPECT_EXIT(
      {
        fx::StdoutToStderr();
        Parse("prog \"/?\"");
      },
      testing::ExitedWithCode(1),
      std::string("^Error: Unknown command-line option: /\\?") + fx::CapturedLineEnd +
          "       \\(Use \"/\\?\" as a parameter for a command-line summary\\)" +
          fx::CapturedLineEnd + "$");
}

} // namespace
