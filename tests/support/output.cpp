/*
 * Builds the text a run should print, piece by piece, for tests to compare with what was captured.
 * The line builders return text without line ends; Lines converts each line with AsRedirected and
 * adds CR LF, and Output puts the banner before the joined parts. Nothing is shared between calls,
 * so the caller alone decides which parts appear and in what order.
 */
#include "support/output.h"

#include "console/console.h"
#include "support/host.h"

namespace fx {

std::string Banner() {
  // The version field is three characters wide, as the project version fills it.
  std::string Version = std::string(MORVEL_VERSION).substr(0, 3);
  // Pads a shorter version, so "2" becomes "2" and two spaces: the text between the side bars
  // stays 12 + 43 + 3 + 12 = 70 wide, matching Rule.
  Version.resize(3, ' ');
  const std::string Rule(70, '\xCD');
  return "\r\n"
         "\xC9" +
         Rule +
         "\xBB\r\n"
         "\xBA            MORVEL:  Directory Tree File Synchroniser v" +
         Version +
         "            \xBA\r\n"
         "\xC8" +
         Rule +
         "\xBC\r\n"
         "\r\n";
}

std::string Lines(const TTextLines& Text) {
  std::string Result;
  for (const auto& Line : Text) {
    Result += AsRedirected(Line);
    Result += "\r\n";
  }
  return Result;
}

std::string Output(const std::vector<TTextLines>& Parts) {
  // The banner brings its own line ends and does not pass through AsRedirected.
  std::string Result = Banner();
  for (const auto& Part : Parts) {
    Result += Lines(Part);
  }
  return Result;
}

std::string SystemMessageLine(int Code) {
  return "       System message: " + SystemMessage(Code);
}

std::string RuleLine() {
  return std::string(72, '\xC4');
}

std::string Label1(TRunMode Mode) {
  return Mode == rmPeerPeer ? "Directory 1" : "Master directory";
}

std::string Label2(TRunMode Mode) {
  return Mode == rmPeerPeer ? "Directory 2" : "Slave directory";
}

TTextLines SettingsLines(const TShownSettings& Settings) {
  // Indexed by Mode, so the order must follow TRunMode.
  const char* const Names[] = {"Peer-peer", "Master-slave", "Absolute Master-slave"};
  const bool Peer = Settings.Mode == rmPeerPeer;
  TTextLines Text = {"Synchronising directories in " + std::string(Names[Settings.Mode]) + " mode.",
                     (Peer ? "    Directory 1:  " : "    Master directory:  ") + Settings.Dir1,
                     (Peer ? "    Directory 2:  " : "    Slave directory:   ") + Settings.Dir2};
  if (Settings.Force) {
    Text.emplace_back("    Forcing actions (even if target is read-only).");
  }
  if (Settings.FirstPhaseOnly) {
    Text.emplace_back("    Performing first phase only.");
  }
  if (Settings.Quiet) {
    Text.emplace_back("    Using a slightly quieter (less verbose) mode.");
  }
  if (Settings.Simulate) {
    Text.emplace_back("    Performing SIMULATION only.");
  }
  Text.emplace_back();
  return Text;
}

std::string ScanLine(const std::string& Dir, std::optional<std::size_t> Count) {
  std::string Line = "Searching for files in " + Dir + "... ";
  // Tests presence, not value: a count of 0 still gives "0 entries.", while no count leaves the
  // line ending in "... ".
  if (Count) {
    Line += std::to_string(*Count) + " entries.";
  }
  return Line;
}

TTextLines PassLines(const std::string& Dir, const TTextLines& Actions) {
  TTextLines Text = {"", RuleLine(), "Processing entries in " + Dir + "... ", ""};
  Text.insert(Text.end(), Actions.begin(), Actions.end());
  return Text;
}

TTextLines TotalLines(int Total, bool Simulate) {
  // The full stop follows the simulation note: 5 gives "5 entries (Simulation only)."
  return {"", RuleLine(),
          "Processed a total of " + std::to_string(Total) + " entries" +
              (Simulate ? " (Simulation only)" : "") + "."};
}

std::string CaseTwinLine(const std::string& Relative, const std::string& Label) {
  return Relative + ": Pairing names that differ only in letter case in " + Label + "... skipped.";
}

} // namespace fx
