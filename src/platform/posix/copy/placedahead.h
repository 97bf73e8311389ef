// The new files that helpers have put in place ahead of their turn, known
// until their turn confirms them. An end told from outside (a signal) or a
// run that stops withdraws every one not confirmed, so that the trees are
// those the changes made in their order up to the one under way. Each file
// is withdrawn only while its name still holds the very file that was put
// there, as seen through the directory it was put in, never following a
// link. All of it may run in a signal handler: no lock, no allocation.
#pragma once

#include <string>
#include <sys/types.h>

namespace plat::posix {

// The most files put in place ahead at once.
inline constexpr int MostPlacedAhead = 64;

// Claims a record for a file about to be put in place by a helper; -1 when
// none is free or the process is ending (nothing may be put in place then).
int BeginPlacing() noexcept;
// Ends the placing of record Slot: when Placed, the file Name of the open
// directory DirFd (which stays open while the record lives) is the file
// Device/Inode, to be withdrawn unless confirmed; otherwise the record is
// let go.
void EndPlacing(int Slot, bool Placed, int DirFd, const std::string& Name, dev_t Device,
                ino_t Inode) noexcept;
// The turn of the file of record Slot has come: it stays. False when it was
// withdrawn meanwhile (the process is ending).
bool ConfirmPlaced(int Slot) noexcept;
// Withdraws the file of record Slot, when its name still holds it.
void WithdrawPlaced(int Slot) noexcept;
// Withdraws every file put in place ahead and not confirmed, once the
// placings under way have ended, and lets no more be put in place. Safe in
// a signal handler of the program's thread.
void WithdrawAllPlaced() noexcept;

} // namespace plat::posix
