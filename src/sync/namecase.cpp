/*
 * Changes the letter case of an entry's name by moving it to a probed free name and from there to
 * the wanted one. FixNameCase compares the last components, reports progress and does both moves;
 * MakeTempName supplies the name between them. A failed step ends the run through RenameFailed.
 */
#include "sync/namecase.h"

#include "base/dirpath.h"
#include "console/console.h"
#include "platform/platform.h"
#include "platform/rtl.h"

#include <cstdint>

namespace {

// The probe of a temporary name sees every entry, whatever its attributes.
bool NameTaken(const std::string& Path) {
  plat::TSearchRec Rec;
  const int Code = plat::FindFirst(Path, plat::faAnyFile, Rec);
  plat::FindClose(Rec);
  return Code == 0;
}

// The line break ends a progress line that FixNameCase may have left open, so the error starts on
// its own line.
[[noreturn]] void RenameFailed(const std::string& ErrorText, const std::string& OldPath) {
  WriteLn();
  FatalSysError(rtl::Format(ErrorText, {OldPath}));
}

} // namespace

std::string MakeTempName(const std::string& Directory, const std::string& Prefix,
                         const plat::TLocalTime& Now) {
  const std::string Dir = NormaliseDir(Directory);
  if (Dir.empty()) {
    return {};
  }
  // 01:02:03.456 gives 36000 + 1200 + 30 + 4 = 37234, written as 009172.
  std::uint64_t Seed = std::uint64_t{Now.Hour} * 36000 + std::uint64_t{Now.Minute} * 600 +
                       std::uint64_t{Now.Second} * 10 + Now.Milliseconds / 100;
  for (;;) {
    std::string Name = Dir + Prefix + rtl::IntToHex(Seed, 6) + ".$$$";
    if (!NameTaken(Name)) {
      return Name;
    }
    ++Seed;
  }
}

bool FixNameCase(const std::string& OldPath, const std::string& ModelPath,
                 const std::string& RelativeName, TSyncMode Mode, bool Quiet, bool Simulate,
                 const std::string& ProgressText, const std::string& ErrorText,
                 const TLabelTable& Labels) {
  const std::string Wanted = rtl::ExtractFileName(ModelPath);
  const std::string Present = rtl::ExtractFileName(OldPath);
  // The one comparison of names that regards letter case.
  if (Wanted == Present) {
    return false;
  }
  if (!Quiet) {
    WriteProgress(rtl::Format(ProgressText, {RelativeName, LabelFor(Labels, Mode)}));
  }
  bool Renamed = false;
  if (!Simulate) {
    const std::string Dir = rtl::ExtractFilePath(OldPath);
    const std::string TempName = MakeTempName(Dir, "MV", plat::LocalTimeOfDay());
    // Nothing has been moved yet, so the entry still has its old name here.
    if (TempName.empty()) {
      RenameFailed(ErrorText, OldPath);
    }
    if (!plat::FileMove(OldPath, TempName)) {
      RenameFailed(ErrorText, OldPath);
    }
    // Dir comes from OldPath, so ModelPath lends only its last component and the entry stays in
    // its directory.
    if (!plat::FileMove(TempName, Dir + Wanted)) {
      // Back under the old name; the message reports whatever failed last.
      plat::FileMove(TempName, OldPath);
      RenameFailed(ErrorText, OldPath);
    }
    // A simulated run skips this and returns false, though it still writes "done." unless Quiet.
    Renamed = true;
  }
  if (!Quiet) {
    WriteLn("done.");
  }
  return Renamed;
}
