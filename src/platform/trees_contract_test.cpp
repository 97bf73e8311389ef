// The trees: no change reaches through a link inside a listed tree to what
// lies outside, a link is an entry of its own directory, and what counts as
// a tree is decided by what was listed, until the state is reset.
#include "platform/contract_test.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

struct TChangeRow {
  const char* Call;
  std::function<bool()> Make;
};

// A tree with a link L to a directory outside it, and a file to copy in.
class TreeContract : public ct::TPlatformTest {
protected:
  void SetUp() override {
    TPlatformTest::SetUp();
    MORVEL_SKIP_ON_GAP(fx::TGap::Links);
    fx::MakeDirs(Host("outside/d"));
    fx::MakeDirs(Host("outside/empty"));
    fx::WriteFile(Host("outside/victim"), "keep");
    fx::WriteFile(Host("outside/d/inner"), "keep");
    fx::MakeDirs(Host("tree/real"));
    fx::MakeLink(Host("outside"), Host("tree/L"));
    fx::WriteFile(Host("src"), "x");
  }

  // Each of Rows fails with ErrorLinkInPath, and "outside" stays as it was.
  void ExpectNoneGetsOut(const std::vector<TChangeRow>& Rows) const;
};

// Every kind of change to entries below Dir, and a copy from there, where the
// test set-up has made Dir a link to "outside" (which holds victim, d/inner
// and empty).
std::vector<TChangeRow> ChangesBelow(const std::function<std::string(const std::string&)>& P,
                                     const std::string& Dir) {
  const std::string L = Dir + "/";
  return {
      {"FileCopy to a new file", [=] { return plat::FileCopy(P("src"), P(L + "new"), true); }},
      {"FileCopy over a file", [=] { return plat::FileCopy(P("src"), P(L + "victim"), false); }},
      {"FileCopy two levels down",
       [=] { return plat::FileCopy(P("src"), P(L + "d/inner"), false); }},
      // Nor is anything read from there.
      {"FileCopy out of it", [=] { return plat::FileCopy(P(L + "victim"), P("tree/read"), true); }},
      {"FileMove within", [=] { return plat::FileMove(P(L + "victim"), P(L + "moved")); }},
      {"FileMove out of it", [=] { return plat::FileMove(P(L + "victim"), P("tree/moved")); }},
      {"FileMove into it", [=] { return plat::FileMove(P("src"), P(L + "moved")); }},
      {"FileDelete", [=] { return plat::FileDelete(P(L + "victim")); }},
      {"FileDelete two levels down", [=] { return plat::FileDelete(P(L + "d/inner")); }},
      {"SetAttributes", [=] { return plat::SetAttributes(P(L + "victim"), plat::faReadOnly); }},
      {"DirCreate", [=] { return plat::DirCreate(P(L + "made")); }},
      {"DirRemove", [=] { return plat::DirRemove(P(L + "empty")); }},
  };
}

void TreeContract::ExpectNoneGetsOut(const std::vector<TChangeRow>& Rows) const {
  const auto Outside = ct::Snapshot(Host("outside"));
  for (const TChangeRow& Row : Rows) {
    plat::SetLastError(0);
    EXPECT_FALSE(Row.Make()) << Row.Call;
    EXPECT_EQ(plat::LastError(), plat::ErrorLinkInPath) << Row.Call;
    EXPECT_EQ(ct::Snapshot(Host("outside")), Outside) << Row.Call;
  }
}

TEST_F(TreeContract, NoChangeReachesThroughALinkedDirectoryOfAListedTree) {
  ListDir("tree");
  ListDir("tree/real");
  // A link listed below a tree does not count as part of it.
  ListDir("tree/L");
  const auto P = [this](const std::string& Relative) { return Path(Relative); };
  ExpectNoneGetsOut(ChangesBelow(P, "tree/L"));
  EXPECT_EQ(fx::EntryNames(Host("tree")), (Strings{"L", "real"}));
  EXPECT_TRUE(fx::Exists(Host("src")));
  // Real directories of the tree are changed as usual.
  EXPECT_TRUE(plat::FileCopy(P("src"), P("tree/real/new"), true));
  EXPECT_TRUE(plat::DirCreate(P("tree/real/made")));
  EXPECT_TRUE(plat::FileCopy(P("src"), P("tree/real/made/new"), true));
}

