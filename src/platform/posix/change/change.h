// The way into every change to files and directories, and what the last copy
// left behind.
//
// A copy remembers its two files as it left them, so that the attribute
// writes that follow it need not look them up again. That knowledge is only
// true until the next change, so every change begins by making a TChange,
// which forgets it; only the attribute write of one of those two files keeps
// it, to use it. The opening of the place that every change must pass (trees.h) takes
// the TChange as its witness: a change cannot pass it without having made
// one, so a new change cannot leave the copy's knowledge stale.
#pragma once

#include "platform/posix/attributes/attributes.h"
#include "platform/posix/base/fd.h"

#include <memory>
#include <string>
#include <sys/stat.h>

namespace plat::posix {

// One of the files the last copy left behind, as it left it.
struct TCopied {
  std::string Path; // as the program named it; empty when nothing is known
  std::string Host;
  struct stat Stat {};
  TStored Stored = StoredUnknown; // what is known of the stored bits
  // Open on the file, for its attributes to be written without opening it
  // again once its path is shown to name it still; may be null.
  std::shared_ptr<TFd> Fd;
};

class TChange {
public:
  // Any change but an attribute write: what the last copy left is forgotten.
  TChange();
  // The attribute write of Path: what the last copy left is kept when Path
  // is one of its files, and forgotten otherwise.
  static TChange AttributeWrite(const std::string& Path);
  TChange(const TChange&) = delete;
  TChange& operator=(const TChange&) = delete;

  // The file of the attribute write's path that the last copy left, or
  // nullptr. What the write changes is to be noted in it.
  TCopied* Copied() const { return CopiedFile; }
  // For the copy: one of the two files it leaves, as it leaves it.
  void Remember(const TCopied& File);
  // Forgets what the last copy left (an attribute write that failed).
  void Forget();

private:
  explicit TChange(TCopied* Kept) : CopiedFile(Kept) {}
  TCopied* CopiedFile = nullptr;
};

// Forgets what the last copy left, outside any change (ResetState).
void ForgetCopies();

} // namespace plat::posix
