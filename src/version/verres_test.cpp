#include "version/verres.h"

#include "platform/platform.h"
#include "support/fixture.h"
#include "tools/verblock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using verblock::TTranslation;

// The user's and the system's language are the one of Locale ("de_DE") for
// the life of the scope.
fx::TEnvScope UserLanguageIs(const std::string& Locale) {
  return fx::TEnvScope(fx::LanguageSettings(Locale));
}

// Where the host takes the languages from settings of its own, no test can
// choose them for its process.
constexpr const char* LanguagesOfTheSystem =
    "the host's languages are the system's settings, which a test cannot choose";
bool LanguagesCanBeChosen() {
  return !fx::LanguageSettings("de_DE").empty();
}

// A block with one string table per translation; each table's FileVersion
// is the table's own name, so a test sees which one was chosen.
verblock::TVersionInfo InfoFor(const std::vector<TTranslation>& Translations) {
  verblock::TVersionInfo Info;
  Info.Translations = Translations;
  for (const TTranslation& T : Translations) {
    const std::string Name = verblock::TableName(T.Language, T.CodePage);
    Info.StringTables.push_back({Name, {{"FileVersion", Name}, {"Other", "other " + Name}}});
  }
  return Info;
}

// Raises what Action raises; a failure when it raises nothing.
template <class TAction> EVerResExc Raised(TAction Action) {
  try {
    Action();
  } catch (const EVerResExc& E) {
    return E;
  }
  ADD_FAILURE() << "no EVerResExc raised";
  return EVerResExc("");
}

class VerRes : public ::testing::Test {
protected:
  // Writes a program file with the block and gives its name in the
  // program's form.
  std::string WriteBlock(const std::string& Name, const std::vector<unsigned char>& Block) {
    fx::WriteVersionedFile(Dir / Name, Block);
    return fx::Internal(Dir / Name);
  }
  std::string Write(const std::string& Name, const verblock::TVersionInfo& Info) {
    return WriteBlock(Name, verblock::BuildVersionBlock(Info));
  }
  fx::TTempDir Dir;
};

TEST_F(VerRes, ChoosesTheTranslationByUserAndSystemLanguage) {
  if (!LanguagesCanBeChosen()) {
    GTEST_SKIP() << LanguagesOfTheSystem;
  }
  struct TCase {
    const char* Locale;
    std::vector<TTranslation> Table;
    TTranslation Chosen;
  };
  const TCase Cases[] = {
      // No language matches: the first entry.
      {"de_DE", {{0x0409, 0x04E4}}, {0x0409, 0x04E4}},
      {"fr_FR", {{0x0407, 0x04B0}, {0x0409, 0x04E4}}, {0x0407, 0x04B0}},
      // Same primary language (0x0809 is English too).
      {"en_GB", {{0x0409, 0x04E4}, {0x0407, 0x04E4}}, {0x0409, 0x04E4}},
      {"de_AT", {{0x0409, 0x04E4}, {0x0407, 0x04B0}}, {0x0407, 0x04B0}},
      // The exact language, although it is not the first entry, and before
      // an earlier entry of the same primary language.
      {"en_US", {{0x0407, 0x04E4}, {0x0409, 0x04E4}}, {0x0409, 0x04E4}},
      {"en_GB", {{0x0409, 0x04E4}, {0x0809, 0x04E4}}, {0x0809, 0x04E4}},
      {"C", {{0x0407, 0x04E4}, {0x0409, 0x04B0}}, {0x0409, 0x04B0}},
  };
  int Index = 0;
  for (const TCase& Case : Cases) {
    const auto Language = UserLanguageIs(Case.Locale);
    TVerRes Res(Write("case" + std::to_string(Index++), InfoFor(Case.Table)));
    const std::string Expected = verblock::TableName(Case.Chosen.Language, Case.Chosen.CodePage);
    EXPECT_EQ(Res.GetFileVersion(), Expected) << Case.Locale << " " << Index;
    EXPECT_EQ(Res.LangId, Case.Chosen.Language) << Index;
    EXPECT_EQ(Res.CodePage, Case.Chosen.CodePage) << Index;
    EXPECT_EQ(Res.StringTablePath, "\\StringFileInfo\\" + Expected + "\\") << Index;
  }
}

TEST_F(VerRes, KeepsTheFirstChoiceWhenTheLanguageChanges) {
  if (!LanguagesCanBeChosen()) {
    GTEST_SKIP() << LanguagesOfTheSystem;
  }
  const auto Language = UserLanguageIs("en_US");
  TVerRes Res(Write("prog", InfoFor({{0x0407, 0x04E4}, {0x0409, 0x04E4}})));
  EXPECT_EQ(Res.GetFileVersion(), "040904E4");
  const auto Later = UserLanguageIs("de_DE");
  std::string Slot;
  EXPECT_EQ(Res.GetVersionString("Other", Slot), "other 040904E4");
  EXPECT_EQ(Res.StringTablePath, "\\StringFileInfo\\040904E4\\");
  // A reader made now chooses by the new language.
  TVerRes Fresh(Write("prog", InfoFor({{0x0407, 0x04E4}, {0x0409, 0x04E4}})));
  EXPECT_EQ(Fresh.GetFileVersion(), "040704E4");
}