// What another program does to a tree after it was listed counts: a real
// directory of the tree, listed as such, that has become a link since, at
// any depth, is a link on the way.
TEST_F(TreeContract, ADirectoryReplacedByALinkAfterTheListingIsALinkOnTheWay) {
  const auto P = [this](const std::string& Relative) { return Path(Relative); };
  for (const std::string Swapped : {"tree/real", "tree/real/deeper"}) {
    SCOPED_TRACE(Swapped);
    fx::MakeDirs(Host("tree/real/deeper"));
    ListDir("tree");
    ListDir("tree/real");
    ListDir("tree/real/deeper");
    fx::RemoveTree(Host(Swapped));
    fx::MakeLink(Host("outside"), Host(Swapped));
    ExpectNoneGetsOut(ChangesBelow(P, Swapped));
    fx::RemoveTree(Host("tree/real"));
  }
}

// A mount put over a directory of a listed tree since the listing leads out
// of the tree as a link would: a change below it fails, at any depth. A
// directory that the listing found on a mount of its own is changed as
// usual.
TEST_F(TreeContract, AMountPutOverADirectoryAfterTheListingIsALinkOnTheWay) {
  const auto P = [this](const std::string& Relative) { return Path(Relative); };
  fx::MakeDirs(Host("tree/real/deeper"));
  fx::MakeDirs(Host("tree/own"));
  fx::MakeDirs(Host("elsewhere"));
  const fx::TBindMount Own(Host("elsewhere"), Host("tree/own"));
  if (!Own.Made()) {
    GTEST_SKIP() << Own.Why();
  }
  for (const char* Listed : {"tree", "tree/real", "tree/real/deeper", "tree/own"}) {
    ListDir(Listed);
  }
  for (const std::string Covered : {"tree/real", "tree/real/deeper"}) {
    SCOPED_TRACE(Covered);
    const fx::TBindMount Since(Host("outside"), Host(Covered));
    ASSERT_TRUE(Since.Made()) << Since.Why();
    ExpectNoneGetsOut(ChangesBelow(P, Covered));
  }
  EXPECT_TRUE(plat::FileCopy(P("src"), P("tree/own/new"), true));
  EXPECT_EQ(fx::ReadFile(Host("elsewhere/new")), "x");
}

// The root of a tree is the directory that was listed: when another program
// puts a link in its place, a change below it goes to that directory or
// fails, never through the link.
TEST_F(TreeContract, ARootReplacedByALinkAfterTheListingIsNotFollowed) {
  ListDir("tree");
  std::error_code Ec;
  std::filesystem::rename(Host("tree"), Host("tree-old"), Ec);
  if (Ec) {
    GTEST_SKIP() << "the host keeps a listed directory from being renamed: " << Ec.message();
  }
  fx::MakeLink(Host("outside"), Host("tree"));
  const auto Outside = ct::Snapshot(Host("outside"));
  if (plat::FileCopy(Path("src"), Path("tree/new"), true)) {
    EXPECT_EQ(fx::ReadFile(Host("tree-old/new")), "x");
  }
  EXPECT_FALSE(plat::DirRemove(Path("tree/empty")));
  EXPECT_FALSE(plat::FileDelete(Path("tree/victim")));
  EXPECT_EQ(ct::Snapshot(Host("outside")), Outside);
}

TEST_F(TreeContract, ALinkIsAnEntryOfItsOwnDirectory) {
  fx::MakeLink(Host("outside/victim"), Host("tree/copied"));
  fx::MakeLink(Host("outside/victim"), Host("tree/deleted"));
  ListDir("tree");
  const auto Outside = ct::Snapshot(Host("outside"));
  // A copy over a link replaces the link.
  ASSERT_TRUE(plat::FileCopy(Path("src"), Path("tree/copied"), false));
  EXPECT_FALSE(fx::IsLink(Host("tree/copied")));
  EXPECT_EQ(fx::ReadFile(Host("tree/copied")), "x");
  // A link to a file is deleted as a file, a link to a directory removed as
  // a directory; what they point to stays.
  ASSERT_TRUE(plat::FileDelete(Path("tree/deleted")));
  ASSERT_TRUE(plat::DirRemove(Path("tree/L")));
  EXPECT_EQ(fx::EntryNames(Host("tree")), (Strings{"copied", "real"}));
  EXPECT_EQ(ct::Snapshot(Host("outside")), Outside);
}

