#include "tree/direntrylist.h"

#include "platform/platform.h"
#include "platform/rtl.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

TDirEntry Entry(std::string Name, std::uint32_t Tag = 0) {
  return TDirEntry{std::move(Name), Tag, Tag * 3 + 1, Tag * 7 + 2, Tag & plat::faSettable};
}

void ExpectSame(const TDirEntry& Want, const TDirEntry& Got) {
  EXPECT_EQ(Want.Name, Got.Name);
  EXPECT_EQ(Want.Attr, Got.Attr);
  EXPECT_EQ(Want.Time, Got.Time);
  EXPECT_EQ(Want.Size, Got.Size);
  EXPECT_EQ(Want.Kept, Got.Kept);
}

// The list as a plain vector searched from the front.
class TReferenceList {
public:
  int Count() const { return static_cast<int>(Items.size()); }
  void Add(const TDirEntry& E) { Items.push_back(E); }
  const TDirEntry& Get(int I) const { return Items[static_cast<std::size_t>(I)]; }
  void Delete(int I) { Items.erase(Items.begin() + I); }
  int IndexOfName(const std::string& Name) const {
    for (std::size_t I = 0; I < Items.size(); ++I) {
      if (Equal(Items[I].Name, Name)) {
        return static_cast<int>(I);
      }
    }
    return -1;
  }

private:
  static char Fold(char C) { return (C >= 'a' && C <= 'z') ? static_cast<char>(C - 32) : C; }
  static bool Equal(const std::string& A, const std::string& B) {
    if (A.size() != B.size()) {
      return false;
    }
    for (std::size_t I = 0; I < A.size(); ++I) {
      if (Fold(A[I]) != Fold(B[I])) {
        return false;
      }
    }
    return true;
  }
  std::vector<TDirEntry> Items;
};

// Names that tempt a wrong folding or a wrong length test: bytes that differ
// from each other by 0x20 without being ASCII letters, accented letters in
// the code page, prefixes of one another, the empty name and a long one.
const std::vector<std::string>& Pool() {
  static const std::vector<std::string> Names = {
      "C:\\D1\\Sub\\Read.me",
      "C:\\D1\\a.txt",
      "C:\\D1\\a.txt2",
      "C:\\D1\\a.tx",
      "C:\\D1\\\xC9t\xE9",
      "C:\\D1\\\xE9t\xE9",
      "C:\\D1\\\xC9T\xC9",
      "x@[\\]^_",
      "x`{|}~\x7F",
      "",
      "Z",
      std::string(700, 'q') + "\\tail",
  };
  return Names;
}

// A number below Limit.
unsigned Draw(std::mt19937& Rng, std::size_t Limit) {
  return static_cast<unsigned>(Rng() % Limit);
}

