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

// Where the new file may be made.
enum class TNewFileKind {
  nkAny,         // unnamed where the system offers it, else under a temporary name
  nkUnnamedOnly, // unnamed or not at all: nothing may show in the directory
};

// Fills a new file in the open directory Dir once from the source, whose
// state was Before when it was opened: Copy holds its contents, permissions,
// stored attributes and times, and Stored tells what is known of the stored
// attributes. Whether the source held still meanwhile is the caller's to
// check. With nkUnnamedOnly and no unnamed file offered, it returns
// EOPNOTSUPP having made nothing.
int FillOnce(const TFd& Source, int Dir, const struct stat& Before, std::optional<TNewFile>& Copy,
             TStored& Stored, TNewFileKind Kind);

// Fills until one fill sees the source unchanged from its start to its end;
// a source that keeps changing fails with EAGAIN. On success Before is the
// state the copy is of.
int FillWhileStable(const TFd& Source, int Dir, struct stat& Before, std::optional<TNewFile>& Copy,
                    TStored& Stored);

} // namespace plat::posix
