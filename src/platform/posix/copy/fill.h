// Filling a new file with a copy of an open source: its contents, stored
// attributes, permissions and times, read until the source holds still.
#pragma once

#include "platform/posix/attributes/attributes.h"
#include "platform/posix/base/fd.h"
#include "platform/posix/copy/newfile.h"

#include <optional>
#include <sys/stat.h>

namespace plat::posix {

// Whether two states of one file show the same contents: size and last
// write to the nanosecond.
bool SameState(const struct stat& A, const struct stat& B);

// What a fill made: the copy, its state once filled, as its file system
// holds it (Made), and what is known of the stored attributes it and the
// source now have (Stored).
struct TFilled {
  std::optional<TNewFile> Copy;
  struct stat Made {};
  TStored Stored = StoredUnknown;
};

// Fills a new file, made in Dir as Kind says, once from the source, whose
// state was Before when it was opened, with its contents, permissions,
// stored attributes and times. Whether the source held still meanwhile is
// the caller's to check. With nkUnnamedOnly and no unnamed file offered, it
// returns EOPNOTSUPP having made nothing.
int FillOnce(const TFd& Source, TNewFileDir Dir, const struct stat& Before, TNewFileKind Kind,
             TFilled& Out);

// Fills a new file made as Kind says (nkAny or nkNamed) until one fill sees
// the source unchanged from its start to its end; a source that keeps
// changing fails with EAGAIN. On success Before is the state the copy is of.
int FillWhileStable(const TFd& Source, TNewFileDir Dir, TNewFileKind Kind, struct stat& Before,
                    TFilled& Out);

} // namespace plat::posix
