// The output a run is expected to write, built from its parts: the banner,
// the settings summary, the scan lines, each pass with its header, the
// total. Every test that compares a run's output builds it from these.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace fx {

using TTextLines = std::vector<std::string>;

// The banner every run starts with.
std::string Banner();
// Lines joined with CR LF, each followed by one, as a run whose output is
// redirected writes them (AsRedirected). A line that the program leaves
// open (a progress text before an error) is a line here too: the program
// ends it before it writes the error.
std::string Lines(const TTextLines& Text);
// The banner, then the lines of every part in turn.
std::string Output(const std::vector<TTextLines>& Parts);

// "       System message: " and the system's text for Code, as the program
// writes it after a failed call.
std::string SystemMessageLine(int Code);

// The line of box-drawing characters before each pass and before the total.
std::string RuleLine();

enum TRunMode { rmPeerPeer, rmMasterSlave, rmAbsolute };

// What the summary at the start of a run shows.
struct TShownSettings {
  TRunMode Mode = rmPeerPeer;
  std::string Dir1{}; // both directories in the program's form
  std::string Dir2{};
  bool Force = false;
  bool FirstPhaseOnly = false;
  bool Quiet = false;
  bool Simulate = false;
};

// The names the action lines give directory 1 and directory 2 in Mode
// ("Directory 1", "Master directory").
std::string Label1(TRunMode Mode);
std::string Label2(TRunMode Mode);

// The summary of the settings, followed by an empty line.
TTextLines SettingsLines(const TShownSettings& Settings);
// The line of the scan of Dir with the number of entries it found; with no
// count, the line as a scan that fails leaves it.
std::string ScanLine(const std::string& Dir, std::optional<std::size_t> Count);
// A pass over the entries of Dir: its header, then the action lines.
TTextLines PassLines(const std::string& Dir, const TTextLines& Actions);
// The total at the end of a run that did not fail.
TTextLines TotalLines(int Total, bool Simulate);
// The line of an entry left alone because the tree named Label holds its
// name (Relative, below the roots) in more than one letter case.
std::string CaseTwinLine(const std::string& Relative, const std::string& Label);

} // namespace fx