TEST_F(VerRes, WithoutAUsableTranslationTableTakesUSEnglishAndLatin1) {
  const auto Language = UserLanguageIs("de_DE");
  verblock::TVersionInfo Info = InfoFor({{0x0407, 0x04E4}, {0x0409, 0x04E4}});
  Info.HasTranslations = false;
  TVerRes NoTable(Write("notable", Info));
  EXPECT_EQ(NoTable.GetFileVersion(), "040904E4");
  EXPECT_EQ(NoTable.StringTablePath, "\\StringFileInfo\\040904E4\\");

  // Less than one whole entry (here half of 0x0407's) counts as no table.
  Info.HasTranslations = true;
  verblock::TNode Root = verblock::VersionNode(Info);
  Root.Children.back().Children[0].Value = {0x07, 0x04};
  TVerRes Short(WriteBlock("short", verblock::EncodeNode(Root)));
  EXPECT_EQ(Short.GetFileVersion(), "040904E4");
  EXPECT_EQ(Short.LangId, 0x0409);
  EXPECT_EQ(Short.CodePage, 0x04E4);

  // An empty table too.
  TVerRes Empty(Write("empty", [] {
    verblock::TVersionInfo I = InfoFor({{0x0409, 0x04E4}});
    I.Translations.clear();
    return I;
  }()));
  EXPECT_EQ(Empty.GetFileVersion(), "040904E4");
}

TEST_F(VerRes, MissingAndEmptyValuesGiveEmptyTextsAndStayUncached) {
  const auto Language = UserLanguageIs("en_US");
  verblock::TVersionInfo Info = InfoFor({{0x0409, 0x04E4}});
  Info.StringTables[0].Strings.push_back({"Empty", ""});
  TVerRes Res(Write("prog", Info));
  for (const char* Key : {"ProductName", "Empty"}) {
    std::string Slot;
    EXPECT_EQ(Res.GetVersionString(Key, Slot), "") << Key;
    EXPECT_EQ(Slot, "") << Key;
    EXPECT_EQ(Res.GetVersionString(Key, Slot), "") << Key;
  }
  // The block without a FileVersion at all.
  Info.StringTables[0].Strings = {{"Other", "x"}};
  TVerRes NoVersion(Write("noversion", Info));
  EXPECT_EQ(NoVersion.GetFileVersion(), "");
}

TEST_F(VerRes, AValueIsReadOnceAndThenComesFromItsSlot) {
  TVerRes Res(Write("prog", InfoFor({{0x0409, 0x04E4}})));
  std::string Slot;
  EXPECT_EQ(Res.GetVersionString("Other", Slot), "other 040904E4");
  EXPECT_EQ(Slot, "other 040904E4");
  // A filled slot is the answer; the block is not asked again.
  Slot = "from the slot";
  EXPECT_EQ(Res.GetVersionString("Other", Slot), "from the slot");
  EXPECT_EQ(Res.GetFileVersion(), "040904E4");
  EXPECT_EQ(Res.GetFileVersion(), "040904E4");
}

TEST_F(VerRes, AFileWithoutABlockFailsOnlyWhenAValueIsAskedFor) {
  TVerRes Res(WriteBlock("bare", {}));
  EXPECT_FALSE(Res.HasVersionData());
  for (const EVerResExc& E :
       {Raised([&] { Res.GetFileVersion(); }), Raised([&] { Res.SelectTranslation(); })}) {
    EXPECT_EQ(E.Message(), "No VERSIONINFO resource present");
    EXPECT_EQ(E.ErrorCode, 0);
    EXPECT_STREQ(E.ClassName(), "EVerResExc");
  }
  // Not even a filled slot answers without a block.
  std::string Slot = "x";
  EXPECT_EQ(Raised([&] { Res.GetVersionString("FileVersion", Slot); }).Message(),
            "No VERSIONINFO resource present");
}

// The failure carries the code the platform gives for the file.
TEST_F(VerRes, AFileThatCannotBeReadFailsConstruction) {
  fx::WriteFile(Dir / "text", "not a program file\n");
  for (const char* Name : {"missing", "text"}) {
    const std::string File = fx::Internal(Dir / Name);
    plat::SetLastError(0);
    EXPECT_EQ(plat::VersionInfoSize(File), 0u) << Name;
    const int Code = plat::LastError();
    EXPECT_NE(Code, 0) << Name;
    const EVerResExc E = Raised([&] { TVerRes Res(File); });
    EXPECT_EQ(E.Message(), "Could not read in VERSIONINFO resource from \"" + File +
                               "\" (Error code " + std::to_string(Code) + ")");
    EXPECT_EQ(E.ErrorCode, Code) << Name;
  }
  EXPECT_EQ(Raised([&] { TVerRes Res(fx::Internal(Dir / "missing")); }).ErrorCode,
            plat::ErrorNotFound);
}

TEST_F(VerRes, AnEmptyNameReadsTheProgramsOwnFile) {
  // This test program carries no version block.
  TVerRes Res{std::string()};
  EXPECT_FALSE(Res.HasVersionData());
}

TEST(VerResExc, FormsItsMessageWithTheCode) {
  EXPECT_EQ(EVerResExc("Some failure", 5).Message(), "Some failure (Error code 5)");
  EXPECT_EQ(EVerResExc("Some failure", -3).ErrorCode, -3);
  EXPECT_EQ(EVerResExc("Some failure").Message(), "Some failure");
}

// The block the build puts into the program: one US English translation and
// the project's version, whatever the language.
TEST(VerResProgram, TheBuiltProgramCarriesItsVersion) {
  if (!fx::Exists(MORVEL_BINARY)) {
    GTEST_SKIP() << "the program is not built, or lies where this user cannot read it";
  }
  const auto Language = UserLanguageIs("de_DE");
  TVerRes Res(fx::Internal(MORVEL_BINARY));
  ASSERT_TRUE(Res.HasVersionData());
  EXPECT_EQ(Res.GetFileVersion(), MORVEL_VERSION);
  EXPECT_EQ(Res.StringTablePath, "\\StringFileInfo\\040904E4\\");
}

} // namespace
