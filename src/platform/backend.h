// What each backend provides to the platform's common code (not to the
// program, which uses platform.h only).
#pragma once

#include <cstdint>
#include <string_view>

namespace plat::backend {

// Writes all of Data to standard output; false (with the last error set) when
// the system refuses.
bool WriteStdout(std::string_view Data);
// Whether standard output is a terminal (a console).
bool StdoutIsTerminal();
// Closes standard output; failures are ignored.
void CloseStdout();

// Ends what ListTreeAhead returned Ticket for; nothing for -1.
void EndListingAhead(int Ticket) noexcept;
// Ends the plan of copies Id, unless a later one has replaced it.
void EndCopyPlan(std::uint64_t Id) noexcept;

} // namespace plat::backend