// Flips the case of each ASCII letter with probability one half.
std::string RandomCase(std::string Name, std::mt19937& Rng) {
  for (char& C : Name) {
    const bool Letter = (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z');
    if (Letter && Draw(Rng, 2) != 0) {
      C = static_cast<char>(C ^ 0x20);
    }
  }
  return Name;
}

// A name from the small pool (many duplicates and case variants) or from a
// wider range (many distinct names, so the name table grows and shrinks),
// often in the same directory as the name drawn before it.
std::string RandomName(std::mt19937& Rng) {
  static std::string Dir = "\\data\\";
  if (Draw(Rng, 2) == 0) {
    return RandomCase(Pool()[Draw(Rng, Pool().size())], Rng);
  }
  if (Draw(Rng, 2) == 0) {
    Dir = RandomCase("\\data\\Dir" + std::to_string(Draw(Rng, 7)) + "\\", Rng);
  }
  return Dir + RandomCase("file" + std::to_string(Draw(Rng, 3000)) + ".txt", Rng);
}

TEST(DirEntryListTest, AgreesWithLinearReferenceOverRandomOperations) {
  std::mt19937 Rng(12345);
  TDirEntryList List;
  TReferenceList Ref;
  std::uint32_t Serial = 0;
  // Filled again and again, from names longer and shorter.
  TDirEntry Reused = Entry(std::string(900, 'r'), 99);
  // Phases of growth and shrinkage, so that the list is compacted, emptied
  // and refilled along the way.
  const int Targets[] = {40, 3000, 200, 2500, 0, 1500, 10};
  for (int Target : Targets) {
    for (int Step = 0; Step < 12000; ++Step) {
      const unsigned Op = Draw(Rng, 10);
      const bool Grow = Ref.Count() < Target;
      if (Op < 4 && (Grow || Op == 0)) {
        const TDirEntry E = Entry(RandomName(Rng), ++Serial);
        if (Op % 2 == 0) {
          const bool NamedBefore = Ref.IndexOfName(E.Name) >= 0;
          ASSERT_EQ(NamedBefore, List.AddEntryNamedBefore(E)) << E.Name;
        } else {
          List.AddEntry(E);
        }
        Ref.Add(E);
      } else if (Op < 4 && Ref.Count() > 0) {
        const int I = static_cast<int>(Draw(Rng, static_cast<std::size_t>(Ref.Count())));
        List.DeleteEntry(I);
        Ref.Delete(I);
      } else if (Op < 7) {
        std::string Name = RandomName(Rng);
        if (Op == 6) {
          Name += "\xE9"; // absent from every list
        }
        ASSERT_EQ(Ref.IndexOfName(Name), List.IndexOfName(Name)) << Name;
      } else if (Ref.Count() > 0) {
        const int I = static_cast<int>(Draw(Rng, static_cast<std::size_t>(Ref.Count())));
        ExpectSame(Ref.Get(I), List.GetEntry(I));
        List.GetEntryInto(I, Reused);
        ExpectSame(Ref.Get(I), Reused);
        const std::string& Name = Ref.Get(I).Name;
        ASSERT_EQ(Name.substr(Name.rfind('\\') + 1), List.LeafName(I)) << Name;
      }
      ASSERT_EQ(Ref.Count(), List.Count());
    }
    for (int I = 0; I < Ref.Count(); ++I) {
      ExpectSame(Ref.Get(I), List.GetEntry(I));
      ASSERT_EQ(Ref.IndexOfName(Ref.Get(I).Name), List.IndexOfName(Ref.Get(I).Name));
    }
  }
}

TEST(DirEntryListTest, FirstMatchInListOrderIgnoringAsciiCaseOnly) {
  TDirEntryList List;
  EXPECT_EQ(-1, List.IndexOfName("c:\\d1\\SUB\\read.ME"));
  for (int I = 0; I < 9; ++I) {
    std::string Name = "C:\\D1\\other" + std::to_string(I);
    if (I == 3) {
      Name = "C:\\D1\\Sub\\Read.me";
    } else if (I == 7) {
      Name = "C:\\D1\\sub\\READ.ME";
    }
    List.AddEntry(Entry(Name));
  }
  struct TCase {
    const char* Name;
    int Want;
  } const Cases[] = {
      {"c:\\d1\\SUB\\read.ME", 3},
      {"C:\\D1\\Sub\\Read.m", -1},
      {"C:\\D1\\Sub\\Read.me2", -1},
      {"C:\\D1\\OTHER8", 8},
  };
  for (const TCase& C : Cases) {
    EXPECT_EQ(C.Want, List.IndexOfName(C.Name)) << C.Name;
  }
  List.DeleteEntry(3);
  EXPECT_EQ(6, List.IndexOfName("c:\\d1\\SUB\\read.ME"));
  EXPECT_EQ("C:\\D1\\other4", List.GetEntry(3).Name);

  TDirEntryList Accents;
  Accents.AddEntry(Entry("C:\\\xC9"));
  EXPECT_EQ(-1, Accents.IndexOfName("C:\\\xE9"));
  EXPECT_EQ(0, Accents.IndexOfName("c:\\\xC9"));
}

TEST(DirEntryListTest, DeleteClosesUpAndClearEmpties) {
  TDirEntryList List;
  for (const char* Name : {"A", "B", "C"}) {
    List.AddEntry(Entry(Name));
  }
  List.DeleteEntry(0);
  ASSERT_EQ(2, List.Count());
  EXPECT_EQ("B", List.GetEntry(0).Name);
  EXPECT_EQ("C", List.GetEntry(1).Name);
  List.Clear();
  EXPECT_EQ(0, List.Count());
  EXPECT_EQ(-1, List.IndexOfName("B"));
  List.AddEntry(Entry("D"));
  EXPECT_EQ(0, List.IndexOfName("d"));
}

TEST(DirEntryListTest, CopiesAreIndependentOfTheList) {
  TDirEntryList List;
  TDirEntry Source = Entry("C:\\D1\\a.txt", 5);
  List.AddEntry(Source);
  Source.Name[6] = 'b';
  Source.Attr = 99;

  TDirEntry Copy = List.GetEntry(0);
  Copy.Name = "changed";
  Copy.Size = 1;

  ExpectSame(Entry("C:\\D1\\a.txt", 5), List.GetEntry(0));
  EXPECT_EQ(0, List.IndexOfName("C:\\D1\\A.TXT"));
  EXPECT_EQ(-1, List.IndexOfName("C:\\D1\\b.txt"));
}

TEST(DirEntryListTest, IndexOutOfRangeRaisesListError) {
  TDirEntryList Empty;
  TDirEntryList Three;
  for (const char* Name : {"A", "B", "C"}) {
    Three.AddEntry(Entry(Name));
  }
  struct TCase {
    TDirEntryList* List;
    int Index;
  } const Cases[] = {{&Empty, 0}, {&Empty, -1}, {&Three, -1}, {&Three, 3}, {&Three, 1 << 30}};
  for (const TCase& C : Cases) {
    for (bool Delete : {false, true}) {
      try {
        if (Delete) {
          C.List->DeleteEntry(C.Index);
        } else {
          C.List->GetEntry(C.Index);
        }
        ADD_FAILURE() << "no error for index " << C.Index;
      } catch (const rtl::EListError& E) {
        EXPECT_EQ("List index out of bounds", E.Message());
        EXPECT_STREQ("EListError", E.ClassName());
      }
    }
  }
  EXPECT_EQ(3, Three.Count());
  EXPECT_EQ("C", Three.GetEntry(2).Name);
}

TEST(DirEntryListTest, LongNames) {
  TDirEntryList List;
  std::vector<std::string> Names;
  // Longer than any path limit, and longer than a chunk of the name store.
  for (std::size_t Length : {260u, 5000u, 70000u, 300000u, 2000000u}) {
    std::string Name = "C:\\Deep";
    while (Name.size() < Length) {
      Name += "\\Level" + std::to_string(Name.size());
    }
    Name.resize(Length);
    Names.push_back(Name);
    List.AddEntry(Entry(Name));
    List.AddEntry(Entry("C:\\short" + std::to_string(Length)));
  }
  for (std::size_t I = 0; I < Names.size(); ++I) {
    EXPECT_EQ(Names[I], List.GetEntry(static_cast<int>(2 * I)).Name);
    EXPECT_EQ(static_cast<int>(2 * I), List.IndexOfName(rtl::UpperCaseAscii(Names[I])));
    EXPECT_EQ(-1, List.IndexOfName(Names[I] + "x"));
  }
  List.DeleteEntry(0);
  EXPECT_EQ(1, List.IndexOfName(Names[1]));
  EXPECT_EQ(-1, List.IndexOfName(Names[0]));
}

TEST(RelativeNameTest, CharactersAfterTheRoot) {
  struct TCase {
    const char* Path;
    std::size_t RootLength;
    const char* Want;
  } const Cases[] = {
      {"C:\\D1\\sub\\a.txt", 6, "sub\\a.txt"},
      {"C:\\D1\\", 6, ""},
      {"C:\\D1\\a", 0, "C:\\D1\\a"},
      {"C:\\D1\\a", 100, ""},
      {"", 0, ""},
  };
  for (const TCase& C : Cases) {
    EXPECT_EQ(C.Want, RelativeName(C.Path, C.RootLength)) << C.Path << " " << C.RootLength;
  }
}

} // namespace
