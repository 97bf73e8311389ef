// The machine's number on Linux: a hash of the identity that systemd (or
// D-Bus) keeps for the installation, which stays the same across starts of
// the machine and differs between machines. Read once: it never changes
// while the machine runs.

#include "platform/posix/copy/machine.h"

#include "platform/remembered.h"
#include "platform/rtl.h"

#include <atomic>
#include <cstdio>
#include <string>

namespace plat::posix {

namespace {

// Read by any thread: 0 until it has been read, then the number, or 1 << 32
// where there is none.
std::atomic<std::uint64_t> Known{0};
constexpr std::uint64_t NoneKnown = 1ULL << 32;

std::uint32_t ReadMachine() {
  for (const char* Path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    FILE* File = std::fopen(Path, "re");
    if (File == nullptr) {
      continue;
    }
    char Text[64] = {};
    const bool Read = std::fgets(Text, sizeof Text, File) != nullptr;
    std::fclose(File);
    std::string Id = Read ? Text : "";
    while (!Id.empty() && (Id.back() == '\n' || Id.back() == '\r')) {
      Id.pop_back();
    }
    // An identity is 32 hexadecimal digits; an empty or unset one is none.
    if (Id.size() == 32 && Id.find_first_not_of("0123456789abcdef") == std::string::npos &&
        Id != std::string(32, '0')) {
      const auto Number = static_cast<std::uint32_t>(rtl::MixBits(rtl::FoldedHash(Id)));
      return Number != 0 ? Number : 1;
    }
  }
  return 0;
}

} // namespace

std::uint32_t ThisMachine() {
  std::uint64_t Value = Known.load(std::memory_order_relaxed);
  if (Value == 0) {
    const std::uint32_t Read = ReadMachine();
    Value = Read != 0 ? Read : NoneKnown;
    Known.store(Value, std::memory_order_relaxed);
  }
  return Value == NoneKnown ? 0 : static_cast<std::uint32_t>(Value);
}

namespace {

const TRemembered MachineRemembered(
    "this machine's number", []() noexcept { Known.store(0, std::memory_order_relaxed); },
    []() noexcept { return Known.load(std::memory_order_relaxed) != 0; });

} // namespace

} // namespace plat::posix
