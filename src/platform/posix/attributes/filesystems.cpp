// The devices whose file systems have been learnt, and what each keeps.

#include "platform/posix/attributes/filesystems.h"

#include "platform/platform.h"
#include "platform/remembered.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <shared_mutex>

namespace plat::posix {

namespace {

// Every entry of a listing asks for its device, on several threads: each
// thread keeps the last answer it was given for as long as nothing has
// changed since. Any thread reads and adds, under the lock.
class TDevices {
public:
  bool Find(dev_t Device, TFileSystem& System) {
    thread_local TLast Last;
    const std::uint64_t Now = Generation.load(std::memory_order_acquire);
    if (Last.Known && Last.Device == Device && Last.Generation == Now) {
      System = Last.System;
      return true;
    }
    std::shared_lock<std::shared_mutex> Lock(Mutex);
    const auto Found = Known.find(Device);
    if (Found == Known.end()) {
      return false;
    }
    System = Found->second;
    Last = {true, Device, Generation.load(std::memory_order_relaxed), System};
    return true;
  }
  // Records what was learnt unless another thread was first.
  TFileSystem Add(dev_t Device, const TFileSystem& System) {
    std::unique_lock<std::shared_mutex> Lock(Mutex);
    const auto [At, Added] = Known.emplace(Device, System);
    if (Added) {
      Changed();
    }
    return At->second;
  }
  template <class TChangeFn> void Change(dev_t Device, TChangeFn Fn) {
    std::unique_lock<std::shared_mutex> Lock(Mutex);
    const auto Found = Known.find(Device);
    if (Found != Known.end()) {
      Fn(Found->second);
      Changed();
    }
  }
  void Clear() {
    std::unique_lock<std::shared_mutex> Lock(Mutex);
    Known.clear();
    Changed();
  }
  bool Empty() {
    std::shared_lock<std::shared_mutex> Lock(Mutex);
    return Known.empty();
  }

private:
  struct TLast {
    bool Known = false;
    dev_t Device{};
    std::uint64_t Generation = 0;
    TFileSystem System;
  };
  // Under the lock held for writing.
  void Changed() { Generation.fetch_add(1, std::memory_order_release); }

  std::shared_mutex Mutex;
  std::map<dev_t, TFileSystem> Known;
  std::atomic<std::uint64_t> Generation{0};
};

TDevices& Devices() {
  static TDevices Known;
  return Known;
}

} // namespace

TFileSystem FileSystemOf(dev_t Device, int Fd) {
  TFileSystem System;
  if (Devices().Find(Device, System)) {
    return System;
  }
  return Devices().Add(Device, LearnFileSystem(Device, Fd));
}

bool FindFileSystem(dev_t Device, TFileSystem& System) {
  return Devices().Find(Device, System);
}

void NoteNoStoredTexts(dev_t Device) {
  Devices().Change(Device, [](TFileSystem& System) { System.TextsKept = false; });
}

void NoteModesNotKept(dev_t Device) {
  Devices().Change(Device, [](TFileSystem& System) { System.ModesKept = false; });
}

void NoteNoUnnamedFiles(dev_t Device) {
  Devices().Change(Device, [](TFileSystem& System) { System.UnnamedFiles = false; });
}

void NoteNoExclusiveRenames(dev_t Device) {
  Devices().Change(Device, [](TFileSystem& System) { System.ExclusiveRenames = false; });
}

void NoteNoSecondLinks(dev_t Device) {
  Devices().Change(Device, [](TFileSystem& System) { System.SecondLinks = false; });
}

std::uint32_t KeptBits(const TFileSystem& System, bool IsFile, off_t Size) {
  if (System.Store != TAttrStore::asStoredText) {
    const bool Special = System.SmallSystemFilesSpecial && IsFile && Size <= 1;
    return Special ? faSettable & ~faSysFile : faSettable;
  }
  return (System.ModesKept ? faReadOnly : 0) |
         (System.TextsKept ? faHidden | faSysFile | faArchive : 0);
}

namespace {

const TRemembered FileSystemsRemembered(
    "file systems", []() noexcept { Devices().Clear(); },
    []() noexcept { return !Devices().Empty(); });

} // namespace

} // namespace plat::posix
