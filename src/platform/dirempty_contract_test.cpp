// The emptiness of a directory: every entry it holds counts, those that no
// listing delivers too, and a link to a directory holds nothing of its own.
#include "platform/contract_test.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

class DirEmptyContract : public ct::TPlatformTest {};

TEST_F(DirEmptyContract, AnyEntryAtAllKeepsADirectoryFromBeingEmpty) {
  const std::vector<std::pair<const char*, std::function<bool(const std::string&)>>> Holding = {
      {"a hidden file",
       [](const std::string& P) {
         fx::WriteFile(P, "x");
         fx::SetAttributes(P, fx::atHidden | fx::atArchive);
         return true;
       }},
      {"an empty directory",
       [](const std::string& P) {
         fx::MakeDirs(P);
         return true;
       }},
      {"a fifo",
       [](const std::string& P) { return fx::MakeSpecialEntry(P, fx::TSpecialKind::Fifo); }},
      {"a dangling link",
       [](const std::string& P) {
         if (!fx::Has(fx::TGap::Links)) {
           return false;
         }
         fx::MakeLink(P + ".nowhere", P);
         return true;
       }},
      {"a name with a backslash",
       [](const std::string& P) {
         // Where the backslash separates, this names a file in a directory
         // that is not there, and nothing is made.
         std::FILE* Out = std::fopen((P + "\\name").c_str(), "wb");
         return Out != nullptr && std::fclose(Out) == 0;
       }},
  };
  fx::MakeDirs(Host("empty"));
  EXPECT_TRUE(plat::DirIsEmpty(Path("empty")));
  // In any letter case, as every path is matched.
  EXPECT_TRUE(plat::DirIsEmpty(Path("EMPTY")));
  int Made = 0;
  for (const auto& [What, Make] : Holding) {
    SCOPED_TRACE(What);
    const std::string Holder = "holder" + std::to_string(++Made);
    fx::MakeDirs(Host(Holder));
    if (!Make(Host(Holder + "/e"))) {
      continue; // the host cannot make one here
    }
    plat::SetLastError(0);
    EXPECT_FALSE(plat::DirIsEmpty(Path(Holder)));
    EXPECT_EQ(plat::LastError(), plat::ErrorDirNotEmpty);
  }
}

TEST_F(DirEmptyContract, ALinkToADirectoryIsEmptyAndWhatIsNoDirectoryIsNeither) {
  MORVEL_SKIP_ON_GAP(fx::TGap::Links);
  fx::MakeDirs(Host("full/sub"));
  fx::WriteFile(Host("full/f"), "x");
  fx::MakeLink(Host("full"), Host("link"));
  fx::WriteFile(Host("file"), "x");
  ListDir("");
  const auto Before = ct::Snapshot(Host(""));
  EXPECT_TRUE(plat::DirIsEmpty(Path("link")));
  EXPECT_EQ(ct::Snapshot(Host("")), Before);

  plat::SetLastError(0);
  EXPECT_FALSE(plat::DirIsEmpty(Path("file")));
  EXPECT_EQ(plat::LastError(), plat::ErrorNotADirectory);
  EXPECT_FALSE(plat::DirIsEmpty(Path("missing")));
  EXPECT_EQ(plat::LastError(), plat::ErrorNotFound);
}

} // namespace
