// The state of a file that a search delivers, and the copy and the deletion
// that act on a file only while it is still in that state.
#include "platform/contract_test.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr std::time_t T0 = 1600000000;

class ScanStateContract : public ct::TPlatformTest {
protected:
  // The state a search for the entry alone delivers.
  plat::TFileState Scanned(const std::string& Relative) const {
    plat::TSearchRec Rec;
    EXPECT_EQ(plat::FindFirst(Path(Relative), plat::faAnyFile, Rec), 0) << Relative;
    const plat::TFileState State = Rec.FileState;
    plat::FindClose(Rec);
    return State;
  }
};

// What another program may do to a file of "old" from time T0.
struct TChange {
  const char* What;
  std::function<void(const std::string&)> Make;
};

const TChange Changes[] = {
    {"rewritten, another size",
     [](const std::string& F) {
       fx::WriteFile(F, "older");
       fx::SetMtime(F, T0);
     }},
    {"touched, one nanosecond later", [](const std::string& F) { fx::SetMtime(F, T0, 1); }},
    {"saved anew, same size and time",
     [](const std::string& F) {
       fx::WriteFile(F + ".new", "new");
       fx::SetMtime(F + ".new", T0);
       std::error_code Ec;
       std::filesystem::rename(F + ".new", F, Ec);
       ASSERT_FALSE(Ec) << Ec.message();
     }},
};

TEST_F(ScanStateContract, AFileChangedSinceItsSearchIsNeitherReplacedNorDeleted) {
  EXPECT_EQ(plat::ErrorText(plat::ErrorChangedAfterScan), "The file was changed after the scan.");
  fx::WriteFile(Host("src"), "source");
  for (const auto& Change : Changes) {
    SCOPED_TRACE(Change.What);
    fx::WriteFile(Host("t"), "old");
    fx::SetMtime(Host("t"), T0);
    const plat::TFileState State = Scanned("t");
    Change.Make(Host("t"));
    const auto Before = ct::Snapshot(Dir.Path());
    const std::function<bool()> Calls[] = {
        [&] { return plat::FileCopy(Path("src"), Path("t"), false, &State); },
        [&] { return plat::FileDelete(Path("t"), &State); },
    };
    for (const auto& Call : Calls) {
      plat::SetLastError(0);
      EXPECT_FALSE(Call());
      EXPECT_EQ(plat::LastError(), plat::ErrorChangedAfterScan);
      EXPECT_EQ(ct::Snapshot(Dir.Path()), Before);
    }
    // Without the state, the call takes the file as it is.
    EXPECT_TRUE(plat::FileDelete(Path("t")));
  }
}

TEST_F(ScanStateContract, AnUnchangedFileIsReplacedAndDeleted) {
  MORVEL_SKIP_ON_GAP(fx::TGap::Links);
  fx::WriteFile(Host("src"), "source");
  fx::WriteFile(Host("t"), "old");
  fx::WriteFile(Host("target of link"), "linked");
  fx::MakeLink(Host("target of link"), Host("link"));
  const plat::TFileState OfFile = Scanned("t");
  // A link to a file is delivered as that file, and is replaced as it is.
  const plat::TFileState OfLink = Scanned("link");
  EXPECT_EQ(OfLink, Scanned("target of link"));
  EXPECT_NE(OfLink, OfFile);
  ASSERT_TRUE(plat::FileCopy(Path("src"), Path("t"), false, &OfFile));
  ASSERT_TRUE(plat::FileCopy(Path("src"), Path("link"), false, &OfLink));
  EXPECT_EQ(fx::ReadFile(Host("t")), "source");
  EXPECT_FALSE(fx::IsLink(Host("link")));
  EXPECT_EQ(fx::ReadFile(Host("target of link")), "linked");
  const plat::TFileState OfCopy = Scanned("t");
  EXPECT_TRUE(plat::FileDelete(Path("t"), &OfCopy));
  EXPECT_FALSE(fx::Exists(Host("t")));
}

// The state holds the whole size, where the listed size holds its low 32 bits.
TEST_F(ScanStateContract, TheStateHoldsTheWholeSize) {
  constexpr std::uint64_t Large = (std::uint64_t{1} << 32) + 11;
  if (!fx::MakeSparseFile(Host("large"), Large, T0)) {
    GTEST_SKIP() << fx::NoSparseFiles;
  }
  const ct::TListing Listing = ct::List(Path("large"), plat::faAnyFile);
  ASSERT_EQ(Listing.Found.size(), 1U);
  EXPECT_EQ(Listing.Found[0].Size, 11U);
  EXPECT_EQ(Scanned("large").Size, Large);
}

} // namespace
