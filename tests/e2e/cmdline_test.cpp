// The command line end to end: help, command-line errors, directory errors and
// the settings summary, as the real binary writes them.
//
// On POSIX the binary builds its raw command line from argv: an argument that
// begins with "/" and holds no other "/" is a switch; every other argument is
// quoted, with "/" turned into "\". Host paths therefore appear in messages in
// backslash form (fx::Internal). A quotation mark, which that form cannot
// carry, makes its argument one that the run refuses by name.
#include "support/fixture.h"

#include "platform/platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using TArgs = std::vector<std::string>;

const std::string HintLine = "       (Use \"/?\" as a parameter for a command-line summary)";

std::string HelpText() {
  return fx::Lines({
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
  });
}

std::string ErrorOutput(const std::string& Message, bool Hint) {
  fx::TTextLines Text = {"Error: " + Message};
  if (Hint) {
    Text.push_back(HintLine);
  }
  return fx::Output({Text});
}

std::string SysErrorOutput(const std::string& Message, int Code) {
  return fx::Output({{"Error: " + Message, fx::SystemMessageLine(Code)}});
}

std::string Describe(const TArgs& Args) {
  std::string Text;
  for (const auto& A : Args) {
    Text += "[" + (A.size() > 60 ? A.substr(0, 60) + "..." : A) + "] ";
  }
  return Text;
}

void ExpectRun(const fx::TRunResult& R, const std::string& Out, int ExitCode,
               const std::string& What) {
  EXPECT_EQ(R.Out, Out) << What;
  EXPECT_EQ(R.ExitCode, ExitCode) << What;
  EXPECT_EQ(R.Err, "") << What;
}

// The summary and the scan lines of two empty directories; what the
// synchronisation writes after them is not this test's concern.
void ExpectRunStartsWith(const fx::TRunResult& R, const std::string& Start,
                         const std::string& What) {
  EXPECT_EQ(R.Out.substr(0, Start.size()), Start) << What;
  EXPECT_EQ(R.ExitCode, 0) << What << "\n" << R.Out;
  EXPECT_EQ(R.Err, "") << What;
}

// The program form of a directory as the process sees it from inside: the
// current directory is reported without symbolic links.
std::string Physical(const std::string& HostPath) {
  return fx::Internal(fs::canonical(HostPath).string());
}

// The scan lines of two empty directories.
fx::TTextLines EmptyScans(const std::string& Dir1, const std::string& Dir2) {
  return {fx::ScanLine(Dir1, 0), fx::ScanLine(Dir2, 0)};
}

TEST(CommandLine, NoParametersShowsTheHelp) {
  ExpectRun(fx::RunMorvel({}), fx::Banner() + HelpText(), 0, "no parameters");
}

TEST(CommandLine, HelpSwitchAnywhereWinsOverEverythingElse) {
  const TArgs Cases[] = {
      {"/?"},
      {"/?", "/Q"},
      {"/Q", "/?"},          // an unknown option before it
      {"a", "b", "c", "/?"}, // too many directories
      {"/PP", "/MS", "/?"},  // the mode set twice
      {"x", "/?", "y"},      // directories that do not exist
      {"/?;"},               // followed by a separator
  };
  for (const auto& Args : Cases) {
    ExpectRun(fx::RunMorvel(Args), fx::Banner() + HelpText(), 0, Describe(Args));
  }
}

// Whether an argument holds a quotation mark, which only a host that builds
// the command line itself can pass on as one parameter.
bool HoldsQuotationMark(const TArgs& Args) {
  return std::any_of(Args.begin(), Args.end(),
                     [](const std::string& Arg) { return Arg.find('"') != std::string::npos; });
}

// Whether the arguments make a command line longer than every system passes.
bool LongerThanAnyLine(const TArgs& Args) {
  std::size_t Length = 0;
  for (const std::string& Arg : Args) {
    Length += Arg.size() + 3;
  }
  return Length > 32767;
}

