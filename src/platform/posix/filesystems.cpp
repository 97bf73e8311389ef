// The devices whose file systems have been learnt, and what each keeps.

#include "platform/posix/filesystems.h"

#include "platform/platform.h"

#include <map>
#include <mutex>
#include <shared_mutex>

namespace plat::posix {

namespace {

// Remembers by device what LearnFileSystem found, so that later calls need only a map lookup under
// a shared lock. FileSystemOf looks first, learns with no lock held, then adds. The Note functions
// switch off single abilities of an entry, and KeptBits turns what is left into attribute bits.
// Callers receive copies, which later notes don't reach.
class TDevices {
public:
  bool Find(dev_t Device, TFileSystem& System) {
    std::shared_lock<std::shared_mutex> Lock(Mutex);
    const auto Found = Known.find(Device);
    if (Found == Known.end()) {
      return false;
    }
    System = Found->second;
    return true;
  }
  // Records what was learnt unless another thread was first.
  TFileSystem Add(dev_t Device, const TFileSystem& System) {
    std::unique_lock<std::shared_mutex> Lock(Mutex);
    // emplace leaves an existing entry alone, so a slower thread gets the first result, with any
    // notes made on it since.
    return Known.emplace(Device, System).first->second;
  }
  // Fn runs under the exclusive lock and must not call back into this object. A device not yet
  // learnt is skipped.
  template <class TChangeFn> void Change(dev_t Device, TChangeFn Fn) {
    std::unique_lock<std::shared_mutex> Lock(Mutex);
    const auto Found = Known.find(Device);
    if (Found != Known.end()) {
      Fn(Found->second);
    }
  }
  void Clear() {
    std::unique_lock<std::shared_mutex> Lock(Mutex);
    Known.clear();
  }

private:
  std::shared_mutex Mutex;
  std::map<dev_t, TFileSystem> Known;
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

std::uint32_t KeptBits(const TFileSystem& System) {
  if (System.Store != TAttrStore::asStoredText) {
    return faSettable;
  }
  // With modes lost but texts kept, for instance, faReadOnly alone drops out.
  return (System.ModesKept ? faReadOnly : 0) |
         (System.TextsKept ? faHidden | faSysFile | faArchive : 0);
}

void ForgetFileSystems() {
  Devices().Clear();
}

} // namespace plat::posix
