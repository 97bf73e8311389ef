// The entries of one scanned tree, in the order the scanner found them.
#pragma once

#include "tree/direntry.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// An insertion-ordered list of entries. Indexes count from 0 and close up
// after a removal. Lookups by name, removals and index access cost
// logarithmic time or better, whatever the size of the list.
class TDirEntryList {
public:
  TDirEntryList();
  ~TDirEntryList();
  TDirEntryList(const TDirEntryList&) = delete;
  TDirEntryList& operator=(const TDirEntryList&) = delete;

  int Count() const;
  void AddEntry(const TDirEntry& Entry);
  // Appends Entry as AddEntry does, and tells whether an entry before it
  // has its name (as IndexOfName would find it), the name hashed once for
  // both.
  bool AddEntryNamedBefore(const TDirEntry& Entry);
  // A copy of the entry at Index; EListError when Index is out of range.
  TDirEntry GetEntry(int Index) const;
  // The same into Into, whose name keeps its room: no allocation for a
  // record filled again and again.
  void GetEntryInto(int Index, TDirEntry& Into) const;
  // The part of the entry's name after its last backslash (all of it when
  // it has none), without a copy: valid until the list next changes.
  // EListError when Index is out of range.
  std::string_view LeafName(int Index) const;
  // Removes the entry at Index; the later entries move down one place.
  void DeleteEntry(int Index);
  void Clear();
  // The index of the first entry, in list order, whose Name equals Name when
  // ASCII letter case is ignored; -1 when there is none.
  int IndexOfName(std::string_view Name) const;

private:
  // Defined by direntrylist.cpp; made by the first AddEntry, released by
  // Clear.
  struct TImpl;
  std::unique_ptr<TImpl> Impl;
};
