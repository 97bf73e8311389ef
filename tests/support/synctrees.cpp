#include "support/synctrees.h"

#include <algorithm>
#include <cstdlib>

#ifndef MORVEL_FAULTSHIM
#define MORVEL_FAULTSHIM "" // no fault injection on this platform
#endif

namespace fx {

namespace {

const std::string Rule(72, '\xC4');

bool Has(const TSwitches& Switches, const std::string& Switch) {
  return std::find(Switches.begin(), Switches.end(), Switch) != Switches.end();
}

struct TMode {
  std::string Name;
  std::string Label1;
  std::string Label2;
};

TMode ModeOf(const TSwitches& Switches) {
  if (Has(Switches, "/MS")) {
    return {"Master-slave", "Master directory", "Slave directory"};
  }
  if (Has(Switches, "/ABS")) {
    return {"Absolute Master-slave", "Master directory", "Slave directory"};
  }
  return {"Peer-peer", "Directory 1", "Directory 2"};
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

std::string TSyncTrees::Fill(std::string Text, const TSwitches& Switches) const {
  const TMode Mode = ModeOf(Switches);
  ReplaceAll(Text, "{D1}", D1());
  ReplaceAll(Text, "{D2}", D2());
  ReplaceAll(Text, "{one}", HostOne());
  ReplaceAll(Text, "{two}", HostTwo());
  ReplaceAll(Text, "{1}", Mode.Label1);
  ReplaceAll(Text, "{2}", Mode.Label2);
  return Text;
}

std::string TSyncTrees::Expected(const TSwitches& Switches, const std::vector<TTextLines>& Passes,
                                 std::optional<int> Total) const {
  const TMode Mode = ModeOf(Switches);
  const bool Peer = Mode.Name == "Peer-peer";
  TTextLines Text = {"Synchronising directories in " + Mode.Name + " mode.",
                     (Peer ? "    Directory 1:  " : "    Master directory:  ") + D1(),
                     (Peer ? "    Directory 2:  " : "    Slave directory:   ") + D2()};
  if (Has(Switches, "/F")) {
    Text.emplace_back("    Forcing actions (even if target is read-only).");
  }
  if (Has(Switches, "/1")) {
    Text.emplace_back("    Performing first phase only.");
  }
  if (Has(Switches, "/Q1")) {
    Text.emplace_back("    Using a slightly quieter (less verbose) mode.");
  }
  if (Has(Switches, "/X")) {
    Text.emplace_back("    Performing SIMULATION only.");
  }
  Text.emplace_back("");
  Text.push_back("Searching for files in " + D1() + "... " + std::to_string(Count1) + " entries.");
  Text.push_back("Searching for files in " + D2() + "... " + std::to_string(Count2) + " entries.");
  for (std::size_t Pass = 0; Pass < Passes.size(); ++Pass) {
    Text.insert(Text.end(),
                {"", Rule, "Processing entries in " + (Pass == 0 ? D1() : D2()) + "... ", ""});
    for (const auto& Line : Passes[Pass]) {
      Text.push_back(Fill(Line, Switches));
    }
  }
  if (Total) {
    Text.insert(Text.end(), {"", Rule,
                             "Processed a total of " + std::to_string(*Total) + " entries" +
                                 (Has(Switches, "/X") ? " (Simulation only)" : "") + "."});
  }
  return Banner() + Lines(Text);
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
