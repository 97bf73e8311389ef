// What each backend provides to the platform's common code (not to the
// program, which uses platform.h only).
#pragma once

#include "platform/listing.h"
#include "platform/platform.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace plat::backend {

// ---- Errors (errors.cpp) -------------------------------------------------------

// The system's message text for Code, as the system gives it (not trimmed);
// empty when it has none. ErrorChangedAfterScan, the program's own code,
// never comes here.
std::string SystemErrorText(int Code);

// ---- Console (console.cpp) -----------------------------------------------------

// Writes all of Data to standard output; false (with the last error set) when
// the system refuses.
bool WriteStdout(std::string_view Data);
// Whether standard output is a terminal (a console).
bool StdoutIsTerminal();
// Closes standard output; failures are ignored.
void CloseStdout();

// Stops the backend's helper threads, if it has any: ResetState's first
// step, before everything remembered is forgotten.
void StopHelpers() noexcept;

// Ends what ListTreeAhead returned Ticket for; nothing for -1.
void EndListingAhead(int Ticket) noexcept;
// Ends the plan of copies Id, unless a later one has replaced it.
void EndCopyPlan(std::uint64_t Id) noexcept;

// ---- Directory search (listing.cpp) ---------------------------------------------

// Opens the search of Path with AttrMask as FindFirst opens it, delivering
// nothing: State holds the names it is to deliver, in the order of delivery
// ("." and ".." first where the pattern admits them, then in NameBefore
// order), and its TListing started with AttrMask; the directory counts as
// listed (the trees: roots.h). Returns 0 or the error code FindFirst
// reports (ErrorFileNotFound where a name without wildcards names nothing).
int OpenSearch(const std::string& Path, std::uint32_t AttrMask, TSearchStatePtr& State);
// Where the delivery of the search stands.
TListing& ListingOf(TSearchState& State);
// How many names the search holds, those already delivered included.
std::size_t EntryCount(const TSearchState& State);
// Reads the entry at place At (below EntryCount), each place once and in
// order: 0 with Entry filled (Listed false for one to pass over), or the
// error code that ends the listing there.
int EntryAt(TSearchState& State, std::size_t At, TListedEntry& Entry);

} // namespace plat::backend
