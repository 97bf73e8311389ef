// The switches and directory arguments of the command line, turned into the
// settings of the run, and the summary of those settings.
#include "cmdline/options.h"

#include "base/dirpath.h"
#include "cmdline/dirargs.h"
#include "cmdline/par.h"
#include "console/console.h"
#include "platform/platform.h"
#include "platform/rtl.h"

const char* const ModeNames[3] = {"Master-slave", "Absolute Master-slave", "Peer-peer"};

namespace {

// Accepts a mode switch. The same mode may be given again, under either of
// its names; a different one after any mode switch is an error, even when the
// first one named the default mode.
void SetMode(int Index, TSyncMode NewMode, TSyncMode& Mode, bool& ModeSet) {
  if (ModeSet && NewMode != Mode) {
    FatalError(rtl::Format("Trying to set the mode more than once (Parameter %s).",
                           {rtl::UpperCaseAscii(ParamObj->ParamText(Index))}),
               false);
  }
  Mode = NewMode;
  ModeSet = true;
}

} // namespace

void ParseCommandLine(std::string& Dir1, std::string& Dir2, TSyncMode& Mode, bool& Force,
                      bool& Quiet, bool& FirstPhaseOnly, bool& Simulate) {
  const TPar& Par = *ParamObj;
  // A "/?" anywhere wins over every other parameter, valid or not.
  if (Par.FindSwitch("?", 0) != 0 || Par.ParamCount() < 1) {
    ShowHelp();
  }
  Dir1.clear();
  Dir2.clear();
  Force = false;
  Quiet = false;
  FirstPhaseOnly = false;
  Simulate = false;
  Mode = smPeerPeer;
  bool ModeSet = false;

  // A parameter that the command line could not carry as it was typed is
  // refused where it stands: taken as it arrived, it would name something
  // else.
  std::string Unwritten;
  const int UnwrittenAt = plat::UnwrittenArgument(Unwritten);
  const int Count = Par.ParamCount();
  for (int I = 1; I <= Count; ++I) {
    if (I == UnwrittenAt) {
      FatalError(rtl::Format("Command-line parameter cannot be used as typed: %s", {Unwritten}),
                 true);
    }
    if (!Par.IsSwitch(I)) {
      // A directory argument, taken as typed. An empty one leaves its slot
      // empty for the next.
      if (Dir1.empty()) {
        Dir1 = Par.ParamText(I);
      } else if (Dir2.empty()) {
        Dir2 = Par.ParamText(I);
      } else {
        FatalError("Too many command-line parameters specified.", true);
      }
    } else if (Par.SwitchEquals(I, "PP") || Par.SwitchEquals(I, "P")) {
      SetMode(I, smPeerPeer, Mode, ModeSet);
    } else if (Par.SwitchEquals(I, "MS") || Par.SwitchEquals(I, "M")) {
      SetMode(I, smMasterSlave, Mode, ModeSet);
    } else if (Par.SwitchEquals(I, "ABS") || Par.SwitchEquals(I, "A")) {
      SetMode(I, smAbsoluteMasterSlave, Mode, ModeSet);
    } else if (Par.SwitchEquals(I, "F")) {
      Force = true;
    } else if (Par.SwitchEquals(I, "Q1")) {
      Quiet = true;
    } else if (Par.SwitchEquals(I, "1")) {
      FirstPhaseOnly = true;
    } else if (Par.SwitchEquals(I, "X")) {
      Simulate = true;
    } else {
      FatalError(
          rtl::Format("Unknown command-line option: %s", {rtl::UpperCaseAscii(Par.ParamText(I))}),
          true);
    }
  }
  if (Dir1.empty() || Dir2.empty()) {
    FatalError("More directory names need to be specified.", true);
  }
}

void ShowSettings(const std::string& Dir1, const std::string& Dir2, TSyncMode Mode, bool Force,
                  bool Quiet, bool FirstPhaseOnly, bool Simulate) {
  WriteLn(rtl::Format("Synchronising directories in %s mode.", {ModeNames[Mode]}));
  const char* const Layout = Mode == smPeerPeer
                                 ? "    Directory 1:  %s\r\n    Directory 2:  %s"
                                 : "    Master directory:  %s\r\n    Slave directory:   %s";
  WriteLn(rtl::Format(Layout, {StripTrailingBackslash(Dir1), StripTrailingBackslash(Dir2)}));
  if (Force) {
    WriteLn("    Forcing actions (even if target is read-only).");
  }
  if (FirstPhaseOnly) {
    WriteLn("    Performing first phase only.");
  }
  if (Quiet) {
    WriteLn("    Using a slightly quieter (less verbose) mode.");
  }
  if (Simulate) {
    WriteLn("    Performing SIMULATION only.");
  }
  WriteLn();
}