TEST_F(TreeContract, ATreeWhoseRootIsReachedThroughALinkIsChangedThroughIt) {
  // Through the root's own name, and through a link further up its path.
  fx::MakeDirs(Host("elsewhere/inside/d"));
  fx::MakeLink(Host("outside"), Host("root"));
  fx::MakeLink(Host("elsewhere"), Host("up"));
  for (const std::string Root : {"root", "up/inside"}) {
    SCOPED_TRACE(Root);
    ListDir(Root);
    ListDir(Root + "/d");
    ASSERT_TRUE(plat::FileCopy(Path("src"), Path(Root + "/d/copy"), true));
    ASSERT_TRUE(plat::DirCreate(Path(Root + "/made")));
    ASSERT_TRUE(plat::FileMove(Path(Root + "/d/copy"), Path(Root + "/made/moved")));
    ASSERT_TRUE(plat::SetAttributes(Path(Root + "/made/moved"), plat::faArchive));
    EXPECT_EQ(fx::ReadFile(Host(Root + "/made/moved")), "x");
    ASSERT_TRUE(plat::FileDelete(Path(Root + "/made/moved")));
    ASSERT_TRUE(plat::DirRemove(Path(Root + "/made")));
  }
}

TEST_F(TreeContract, WhatWasListedDecidesAndResettingTheStateForgetsIt) {
  // Nothing listed: an entry in no tree is changed without a check.
  ASSERT_TRUE(plat::FileCopy(Path("src"), Path("tree/L/a"), true));
  // Once the tree is listed, not through its link.
  ListDir("tree");
  EXPECT_FALSE(plat::FileCopy(Path("src"), Path("tree/L/b"), true));
  EXPECT_EQ(plat::LastError(), plat::ErrorLinkInPath);
  // A fresh state knows no tree again.
  plat::ResetState();
  ASSERT_TRUE(plat::FileCopy(Path("src"), Path("tree/L/b"), true));
  // Listed first, the linked directory is the root of a tree of its own and
  // counts as it is; the tree listed after it does not change that.
  plat::ResetState();
  ListDir("tree/L");
  ListDir("tree");
  ASSERT_TRUE(plat::FileCopy(Path("src"), Path("tree/L/c"), true));
  EXPECT_EQ(fx::EntryNames(Host("outside")), (Strings{"a", "b", "c", "d", "empty", "victim"}));
}

TEST_F(TreeContract, ADirectoryThatWasRemovedOrRenamedLeavesItsTree) {
  struct TRow {
    const char* Change;
    std::function<bool(const std::string& Sub)> Make;
  };
  const TRow Rows[] = {
      {"DirRemove", [](const std::string& Sub) { return plat::DirRemove(Sub); }},
      {"FileMove", [](const std::string& Sub) { return plat::FileMove(Sub, Sub + "-old"); }},
  };
  const auto Outside = ct::Snapshot(Host("outside"));
  for (const TRow& Row : Rows) {
    const std::string Sub = std::string("tree/") + Row.Change;
    fx::MakeDirs(Host(Sub));
    ListDir("tree");
    ListDir(Sub);
    ASSERT_TRUE(Row.Make(Path(Sub))) << Row.Change;
    // A link now stands where the directory was.
    fx::MakeLink(Host("outside"), Host(Sub));
    EXPECT_FALSE(plat::FileCopy(Path("src"), Path(Sub + "/new"), true)) << Row.Change;
    EXPECT_EQ(plat::LastError(), plat::ErrorLinkInPath) << Row.Change;
    EXPECT_EQ(ct::Snapshot(Host("outside")), Outside) << Row.Change;
  }
}

} // namespace