TEST(CommandLine, ErrorsStopAtTheFirstOffendingParameter) {
  const struct {
    TArgs Args;
    std::string Message;
    bool Hint;
  } Cases[] = {
      {{"/Q"}, "Unknown command-line option: /Q", true},
      {{"a", "b", "/msx"}, "Unknown command-line option: /MSX", true},
      {{"a", "b", "/"}, "Unknown command-line option: /", true},
      {{"a", "b", "/q\xE9x"}, "Unknown command-line option: /Q\xE9X", true},
      {{"/Q", "a", "b", "c"}, "Unknown command-line option: /Q", true},
      {{"a", "b", "c"}, "Too many command-line parameters specified.", true},
      {{"a", "b", "c", "/Q"}, "Too many command-line parameters specified.", true},
      {{"a"}, "More directory names need to be specified.", true},
      {{"/MS", "/F"}, "More directory names need to be specified.", true},
      {{"a", ""}, "More directory names need to be specified.", true},
      {{"", "", "", ""}, "More directory names need to be specified.", true},
      {{"/PP", "/MS", "a", "b"}, "Trying to set the mode more than once (Parameter /MS).", false},
      {{"/p", "a", "b", "/abs"}, "Trying to set the mode more than once (Parameter /ABS).", false},
      {{"/ms", "/M", "/a"}, "Trying to set the mode more than once (Parameter /A).", false},
      {{"/MS", "/pp", "/Q"}, "Trying to set the mode more than once (Parameter /PP).", false},
      // An argument that holds a quotation mark cannot be carried as typed:
      // it is refused where it stands, named in the program's form.
      {{"\"/?\""}, "Command-line parameter cannot be used as typed: \"\\?\"", true},
      {{"/MS", "a", "q\"d", "/Q"}, "Command-line parameter cannot be used as typed: q\"d", true},
      {{"/Q", "q\"d"}, "Unknown command-line option: /Q", true},
  };
  for (const auto& Case : Cases) {
    if (HoldsQuotationMark(Case.Args) && !fx::Has(fx::TGap::QuotedArguments)) {
      continue;
    }
    ExpectRun(fx::RunMorvel(Case.Args), ErrorOutput(Case.Message, Case.Hint), 1,
              Describe(Case.Args));
  }
}

TEST(CommandLine, MalformedParametersGiveTheirMessage) {
  const struct {
    TArgs Args;
    std::string Message;
  } Cases[] = {
      // A quotation mark never opens a quotation that takes in the
      // parameters after it.
      {{"/\"", "a", "b"}, "Command-line parameter cannot be used as typed: /\""},
      {{"a", "b\"", "/x"}, "Command-line parameter cannot be used as typed: b\""},
      // A trailing separator makes one more, empty, parameter.
      {{"a", "b", "/x;"}, "Too many command-line parameters specified."},
      {{"/;;;"}, "Unknown command-line option: /"},
      {{"/z=b", "c"}, "Unknown command-line option: /Z"},
      {{"/" + std::string(99999, 'q')}, "Unknown command-line option: /" + std::string(99999, 'Q')},
  };
  for (const auto& Case : Cases) {
    if ((HoldsQuotationMark(Case.Args) && !fx::Has(fx::TGap::QuotedArguments)) ||
        (LongerThanAnyLine(Case.Args) && !fx::Has(fx::TGap::LongCommandLines))) {
      continue;
    }
    ExpectRun(fx::RunMorvel(Case.Args), ErrorOutput(Case.Message, true), 1, Describe(Case.Args));
  }
}

// Whatever the directory the program file lies in is called, the parameters
// are the arguments after it.
TEST(CommandLine, TheProgramsOwnPathNeverShapesTheParameters) {
  MORVEL_SKIP_ON_GAP(fx::TGap::QuotedArguments);
  fx::TTempDir Temp;
  fx::MakeDirs(Temp / "d1");
  fx::MakeDirs(Temp / "d2");
  const std::string D1 = fx::Internal(Temp / "d1");
  const std::string D2 = fx::Internal(Temp / "d2");
  for (const std::string Dir : {"bin\"dir", "a \"b;/c\""}) {
    fx::MakeDirs(Temp / Dir);
    fx::TRunOptions Options;
    Options.Binary = Temp / (Dir + "/morvel");
    fs::copy_file(MORVEL_BINARY, Options.Binary);
    ExpectRunStartsWith(fx::RunMorvel({Temp / "d1", Temp / "d2", "/X"}, Options),
                        fx::Output({fx::SettingsLines({.Dir1 = D1, .Dir2 = D2, .Simulate = true}),
                                    EmptyScans(D1, D2)}),
                        Dir);
  }
}

