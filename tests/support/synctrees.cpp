/*
 * Sets up two trees, runs the binary over them, and builds the text and the fault log entries that
 * a test compares with the outcome. Run and Start count the entries of both trees just before the
 * program starts; Expected puts those counts into the scan lines, so it has to be called after one
 * of them and describes the latest run. Fill turns placeholders into paths for expected lines and
 * fault settings, and FaultEvents does the reverse for paths in the log, so that patterns need not
 * know the temporary directory.
 */
#include "support/synctrees.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#ifndef MORVEL_FAULTSHIM
#define MORVEL_FAULTSHIM "" // no fault injection on this platform
#endif

namespace fx {

namespace {

bool Has(const TSwitches& Switches, const std::string& Switch) {
  return std::find(Switches.begin(), Switches.end(), Switch) != Switches.end();
}

// From must not be empty, as an empty text is found at every position.
void ReplaceAll(std::string& Text, const std::string& From, const std::string& To) {
  // The search goes on behind the text just put in, so a To that contains From is not replaced
  // again.
  for (std::size_t At = Text.find(From); At != std::string::npos;
       At = Text.find(From, At + To.size())) {
    Text.replace(At, From.size(), To);
  }
}

// Whether Text matches Pattern as a whole, '*' in Pattern standing for any
// run of characters.
bool Matches(const std::string& Text, const std::string& Pattern) {
  // On a mismatch the last '*' takes one more character and matching resumes behind it. With Text
  // "abcb" and Pattern "a*b", the '*' first takes nothing and 'b' matches at 1, but text is left
  // over; Resume moves to 2, where 'c' fails, then to 3, where the final 'b' fits and both ends
  // are reached.
  std::size_t T = 0;
  std::size_t P = 0;
  std::size_t Star = std::string::npos; // the last '*' seen in Pattern
  std::size_t Resume = 0;               // where in Text that '*' stops for now
  while (T < Text.size()) {
    if (P < Pattern.size() && Pattern[P] == '*') {
      Star = P++;
      Resume = T;
    } else if (P < Pattern.size() && Pattern[P] == Text[T]) {
      ++P;
      ++T;
    } else if (Star != std::string::npos) {
      // Going back to the last '*' is enough: an earlier one that took more would just leave less
      // text for the rest.
      P = Star + 1;
      T = ++Resume;
    } else {
      return false;
    }
  }
  // A '*' at the end may stand for nothing, so "ab" matches "ab*".
  while (P < Pattern.size() && Pattern[P] == '*') {
    ++P;
  }
  return P == Pattern.size();
}

} // namespace

TSyncTrees::TSyncTrees(const TTree& One, const TTree& Two) {
  // The roots are made first so that they exist even for an empty tree, for which WriteTree makes
  // no directory.
  MakeDirs(HostOne());
  MakeDirs(HostTwo());
  WriteTree(HostOne(), One);
  WriteTree(HostTwo(), Two);
}

TRunResult TSyncTrees::Run(const TSwitches& Switches, const TRunOptions& Options) {
  // Counted before the run, because the program may add and delete entries, while its scan lines
  // tell what it found at the start.
  Count1 = One().size();
  Count2 = Two().size();
  TSwitches Args = {HostOne(), HostTwo()};
  Args.insert(Args.end(), Switches.begin(), Switches.end());
  return RunMorvel(Args, Options);
}

std::future<TRunResult> TSyncTrees::Start(const TSwitches& Switches, const TRunOptions& Options) {
  // The counts must be taken before the start; afterwards the program may already be changing the
  // trees.
  Count1 = One().size();
  Count2 = Two().size();
  TSwitches Args = {HostOne(), HostTwo()};
  Args.insert(Args.end(), Switches.begin(), Switches.end());
  return StartMorvel(Args, Options);
}

TShownSettings TSyncTrees::ShownSettings(const TSwitches& Switches) const {
  // /MS is looked for first, so it decides the mode when /ABS is given as well. Switches are
  // compared exactly, including their case.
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
  // The labels for "{1}" and "{2}" depend on the mode, so the same Switches as for the run have to
  // be passed.
  const TRunMode Mode = ShownSettings(Switches).Mode;
  ReplaceAll(Text, "{D1}", D1());
  ReplaceAll(Text, "{D2}", D2());
  ReplaceAll(Text, "{one}", HostOne());
  ReplaceAll(Text, "{two}", HostTwo());
  ReplaceAll(Text, "{root}", Root());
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
    // The first pass is headed by directory 1 and the second by directory 2.
    Parts.push_back(PassLines(Pass == 0 ? D1() : D2(), Actions));
  }
  // This asks whether a total was given, not whether it is zero: a total of 0 still gets its line.
  if (Total) {
    Parts.push_back(TotalLines(*Total, Has(Switches, "/X")));
  }
  return Output(Parts);
}

