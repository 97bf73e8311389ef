// The identity of a directory: every way to one directory gives the Id that
// a listing delivers for its entry, and no other directory has that Id.
#include "platform/contract_test.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

class DirIdentityContract : public ct::TPlatformTest {
protected:
  // The Id of the directory Path names; 0 after a failure of the test.
  static std::uint64_t IdOf(const std::string& Path) {
    std::uint64_t Id = 0;
    EXPECT_TRUE(plat::DirIdentity(Path, Id)) << Path << ": " << plat::LastError();
    return Id;
  }

  // The Id a listing of the test directory delivers for the entry Name.
  std::uint64_t ListedId(const std::string& Name) const {
    plat::TSearchRec Rec;
    EXPECT_EQ(plat::FindFirst(Path(Name), plat::faAnyFile, Rec), 0) << Name;
    const std::uint64_t Id = Rec.FileState.Id;
    plat::FindClose(Rec);
    return Id;
  }
};

TEST_F(DirIdentityContract, EveryWayToADirectoryGivesTheIdItsListingDelivers) {
  fx::MakeDirs(Host("d/sub"));
  fx::MakeDirs(Host("other"));
  const std::uint64_t Id = IdOf(Path("d"));
  EXPECT_NE(Id, 0U);
  EXPECT_EQ(ListedId("d"), Id);
  std::vector<std::string> Ways = {Path("D"), Path("d") + "\\", Path("d\\sub\\..")};
  if (fx::Has(fx::TGap::Links)) {
    fx::MakeLink(Host("d"), Host("link"));
    Ways.push_back(Path("link"));
  }
  fx::MakeDirs(Host("mounted"));
  const fx::TBindMount Mount(Host("d"), Host("mounted"));
  if (Mount.Made()) {
    Ways.push_back(Path("mounted"));
  }
  for (const std::string& Way : Ways) {
    EXPECT_EQ(IdOf(Way), Id) << Way;
  }
  for (const char* Other : {"d\\sub", "other", ""}) {
    EXPECT_NE(IdOf(Path(Other)), Id) << Other;
  }
  EXPECT_EQ(ListedId("d\\sub"), IdOf(Path("d\\sub")));
}

TEST_F(DirIdentityContract, WhatIsNoDirectoryHasNoId) {
  fx::WriteFile(Host("file"), "x");
  struct TRow {
    std::string Path;
    int Error;
  };
  for (const TRow& Row :
       {TRow{Path("file"), plat::ErrorNotADirectory}, TRow{Path("missing"), plat::ErrorNotFound},
        TRow{Path("missing\\below"), plat::ErrorPathNotFound}}) {
    std::uint64_t Id = 7;
    plat::SetLastError(0);
    EXPECT_FALSE(plat::DirIdentity(Row.Path, Id)) << Row.Path;
    EXPECT_EQ(plat::LastError(), Row.Error) << Row.Path;
    EXPECT_EQ(Id, 7U) << Row.Path;
  }
}

} // namespace
