/*
 * Names temporary copy files after the process that makes them and recognises such names again.
 * The process id read back from a name is what the staleness check probes, and that check answers
 * no until removal has been switched on.
 */
#include "platform/posix/leftovers.h"

#include "platform/platform.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>

namespace plat::posix {

namespace {

bool RemovalAllowed = false;

constexpr std::string_view Prefix = ".~mv";
constexpr std::string_view Suffix = ".tmp";

// Lower-case hexadecimal as %x writes it: no leading zeros, 1 to 8 digits.
bool ParseHex(std::string_view Text, unsigned long long& Value) {
  // Eight digits keep Value within 32 bits; refusing "01" but not "0" leaves one spelling per
  // number.
  if (Text.empty() || Text.size() > 8 || (Text.size() > 1 && Text.front() == '0')) {
    return false;
  }
  Value = 0;
  for (const char C : Text) {
    unsigned Digit = 0;
    if (C >= '0' && C <= '9') {
      Digit = static_cast<unsigned>(C - '0');
    } else if (C >= 'a' && C <= 'f') {
      Digit = static_cast<unsigned>(C - 'a' + 10);
    } else {
      return false;
    }
    Value = Value * 16 + Digit;
  }
  return true;
}

} // namespace

std::string CopyTempName(pid_t Pid, unsigned Counter) {
  char Name[64];
  std::snprintf(Name, sizeof Name, ".~mv%x-%x.tmp", static_cast<unsigned>(Pid), Counter);
  return Name;
}

bool IsCopyTempName(std::string_view Name, pid_t& Pid) {
  if (!Name.starts_with(Prefix) || !Name.ends_with(Suffix)) {
    return false;
  }
  // Prefix and Suffix cannot overlap, so the length never wraps below zero.
  const std::string_view Middle =
      Name.substr(Prefix.size(), Name.size() - Prefix.size() - Suffix.size());
  const std::size_t Dash = Middle.find('-');
  unsigned long long Number = 0;
  unsigned long long Counter = 0;
  // ".~mv1a2-3.tmp" gives Pid 418; a second dash fails as a digit. Pid is untouched on failure.
  if (Dash == std::string_view::npos || !ParseHex(Middle.substr(0, Dash), Number) ||
      !ParseHex(Middle.substr(Dash + 1), Counter) ||
      Number > static_cast<unsigned long long>(std::numeric_limits<pid_t>::max())) {
    return false;
  }
  Pid = static_cast<pid_t>(Number);
  return true;
}

bool IsStaleLeftover(int DirFd, const std::string& Name, pid_t Pid) {
  // To kill, 0 or a negative id means a group of processes, not one.
  if (!RemovalAllowed || Pid <= 0) {
    return false;
  }
  struct stat St {};
  if (fstatat(DirFd, Name.c_str(), &St, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(St.st_mode)) {
    return false;
  }
  // A process that cannot be signalled for want of permission is running.
  return kill(Pid, 0) != 0 && errno == ESRCH;
}

// Restores the initial state, in which IsStaleLeftover returns false for every file.
void ForgetLeftoverRemoval() {
  RemovalAllowed = false;
}

} // namespace plat::posix

namespace plat {

void SetLeftoverRemoval(bool Remove) {
  posix::RemovalAllowed = Remove;
}

} // namespace plat
