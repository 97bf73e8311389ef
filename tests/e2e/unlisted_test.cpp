// Orphan directories of the slave tree that hold entries no listing shows
// (a FIFO, a socket, a device, a dangling link, a name with a backslash):
// such a directory is not empty. Without /F it is skipped and the pass goes
// on; with /F the run ends, naming it.

#include "support/fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using fx::TTextLines;

struct TUnlisted {
  const char* Name;
  const char* EntryName; // as the host names it
  // Makes the entry at the host path; false where the host cannot.
  std::function<bool(const std::string&)> Make;
};

void PrintTo(const TUnlisted& Case, std::ostream* Out) {
  *Out << Case.Name;
}

class Unlisted : public testing::TestWithParam<TUnlisted> {
protected:
  void SetUp() override {
    fx::MakeDirs(M);
    fx::MakeDirs(S + "/odd");
    fx::WriteFile(S + "/a.txt", "orphan");
    if (!GetParam().Make(S + "/odd/" + GetParam().EntryName)) {
      GTEST_SKIP() << fx::NoSpecialEntry << ": " << GetParam().Name;
    }
  }

  // The run's output up to the second pass, whose lines are Pass2; the total
  // follows when there is one.
  std::string Expected(bool Force, const TTextLines& Pass2, std::optional<int> Total) const {
    const std::string D1 = fx::Internal(M);
    const std::string D2 = fx::Internal(S);
    std::vector<TTextLines> Parts = {
        fx::SettingsLines({.Mode = fx::rmMasterSlave, .Dir1 = D1, .Dir2 = D2, .Force = Force}),
        {fx::ScanLine(D1, 0), fx::ScanLine(D2, 2)},
        fx::PassLines(D1, {}),
        fx::PassLines(D2, Pass2)};
    if (Total) {
      Parts.push_back(fx::TotalLines(*Total, false));
    }
    return fx::Output(Parts);
  }

  fx::TTempDir Dir;
  std::string M = Dir / "m";
  std::string S = Dir / "s";
};

TEST_P(Unlisted, AnOrphanDirectoryHoldingOneIsSkippedAndThePassGoesOn) {
  const auto Run = fx::RunMorvel({M + "/", S + "/", "/MS"});
  EXPECT_EQ(Run.Out, Expected(false,
                              {"odd: Removing directory in Slave directory... skipped.",
                               "a.txt: Deleting file in Slave directory... done."},
                              1));
  EXPECT_EQ(Run.ExitCode, 0);
  EXPECT_EQ(fx::EntryNames(S), std::vector<std::string>{"odd"});
  EXPECT_EQ(fx::EntryNames(S + "/odd"), std::vector<std::string>{GetParam().EntryName});
}

TEST_P(Unlisted, WithForceAnOrphanDirectoryHoldingOneEndsTheRun) {
  const auto Run = fx::RunMorvel({M + "/", S + "/", "/MS", "/F"});
  EXPECT_EQ(Run.Out, Expected(true,
                              {"odd: Removing directory in Slave directory... ",
                               "Error: Directory not empty: " + fx::Internal(S) + "\\odd"},
                              std::nullopt));
  EXPECT_EQ(Run.ExitCode, 1);
  EXPECT_EQ(fx::EntryNames(S), (std::vector<std::string>{"a.txt", "odd"}));
  EXPECT_EQ(fx::EntryNames(S + "/odd"), std::vector<std::string>{GetParam().EntryName});
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Unlisted,
    testing::Values(TUnlisted{"fifo", "entry",
                              [](const std::string& P) {
                                return fx::MakeSpecialEntry(P, fx::TSpecialKind::Fifo);
                              }},
                    TUnlisted{"socket", "entry",
                              [](const std::string& P) {
                                return fx::MakeSpecialEntry(P, fx::TSpecialKind::Socket);
                              }},
                    TUnlisted{"device", "entry",
                              [](const std::string& P) {
                                return fx::MakeSpecialEntry(P, fx::TSpecialKind::Device);
                              }},
                    TUnlisted{"dangling link", "entry",
                              [](const std::string& P) {
                                if (!fx::Has(fx::TGap::Links)) {
                                  return false;
                                }
                                fx::MakeLink(P + ".nowhere", P);
                                return true;
                              }},
                    TUnlisted{"name with a backslash", "back\\slash",
                              [](const std::string& P) {
                                // Where the backslash separates, this names a
                                // file in a directory that is not there.
                                std::FILE* Out = std::fopen(P.c_str(), "wb");
                                return Out != nullptr && std::fclose(Out) == 0;
                              }}),
    [](const testing::TestParamInfo<TUnlisted>& Info) {
      std::string Name = Info.param.Name;
      for (char& C : Name) {
        C = C == ' ' ? '_' : C;
      }
      return Name;
    });

} // namespace