TEST(CommandLine, EmptyParameterFromASeparatorLeavesItsSlot) {
  fx::TTempDir Temp;
  fx::MakeDirs(Temp / "d1");
  fx::MakeDirs(Temp / "d2");
  const std::string D1 = fx::Internal(Temp / "d1");
  const std::string D2 = fx::Internal(Temp / "d2");
  // "/x=" is the switch /x and an empty parameter after the separator.
  ExpectRunStartsWith(fx::RunMorvel({Temp / "d1", "/x=", Temp / "d2"}),
                      fx::Output({fx::SettingsLines({.Dir1 = D1, .Dir2 = D2, .Simulate = true}),
                                  EmptyScans(D1, D2)}),
                      "d1 /x= d2");
}

TEST(CommandLine, SettingsSummaryOfEachModeAndFlag) {
  fx::TTempDir Temp;
  fx::MakeDirs(Temp / "d1");
  fx::MakeDirs(Temp / "d2");
  const std::string D1 = fx::Internal(Temp / "d1");
  const std::string D2 = fx::Internal(Temp / "d2");
  const struct {
    TArgs Switches;
    fx::TShownSettings Shown; // without the directories
  } Cases[] = {
      {{}, {}},
      {{"/PP"}, {}},
      {{"/p"}, {}},
      {{"/MS"}, {.Mode = fx::rmMasterSlave}},
      {{"/m", "/Ms"}, {.Mode = fx::rmMasterSlave}},
      {{"/ABS"}, {.Mode = fx::rmAbsolute}},
      {{"/a", "/abs"}, {.Mode = fx::rmAbsolute}},
      {{"/F"}, {.Force = true}},
      {{"/1"}, {.FirstPhaseOnly = true}},
      {{"/q1"}, {.Quiet = true}},
      {{"/x"}, {.Simulate = true}},
      {{"/x", "/X"}, {.Simulate = true}},
      // The lines keep their own order, whatever the order of the switches.
      {{"/X", "/Q1", "/1", "/F"},
       {.Force = true, .FirstPhaseOnly = true, .Quiet = true, .Simulate = true}},
      {{"/x", "/ms", "/q1", "/f", "/1", "/F"},
       {.Mode = fx::rmMasterSlave,
        .Force = true,
        .FirstPhaseOnly = true,
        .Quiet = true,
        .Simulate = true}},
  };
  for (const auto& Case : Cases) {
    TArgs Args = {Temp / "d1", Temp / "d2//"};
    Args.insert(Args.end(), Case.Switches.begin(), Case.Switches.end());
    fx::TShownSettings Shown = Case.Shown;
    Shown.Dir1 = D1;
    Shown.Dir2 = D2;
    ExpectRunStartsWith(fx::RunMorvel(Args),
                        fx::Output({fx::SettingsLines(Shown), EmptyScans(D1, D2)}), Describe(Args));
  }
}

TEST(CommandLine, RelativeDirectoriesAreShownAbsolute) {
  fx::TTempDir Temp;
  fx::MakeDirs(Temp / "-MS");
  fx::MakeDirs(Temp / "d2");
  const std::string D1 = Physical(Temp / "-MS");
  const std::string D2 = Physical(Temp / "d2");
  fx::TRunOptions InTemp;
  InTemp.WorkDir = Temp.Path();
  // A leading minus does not make a switch.
  ExpectRunStartsWith(fx::RunMorvel({"-MS", "./x/../d2/"}, InTemp),
                      fx::Output({fx::SettingsLines({.Dir1 = D1, .Dir2 = D2}), EmptyScans(D1, D2)}),
                      "-MS d2");
}

