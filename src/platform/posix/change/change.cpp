/*
 * Keeps one record, of two files at most, of what the last copy left. Making a TChange empties it,
 * except for an attribute write whose path Find meets there; Remember fills it.
 */
#include "platform/posix/change/change.h"

#include "platform/posix/copy/prepared.h"
#include "platform/remembered.h"

namespace plat::posix {

namespace {

// The files the last copy left: its source (unless it was reached through a
// link) and its target.
// The program's thread only.
struct TLastCopy {
  TCopied Files[2];
  std::size_t Count = 0;
};

TLastCopy& LastCopy() {
  static TLastCopy Copy;
  return Copy;
}

TCopied* Find(const std::string& Path) {
  TLastCopy& Copy = LastCopy();
  for (std::size_t I = 0; I < Copy.Count; ++I) {
    if (Copy.Files[I].Path == Path) {
      return &Copy.Files[I];
    }
  }
  return nullptr;
}

} // namespace

void ForgetCopies() {
  TLastCopy& Copy = LastCopy();
  for (TCopied& File : Copy.Files) {
    // Every slot is cleared, whatever Count says, so no descriptor or path outlives the record.
    CloseLater(std::move(File.Fd));
    File = TCopied{};
  }
  Copy.Count = 0;
}

namespace {

const TRemembered CopyRemembered(
    "what the last copy left", []() noexcept { ForgetCopies(); },
    []() noexcept { return LastCopy().Count > 0; });

} // namespace

TChange::TChange() {
  ForgetCopies();
}

TChange TChange::AttributeWrite(const std::string& Path) {
  TCopied* Kept = Find(Path);
  if (Kept == nullptr) {
    ForgetCopies();
  }
  // This constructor forgets nothing, unlike the default one. Kept points into the static record
  // and holds good only until that is emptied.
  return TChange(Kept);
}

void TChange::Remember(const TCopied& File) {
  TLastCopy& Copy = LastCopy();
  if (Copy.Count < 2 && !File.Path.empty()) {
    Copy.Files[Copy.Count++] = File;
  }
}

void TChange::Forget() {
  // Dropped first, as the slot it points to is about to be cleared.
  CopiedFile = nullptr;
  ForgetCopies();
}

} // namespace plat::posix
