// What a run ended in the middle of a letter-case correction leaves: the
// entry under the correction's temporary name ("MV", six hexadecimal
// digits, ".$$$"), or that name beside the old one as a second link of the
// file. The next run finishes the correction where it can tell the entry
// for what it is, says what to do where it cannot, and takes a user's own
// entry of that form for data. Before, every such name ended every run with
// "rename it back", without the name to give it back.
#include "support/synctrees.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace {

using fx::T0;
using fx::T1;
using fx::TSwitches;
using fx::TTextLines;
using fx::TTree;

struct TFinish {
  const char* Name;
  TSwitches Switches;
  TTree One;
  TTree Two;
  TTextLines Finished; // the lines between the scan and the first pass
  TTree OneAfter;
  TTree TwoAfter;
};

// The output of a run that finishes and then finds nothing else to do.
std::string Output(fx::TSyncTrees& Trees, const TSwitches& Switches, std::size_t Count1,
                   std::size_t Count2, const TTextLines& Finished) {
  TTextLines Lines;
  for (const auto& Line : Finished) {
    Lines.push_back(Trees.Fill(Line, Switches));
  }
  const bool Simulate = Switches.back() == "/X";
  return fx::Output({fx::SettingsLines(Trees.ShownSettings(Switches)),
                     {fx::ScanLine(Trees.D1(), Count1), fx::ScanLine(Trees.D2(), Count2)},
                     Lines,
                     fx::PassLines(Trees.D1(), {}),
                     fx::PassLines(Trees.D2(), {}),
                     fx::TotalLines(0, Simulate)});
}

TEST(Unfinished, ACorrectionIsFinishedWhereItsPartnerAgrees) {
  const std::vector<TFinish> Cases = {
      // The slave's version, under the temporary name, was taken for an
      // orphan: the next Master-slave run deleted the only copy of it.
      {.Name = "a file of the slave, its partner of the same size and time",
       .Switches = {"/MS"},
       .One = {{"Name.txt", "master", T0}, {"new.txt", "n", T1}},
       .Two = {{"MV0A12F3.$$$", "slave!", T0}, {"new.txt", "n", T1}},
       .Finished = {"MV0A12F3.$$$: Renaming file left by an interrupted name correction to "
                    "Name.txt in {2}... done."},
       .OneAfter = {{"Name.txt", "master", T0}, {"new.txt", "n", T1}},
       .TwoAfter = {{"Name.txt", "slave!", T0}, {"new.txt", "n", T1}}},
      {.Name = "a file of directory 1, among others without a partner",
       .Switches = {"/PP"},
       .One = {{"MV069780.$$$", "one", T0}, {"x/"}},
       .Two = {{"REPORT.TXT", "two", T0}, {"other.txt", "longer", T0}, {"x/"}, {"x/y", "y", T0}},
       .Finished = {"MV069780.$$$: Renaming file left by an interrupted name correction to "
                    "REPORT.TXT in {1}... done."},
       .OneAfter = {{"REPORT.TXT", "one", T0}, {"x/"}},
       .TwoAfter =
           {{"REPORT.TXT", "two", T0}, {"other.txt", "longer", T0}, {"x/"}, {"x/y", "y", T0}}},
      {.Name = "a directory that holds the names its partner holds",
       .Switches = {"/PP"},
       .One = {{"sub/"}, {"sub/MV000000.$$$/"}, {"sub/MV000000.$$$/f", "f", T0}},
       .Two = {{"sub/"}, {"sub/Dir/"}, {"sub/Dir/f", "f", T0}, {"sub/Empty/"}},
       .Finished = {"sub\\MV000000.$$$: Renaming directory left by an interrupted name correction "
                    "to Dir in {1}... done."},
       .OneAfter = {{"sub/"}, {"sub/Dir/"}, {"sub/Dir/f", "f", T0}},
       .TwoAfter = {{"sub/"}, {"sub/Dir/"}, {"sub/Dir/f", "f", T0}, {"sub/Empty/"}}},
  };
  for (const TFinish& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const TTree& OneAfter = Case.OneAfter;
    const TTree& TwoAfter = Case.TwoAfter;
    {
      fx::TSyncTrees Simulated(Case.One, Case.Two);
      TSwitches Switches = Case.Switches;
      Switches.push_back("/X");
      const auto Run = Simulated.Run(Switches);
      EXPECT_EQ(Run.ExitCode, 0) << Run.Out;
      EXPECT_NE(Run.Out.find(Simulated.Fill(Case.Finished[0], Switches) + "\r\n"),
                std::string::npos)
          << Run.Out;
      EXPECT_EQ(Simulated.One(), Case.One);
      EXPECT_EQ(Simulated.Two(), Case.Two);
    }
    fx::TSyncTrees Trees(Case.One, Case.Two);
    const auto Run = Trees.Run(Case.Switches);
    EXPECT_EQ(Run.ExitCode, 0) << Run.Out;
    // Peer-peer copies the odd ones out as well.
    if (Case.Switches[0] == "/MS") {
      EXPECT_EQ(Run.Out,
                Output(Trees, Case.Switches, Case.One.size(), Case.Two.size(), Case.Finished));
    }
    EXPECT_NE(Run.Out.find(Trees.Fill(Case.Finished[0], Case.Switches) + "\r\n"), std::string::npos)
        << Run.Out;
    const TTree One = Trees.One();
    const TTree Two = Trees.Two();
    for (const auto& [Tree, Expected] : {std::pair{&One, &OneAfter}, std::pair{&Two, &TwoAfter}}) {
      for (const auto& Node : *Expected) {
        const bool Found = std::any_of(Tree->begin(), Tree->end(), [&](const fx::TNode& Have) {
          return Have.Path == Node.Path && Have.Contents == Node.Contents;
        });
        EXPECT_TRUE(Found) << Node.Path << " holding " << Node.Contents;
      }
    }
    const auto Again = Trees.Run(Case.Switches);
    EXPECT_EQ(Again.Out, Output(Trees, Case.Switches, One.size(), Two.size(), {}));
  }
}