TEST(CommandLine, DirectoryThatCannotBeSearched) {
  fx::TTempDir Temp;
  fx::MakeDirs(Temp / "d1");
  fx::MakeDirs(Temp / "locked");
  fx::WriteFile(Temp / "file.txt", "x");
  fx::GiveToUnprivileged(Temp.Path());
  const bool Lockable = fx::Has(fx::TGap::AccessRights);
  if (Lockable) {
    fx::SetListable(Temp / "locked", false);
  }
  const std::string Invalid = "Invalid directory path specified: ";
  const std::string Long(300, 'n');
  fx::TRunOptions InTemp;
  InTemp.WorkDir = Temp.Path();
  fx::TRunOptions Unprivileged;
  Unprivileged.AsUnprivileged = true;
  const struct {
    TArgs Args;
    fx::TRunOptions Options;
    std::string Shown; // the directory in its display form
    int Code;
  } Cases[] = {
      {{Temp / "d1", Temp / "missing"},
       {},
       fx::Internal(Temp / "missing"),
       plat::ErrorPathNotFound},
      // The first directory fails before the second is looked at; the
      // absolute path is shown, not the text typed.
      {{"missing//", "nothing"},
       InTemp,
       Physical(Temp.Path()) + "\\missing",
       plat::ErrorPathNotFound},
      {{Temp / "d1", Temp / "file.txt"},
       {},
       fx::Internal(Temp / "file.txt"),
       plat::ErrorNotADirectory},
      {{Temp / "d1", Temp / "locked"},
       Unprivileged,
       fx::Internal(Temp / "locked"),
       plat::ErrorAccessDenied},
      {{Temp / "d1", Temp / Long}, {}, fx::Internal(Temp / Long), fx::ErrorNameTooLong},
      {{std::string(100000, 'x'), "d1"},
       InTemp,
       Physical(Temp.Path()) + "\\" + std::string(100000, 'x'),
       fx::ErrorNameTooLong},
  };
  for (const auto& Case : Cases) {
    if ((Case.Code == plat::ErrorAccessDenied && !Lockable) ||
        (LongerThanAnyLine(Case.Args) && !fx::Has(fx::TGap::LongCommandLines))) {
      continue;
    }
    ExpectRun(fx::RunMorvel(Case.Args, Case.Options),
              SysErrorOutput(Invalid + Case.Shown, Case.Code), 1, Describe(Case.Args));
  }
}

TEST(CommandLine, DirectoryThatCannotBeExpandedIsShownAsTyped) {
  if (!fx::CanRemoveCurrentDir()) {
    GTEST_SKIP() << "this host cannot remove a directory in use";
  }
  fx::TTempDir Temp;
  fx::MakeDirs(Temp / "gone");
  // A current directory that no longer exists cannot anchor a relative path.
  fx::TRunResult R;
  {
    const fx::TWorkDirScope InGone(Temp / "gone");
    fs::remove(Temp / "gone");
    R = fx::RunMorvel({"a/b/", "c"});
  }
  ExpectRun(R, SysErrorOutput("Invalid directory path specified: a\\b\\", plat::ErrorPathNotFound),
            1, "a/b/ c");
}

TEST(CommandLine, IdenticalDirectories) {
  fx::TTempDir Temp;
  fx::MakeDirs(Temp / "d1");
  fx::TRunOptions InTemp;
  InTemp.WorkDir = Temp.Path();
  fx::TRunOptions InD1;
  InD1.WorkDir = Temp / "d1";
  const struct {
    TArgs Args;
    fx::TRunOptions Options;
  } Cases[] = {
      {{Temp / "d1", Temp / "d1"}, {}},
      {{"d1", Temp / "d1"}, InTemp}, // relative and absolute
      {{".", Temp / "d1/"}, InD1},
      {{Temp / "d1", Temp / "D1"}, {}}, // letter case
      {{Temp / "d1///", Temp / "./x/../D1"}, {}},
  };
  for (const auto& Case : Cases) {
    ExpectRun(fx::RunMorvel(Case.Args, Case.Options),
              ErrorOutput("Identical directory names specified.", false), 1, Describe(Case.Args));
  }
}

TEST(CommandLine, DirectoriesThatDifferOnlyBeyondAsciiOrAreNestedAreDistinct) {
  fx::TTempDir Temp;
  // e-acute and E-acute in UTF-8: not folded.
  fx::MakeDirs(Temp / "\xC3\xA9");
  fx::MakeDirs(Temp / "\xC3\x89");
  const std::string Lower = fx::Internal(Temp / "\xC3\xA9");
  const std::string Upper = fx::Internal(Temp / "\xC3\x89");
  ExpectRunStartsWith(
      fx::RunMorvel({Temp / "\xC3\xA9", Temp / "\xC3\x89"}),
      fx::Output({fx::SettingsLines({.Dir1 = Lower, .Dir2 = Upper}), EmptyScans(Lower, Upper)}),
      "e-acute");

  fx::MakeDirs(Temp / "outer/inner");
  const std::string Outer = fx::Internal(Temp / "outer");
  const std::string Inner = fx::Internal(Temp / "outer/inner");
  ExpectRunStartsWith(
      fx::RunMorvel({Temp / "outer", Temp / "outer/inner", "/X"}),
      fx::Output({fx::SettingsLines({.Dir1 = Outer, .Dir2 = Inner, .Simulate = true})}), "nested");
}

} // namespace
