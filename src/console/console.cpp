/*
 * Sends console text through one checked write, which throws on failure and tracks whether the
 * current line is still open. The help text and the fatal exits write the same way and then end in
 * Halt, which runs the registered shut-down steps before it closes the console and ends the
 * process.
 */
#include "console/console.h"

#include "platform/platform.h"
#include "platform/rtl.h"

#include <vector>

namespace {

bool LineIsOpen = false;

void CheckedWrite(std::string_view Text) {
  // Empty text leaves the flag as it was and has no last character to read. The flag changes
  // before the write, so even a failed write counts.
  if (!Text.empty()) {
    LineIsOpen = Text.back() != '\n';
  }
  if (!plat::ConsoleWrite(Text)) {
    const int Code = plat::LastError();
    throw rtl::EInOutError(SystemMessage(Code), Code);
  }
}

// Built on first use, so registration works even during static initialisation.
std::vector<std::function<void()>>& ExitProcs() {
  static std::vector<std::function<void()>> Procs;
  return Procs;
}

constexpr const char* HelpLines[] = {
    "The MORVEL utility is designed to simplify keeping two directory trees",
    "synchronised with each other.  This utility understands long filenames",
    "and UNC (network) directory specifications.",
    "",
    "Syntax:",
    "    MORVEL dirname1 dirname2 [/MS | /ABS | /PP] [/F] [/Q1] [/1] [/X]",
    "",
    "where",
    "    /MS   - selects Master-slave mode,",
    "    /ABS  - selects Absolute Master-slave mode,",
    "    /PP   - selects Peer-peer mode (default),",
    "    /F    - forces copying over read-only files,",
    "    /Q1   - makes MORVEL's output slightly quieter (less verbose),",
    "    /1    - performs only the first phase of the operation, and",
    "    /X    - simulates the actions only (does not actually do them).",
    "",
    "Please see the file MORVEL.TXT for a more detailed explanation of this",
    "utility.",
};

} // namespace

void Write(std::string_view Text) {
  CheckedWrite(Text);
}

void WriteLn(std::string_view Text) {
  CheckedWrite(Text);
  CheckedWrite("\r\n");
}

void Flush() {
  if (!plat::ConsoleFlush()) {
    const int Code = plat::LastError();
    throw rtl::EInOutError(SystemMessage(Code), Code);
  }
}

bool LineOpen() {
  return LineIsOpen;
}

void WriteProgress(std::string_view Text) {
  Write(Text);
  Flush();
}

void ShowHelp() {
  for (const char* Line : HelpLines) {
    WriteLn(Line);
  }
  Halt(0);
}

void FatalError(const std::string& Message, bool ShowHint) {
  WriteLn("Error: " + Message);
  if (ShowHint) {
    WriteLn("       (Use \"/?\" as a parameter for a command-line summary)");
  }
  Halt(1);
}

void FatalSysError(const std::string& Message) {
  // Taken before anything is written, so that it is the failed operation's.
  const int Code = plat::LastError();
  WriteLn("Error: " + Message);
  WriteLn("       System message: " + SystemMessage(Code));
  Halt(1);
}

std::string SystemMessage(int Code) {
  return TrimSystemMessage(plat::ErrorText(Code));
}

std::string TrimSystemMessage(std::string_view Text) {
  // The limit applies before trimming: 256 characters ending in a full stop give an empty result,
  // not 255 characters.
  if (Text.size() > 255) {
    return {};
  }
  // The cast keeps bytes from 128 up from turning negative where char is signed, which would trim
  // them as blanks.
  while (!Text.empty() && (Text.back() == '.' || static_cast<unsigned char>(Text.back()) <= 32)) {
    Text.remove_suffix(1);
  }
  return std::string(Text);
}

void AddExitProc(std::function<void()> Proc) {
  ExitProcs().push_back(std::move(Proc));
}

void Halt(int Code) {
  auto& Procs = ExitProcs();
  // Each step leaves the list before it runs. A step that calls Halt itself therefore continues
  // with the remaining ones instead of starting over, and one registered meanwhile runs next.
  while (!Procs.empty()) {
    auto Proc = std::move(Procs.back());
    Procs.pop_back();
    Proc();
  }
  plat::ConsoleClose();
  plat::EndProcess(Code);
}