// A rename made with a second link that ended before the first name went:
// both names are the one file, and no rename could be made between them.
TEST(Unfinished, TheSecondNameOfAFileGoes) {
  for (const bool ReadOnly : {false, true}) {
    SCOPED_TRACE(ReadOnly ? "read-only" : "writable");
    fx::TSyncTrees Trees({{"Name.txt", "n", T0}}, {{"NAME.TXT", "n", T0}});
    std::error_code Error;
    std::filesystem::create_hard_link(Trees.HostTwo() + "/NAME.TXT",
                                      Trees.HostTwo() + "/MV0A12F3.$$$", Error);
    if (Error) {
      GTEST_SKIP() << "the test directory keeps no second links: " << Error.message();
    }
    if (ReadOnly) {
      fx::SetAttributes(Trees.HostTwo() + "/NAME.TXT", fx::atReadOnly | fx::atArchive);
    }
    const auto Run = Trees.Run({"/MS", "/Q1"});
    EXPECT_EQ(Run.ExitCode, 0) << Run.Out;
    EXPECT_NE(Run.Out.find("\r\nMV0A12F3.$$$: Removing the second name of a file left by an "
                           "interrupted name correction in Slave directory... done.\r\n"),
              std::string::npos)
        << Run.Out;
    // The name left takes the master's letter case once the attributes
    // agree (a read-only one's at the next run).
    const auto Next = Trees.Run({"/MS", "/Q1"});
    EXPECT_EQ(Next.ExitCode, 0) << Next.Out;
    const TTree Two = Trees.Two();
    ASSERT_EQ(Two.size(), 1U);
    EXPECT_EQ(Two[0].Path, "Name.txt");
    EXPECT_EQ(Two[0].Contents, "n");
  }
}

// An entry of the temporary name's form that pairs with one of the other
// tree, or that nothing there could be the partner of, is the user's own.
TEST(Unfinished, AUsersOwnEntryOfThatFormIsData) {
  fx::TSyncTrees Trees({{"MV0A12F3.$$$", "mine", T0}, {"MVFFFFFF.$$$", "also", T0}, {"d/"}},
                       {{"MVFFFFFF.$$$", "also", T0}});
  const auto Run = Trees.Run({"/MS"});
  EXPECT_EQ(Run.Out, Trees.Expected({"/MS"},
                                    {{"d: Creating directory in Slave directory... done.",
                                      "MV0A12F3.$$$: Copying new file to Slave directory... done."},
                                     {}},
                                    2));
  EXPECT_EQ(Run.ExitCode, 0);
}

// Where entries of the other tree might be the partner but none agrees, the
// run says what to do before anything changes.
TEST(Unfinished, WhereNoneAgreesTheRunSaysWhatToDo) {
  fx::TSyncTrees Trees({{"Name.txt", "longer", T1}, {"Other.txt", "o", T0}},
                       {{"MV0A12F3.$$$", "xy", T0}});
  const TTree One = Trees.One();
  const TTree Two = Trees.Two();
  const auto Run = Trees.Run({"/MS"});
  EXPECT_EQ(Run.Out,
            fx::Output({fx::SettingsLines(Trees.ShownSettings({"/MS"})),
                        {fx::ScanLine(Trees.D1(), 2), fx::ScanLine(Trees.D2(), 1),
                         "Error: An interrupted name correction may have left " + Trees.D2() +
                             "\\MV0A12F3.$$$ in place of Name.txt or Other.txt; give it that name "
                             "back, or another if it is your own, and run again."}}));
  EXPECT_EQ(Run.ExitCode, 1);
  EXPECT_EQ(Trees.One(), One);
  EXPECT_EQ(Trees.Two(), Two);
}

} // namespace