std::vector<std::string> TSyncTrees::FaultRunEnv(const std::vector<std::string>& Settings,
                                                 const TSwitches& Switches) const {
  std::vector<std::string> Filled;
  Filled.reserve(Settings.size() + 1);
  for (const auto& Setting : Settings) {
    Filled.push_back(Fill(Setting, Switches));
  }
  // '/' binds tighter than '+', so the path of the log is built first and then put behind the
  // name.
  Filled.push_back("FAULT_LOG=" + Dir / "faults.log");
  return FaultEnv(Filled);
}

std::vector<std::string> TSyncTrees::FaultEvents() const {
  const std::string Log = Dir / "faults.log";
  std::vector<std::string> Events;
  // Without a log there are no events, which is not a failure by itself.
  if (!Exists(Log)) {
    return Events;
  }
  const std::string Text = ReadFile(Log);
  for (std::size_t At = 0; At < Text.size();) {
    std::size_t End = Text.find('\n', At);
    // A last line without a line end still counts, and a final line end adds no empty event:
    // "a\nb\n" gives "a" and "b".
    End = End == std::string::npos ? Text.size() : End;
    std::string Line = Text.substr(At, End - At);
    // The trees before the directory that holds them, whose path theirs start with.
    ReplaceAll(Line, HostOne(), "{one}");
    ReplaceAll(Line, HostTwo(), "{two}");
    ReplaceAll(Line, Root(), "{root}");
    Events.push_back(Line);
    At = End + 1;
  }
  return Events;
}

testing::AssertionResult TSyncTrees::Recorded(const std::vector<std::string>& Patterns) const {
  const std::vector<std::string> Events = FaultEvents();
  std::string Missing;
  for (const auto& Pattern : Patterns) {
    // Order and number do not matter: one event may satisfy several patterns, and an empty list of
    // patterns succeeds. RecordedTimes is there for counting.
    if (std::none_of(Events.begin(), Events.end(),
                     [&](const std::string& Event) { return Matches(Event, Pattern); })) {
      Missing += "\n  " + Pattern;
    }
  }
  if (Missing.empty()) {
    return testing::AssertionSuccess();
  }
  std::string Log;
  for (const auto& Event : Events) {
    Log += "\n  " + Event;
  }
  return testing::AssertionFailure() << "no event matches:" << Missing << "\nthe log:" << Log;
}

std::size_t TSyncTrees::RecordedTimes(const std::string& Pattern) const {
  const std::vector<std::string> Events = FaultEvents();
  return static_cast<std::size_t>(
      std::count_if(Events.begin(), Events.end(),
                    [&](const std::string& Event) { return Matches(Event, Pattern); }));
}

bool HeldAtPause(const std::string& PauseFile, std::future<TRunResult>& Run) {
  // Steps of a millisecond: long enough for any machine, short of the
  // fault library's own limit.
  constexpr int HoldSteps = 15000;
  // 15000 steps of at least 1 ms make about 15 seconds.
  for (int Step = 0; Step < HoldSteps; ++Step) {
    if (Exists(PauseFile)) {
      return true;
    }
    if (Run.wait_for(std::chrono::milliseconds(1)) == std::future_status::ready) {
      // The pause file may have appeared between the look above and the end of the run, so it is
      // looked for once more.
      return Exists(PauseFile);
    }
  }
  ADD_FAILURE() << "the run neither paused nor ended";
  return false;
}

std::vector<std::string> FaultEnv(const std::vector<std::string>& Settings) {
  // The sanitizers' run-time wants to be loaded first; the library comes
  // before it.
  const char* Asan = std::getenv("ASAN_OPTIONS");
  // Options already set are kept in front, joined by ':': "detect_leaks=0" becomes
  // "detect_leaks=0:verify_asan_link_order=0".
  std::vector<std::string> Env = {
      std::string("LD_PRELOAD=") + MORVEL_FAULTSHIM,
      "ASAN_OPTIONS=" +
          std::string(Asan != nullptr && *Asan != '\0' ? std::string(Asan) + ":" : "") +
          "verify_asan_link_order=0"};
  Env.insert(Env.end(), Settings.begin(), Settings.end());
  return Env;
}

} // namespace fx
