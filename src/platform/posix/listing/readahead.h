// Listings read ahead of the program's walk through a tree, on the helper
// threads (helpers.h). The program itself stays one straight thread: it
// hands out whole walks, takes each listing, read in full, when its search
// is opened, and sees only finished results. A helper reads one directory
// at a time, all of its entries, and then queues the subdirectories it
// found; the listings due first in the walk's order are read first, and
// only so many entries, and so many listings (each holds its directory
// open: as many as the descriptor budget gives a walk, fdbudget.h), are
// held ahead of the program per walk. Reading ahead keeps at most three
// fourths of the helpers busy.
#pragma once

#include "platform/posix/listing/opensearch.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace plat::posix {

// Starts reading ahead the listing of SearchPath with AttrMask, and after
// it, depth first in the order delivered, the listing with the same pattern
// and mask of every subdirectory that it and they deliver (links left out,
// and the directory Skipped with all below it). Returns the walk's ticket,
// or -1 when nothing is read ahead (no helper thread, no descriptor to
// spare, or that listing is being read ahead already).
int StartWalk(const std::string& SearchPath, std::uint32_t AttrMask, std::string_view Skipped);
// Drops what the walk Ticket read and nobody took; nothing for -1.
void EndWalk(int Ticket);

// When the listing of Path with AttrMask is being read ahead: waits for it
// (or reads it on this thread, when no helper has begun it) and hands it
// over, State and Error as PrepareSearch left them. False otherwise.
bool TakeReadAhead(const std::string& Path, std::uint32_t AttrMask, TSearchStatePtr& State,
                   int& Error);

} // namespace plat::posix
