// What a backend must do beyond platform.h, and what each provides to the
// platform's common code (the program uses platform.h only).
//
// Rules for a backend:
//
// - Error codes. Every code of platform.h is one the system may leave but
//   ErrorChangedAfterScan, which is the program's own and must be one that
//   no system call leaves: on POSIX one outside the errno range, on Win32
//   one with the customer bit (0x20000000) set. The common ErrorText answers
//   it before it asks the backend for the system's text.
// - The case-insensitive lookup. A name that is not there as written is
//   looked for in the directory as it is at that moment. A backend may answer
//   from a listing it remembers only where the system's change notification
//   proves that listing current at that moment (every change made before the
//   lookup has been applied to it); else it reads the directory afresh each
//   time. The answers are the same either way. A directory's modification
//   time cannot prove a remembered listing current: it moves in steps of the
//   file system's clock, and a change made within the same step leaves it as
//   it was.
// - What is remembered. Each thing a backend keeps from one call to the next
//   registers where it is defined (remembered.h), and says there which
//   threads may touch it; ResetState stops the backend's helpers and then
//   forgets each.
// - Temporary files. A file a backend makes in a tree for its own ends is
//   named as tempname.h says and held (open, or on POSIX locked) from before
//   anyone else can see it until it goes; a listing takes one for left
//   behind only where nobody holds it and a hold would have shown
//   (SetLeftoverRemoval). A rename that can only be made over an entry
//   writes its note first (renamenote.h).
// - Hints. What ListTreeAhead and PlanCopies start ends when their guard
//   goes (EndListingAhead, EndCopyPlan); work done ahead is invisible until
//   the call it was done for takes it.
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
// the system refuses, or when an end told meanwhile (EndTold) interrupted it.
bool WriteStdout(std::string_view Data);
// Whether standard output is a terminal (a console).
bool StdoutIsTerminal();
// Closes standard output; failures are ignored.
void CloseStdout();

// Has each end that may be told to the process from outside call
// WriteOutAtEnd before the process ends, unless the process ignores that
// end: on POSIX the signals SIGINT, SIGTERM and SIGHUP, on Windows a
// console's Ctrl-C, Ctrl-Break and close. Called once, at the first write
// to a standard output that is not a terminal.
void CatchEnds();
// Writes Data to standard output, as much as the system takes, and nothing
// of a failure: from an end's handler, on any thread (on POSIX
// async-signal-safe).
void WriteStdoutAtEnd(std::string_view Data) noexcept;
// Ends the process as the end Why would have ended it, had nothing caught
// it (on POSIX the death of the signal Why); from an end's handler too.
[[noreturn]] void EndAsTold(int Why) noexcept;

// The common console's part in an end (console.cpp), for the backend's
// handler: writes out what the buffer of standard output holds and ends the
// process (EndAsTold). It returns at once when the program's thread is
// changing that buffer, which then does both once its change is done, and
// when another end is under way.
void WriteOutAtEnd(int Why) noexcept;
// Whether an end was told while the program's thread changes the buffer of
// standard output: a write to the system that it interrupted is not made
// again.
bool EndTold() noexcept;

// ---- State (state.cpp) ------------------------------------------------------

// Stops the backend's helper threads, if it has any: ResetState's first
// step, before everything remembered is forgotten.
void StopHelpers() noexcept;

// ---- Guards of work done ahead (search.cpp, copy.cpp; the guards: ahead.cpp) ----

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
