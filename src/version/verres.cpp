/*
 * Loads the version block of a program file and serves its string values. The constructor reads
 * the whole block into memory; a file without one still gives an object, and the exception comes
 * only when a value is asked for. The first such request picks a translation from the block's
 * table and fixes the path of its string table, which later lookups on the same object reuse.
 * Texts found are kept in a string that the caller supplies.
 */
#include "version/verres.h"

#include "platform/platform.h"

#include <cstdint>
#include <limits>

std::unique_ptr<TVerRes> VerResObj;

namespace {

constexpr std::uint16_t DefaultLangId = 0x0409;   // English, United States
constexpr std::uint16_t DefaultCodePage = 0x04E4; // Windows Latin 1 (1252)
// The low ten bits hold the primary language, the rest the regional variant: 0x0809 and 0x0409
// both give 0x0009, English.
constexpr std::uint16_t PrimaryLanguageMask = 0x03FF;

std::string ReadFailedMessage(const std::string& FileName) {
  return "Could not read in VERSIONINFO resource from \"" + FileName + "\"";
}

// Translation entries are pairs of little-endian 16-bit words.
std::uint16_t Word(const unsigned char* At) {
  // Joining single bytes works for any alignment and host byte order: 09 04 gives 0x0409.
  return static_cast<std::uint16_t>(At[0] | (At[1] << 8));
}

// The first entry of the table whose language matches Wanted under Mask.
bool FindLanguage(const unsigned char* Table, std::size_t Count, std::uint16_t Wanted,
                  std::uint16_t Mask, std::size_t& Index) {
  for (std::size_t I = 0; I < Count; ++I) {
    // An entry takes four bytes, the language first and the code page two bytes after it.
    if ((Word(Table + 4 * I) & Mask) == (Wanted & Mask)) {
      Index = I;
      return true;
    }
  }
  return false;
}

} // namespace

EVerResExc::EVerResExc(const std::string& Message) : rtl::Exception(Message) {}

EVerResExc::EVerResExc(const std::string& Message, int Code)
    : rtl::Exception(rtl::Format("%s (Error code %s)", {Message, rtl::IntToStr(Code)})),
      ErrorCode(Code) {}

TVerRes::TVerRes(const std::string& FileName) {
  std::string Name = FileName;
  if (Name.empty() && !plat::ModulePath(Name)) {
    throw EVerResExc("Could not obtain module filename", plat::LastError());
  }
  const std::uint32_t Size = plat::VersionInfoSize(Name);
  // A size above 2147483647 is treated as a failed read, before any memory is allocated for it.
  if (Size > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
    throw EVerResExc(ReadFailedMessage(Name), plat::LastError());
  }
  if (Size > 0) {
    auto Data = std::make_unique<unsigned char[]>(Size);
    if (!plat::ReadVersionInfo(Name, Size, Data.get())) {
      throw EVerResExc(ReadFailedMessage(Name), plat::LastError());
    }
    // The block is taken over only once it has been read, so a non-null VersionData means a
    // complete read.
    VersionData = std::move(Data);
    return;
  }
  // Size 0 has two meanings, and the last error tells them apart: nonzero is a failure, zero a
  // file that has no block.
  if (plat::LastError() != 0) {
    throw EVerResExc(ReadFailedMessage(Name), plat::LastError());
  }
  // No version information at all: not an error until a value is asked for.
}

TVerRes::~TVerRes() = default;

void TVerRes::SelectTranslation() {
  if (!VersionData) {
    throw EVerResExc("No VERSIONINFO resource present");
  }
  // A filled path marks the choice as made, so a later change of the user's language does not
  // alter it.
  if (!StringTablePath.empty()) {
    return;
  }
  LangId = DefaultLangId;
  CodePage = DefaultCodePage;
  void* Value = nullptr;
  std::uint32_t Length = 0;
  // A value shorter than one entry counts as no table at all.
  if (plat::QueryVersionValue(VersionData.get(), "\\VarFileInfo\\Translation", Value, Length) &&
      Value != nullptr && Length >= 4) {
    const auto* Table = static_cast<const unsigned char*>(Value);
    // The division drops an incomplete last entry: 10 bytes count as two entries.
    const std::size_t Count = Length / 4;
    const std::uint16_t User = plat::UserLanguage();
    const std::uint16_t System = plat::SystemLanguage();
    std::size_t Index = 0;
    // The first hit ends the chain, so an exact match for the user beats a related language, and
    // both beat the system's language. For user 0x0809 and a table of 0x0409 and 0x0407, the exact
    // search fails and the masked one takes entry 0.
    if (!FindLanguage(Table, Count, User, 0xFFFF, Index) &&
        !FindLanguage(Table, Count, User, PrimaryLanguageMask, Index) &&
        !FindLanguage(Table, Count, System, 0xFFFF, Index) &&
        !FindLanguage(Table, Count, System, PrimaryLanguageMask, Index)) {
      Index = 0;
    }
    LangId = Word(Table + 4 * Index);
    CodePage = Word(Table + 4 * Index + 2);
  }
  // Language and code page are written as four hex digits each, so the defaults name the table
  // 040904E4.
  StringTablePath =
      "\\StringFileInfo\\" + rtl::IntToHex(LangId, 4) + rtl::IntToHex(CodePage, 4) + "\\";
}

std::string TVerRes::GetVersionString(const std::string& Key, std::string& Cache) {
  if (!VersionData) {
    throw EVerResExc("No VERSIONINFO resource present");
  }
  // Cache is not tied to Key, so each key needs a string of its own. An empty one counts as not
  // yet read, which is why missing or empty values are looked up again on every call.
  if (!Cache.empty()) {
    return Cache;
  }
  SelectTranslation();
  void* Value = nullptr;
  std::uint32_t Length = 0;
  if (!plat::QueryVersionValue(VersionData.get(), StringTablePath + Key, Value, Length) ||
      Value == nullptr) {
    return {};
  }
  // The text up to its terminating zero, never beyond the length given.
  const auto* Text = static_cast<const char*>(Value);
  std::size_t Size = 0;
  while (Size < Length && Text[Size] != '\0') {
    ++Size;
  }
  Cache.assign(Text, Size);
  return Cache;
}
