#include "support/synctrees.h"

#include <algorithm>
#include <cstdlib>

#ifndef MORVEL_FAULTSHIM
#define MORVEL_FAULTSHIM "" // no fault injection on this platform
#endif

namespace fx {

namespace {

bool Has(const TSwitches& Switches, const std::string& Switch) {
  return std::find(Switches.begin(), Switches.end(), Switch) != Switches.end();
}

void ReplaceAll(std::string& Text, const std::string& From, const std::string& To) {
  for (std::size_t At = Text.find(From); At != std::string::npos;
       At = Text.find(From, At + To.size())) {
    Text.replace(At, From.size(), To);
  }
}

} // namespace

TSyncTrees::TSyncTrees(const TTree& One, const TTree& Two) {
  MakeDirs(HostOne());
  MakeDirs(HostTwo());
  WriteTree(HostOne(), One);
  WriteTree(HostTwo(), Two);
}

TRunResult TSyncTrees::Run(const TSwitches& Switches, const TRunOptions& Options) {
  Count1 = One().size();
  Count2 = Two().size();
  TSwitches Args = {HostOne(), HostTwo()};
  Args.insert(Args.end(), Switches.begin(), Switches.end());
  return RunMorvel(Args, Options);
}

TShownSettings TSyncTrees::ShownSettings(const TSwitches& Switches) const {
  return {.Mode = Has(Switches, "/MS")    ? rmMasterSlave
                  : Has(Switches, "/ABS") ? rmAbsolute
                                          : rmPeerPeer,
          .Dir1 = D1(),
          .Dir2 = D2(),
          .Force = Has(Switches, "/F"),
          .FirstPhaseOnly = Has(Switches, "/1"),
          .Quiet = Has(Switches, "/Q1"),
          .Simulate = Has(Switches, "/X")};
}

std::string TSyncTrees::Fill(std::string Text, const TSwitches& Switches) const {
  const TRunMode Mode = ShownSettings(Switches).Mode;
  ReplaceAll(Text, "{D1}", D1());
  ReplaceAll(Text, "{D2}", D2());
  ReplaceAll(Text, "{one}", HostOne());
  ReplaceAll(Text, "{two}", HostTwo());
  ReplaceAll(Text, "{1}", Label1(Mode));
  ReplaceAll(Text, "{2}", Label2(Mode));
  return Text;
}

std::string TSyncTrees::Expected(const TSwitches& Switches, const std::vector<TTextLines>& Passes,
                                 std::optional<int> Total) const {
  std::vector<TTextLines> Parts = {SettingsLines(ShownSettings(Switches)),
                                   {ScanLine(D1(), Count1), ScanLine(D2(), Count2)}};
  for (std::size_t Pass = 0; Pass < Passes.size(); ++Pass) {
    TTextLines Actions;
    for (const auto& Line : Passes[Pass]) {
      Actions.push_back(Fill(Line, Switches));
    }
    Parts.push_back(PassLines(Pass == 0 ? D1() : D2(), Actions));
  }
  if (Total) {
    Parts.push_back(TotalLines(*Total, Has(Switches, "/X")));
  }
  return Output(Parts);
}

std::vector<std::string> FaultEnv(const std::vector<std::string>& Settings) {
  // The sanitizers' run-time wants to be loaded first; the library comes
  // before it.
  const char* Asan = std::getenv("ASAN_OPTIONS");
  std::vector<std::string> Env = {
      std::string("LD_PRELOAD=") + MORVEL_FAULTSHIM,
      "ASAN_OPTIONS=" +
          std::string(Asan != nullptr && *Asan != '\0' ? std::string(Asan) + ":" : "") +
          "verify_asan_link_order=0"};
  Env.insert(Env.end(), Settings.begin(), Settings.end());
  return Env;
}

} // namespace fx
