// The wait for a file to be opened, by inotify: the kernel reports every open
// of a watched file, by any process. A pipe wakes the waiting thread when the
// wait is to end without one.

#include "support/host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

namespace fx {

struct TOnOpen::TImpl {
  int Watch = -1;
  int Wake[2] = {-1, -1};
  std::atomic<bool> Fired{false};
  std::thread Waiter;
};

namespace {

// Blocks until the watched file has been opened (true) or the wake pipe has
// been written (false).
bool WaitForOpen(int Watch, int Wake) {
  for (;;) {
    pollfd Fds[2] = {{Watch, POLLIN, 0}, {Wake, POLLIN, 0}};
    if (poll(Fds, 2, -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    if ((Fds[1].revents & POLLIN) != 0) {
      return false;
    }
    if ((Fds[0].revents & POLLIN) != 0) {
      alignas(inotify_event) char Buffer[4096];
      const ssize_t Got = read(Watch, Buffer, sizeof Buffer);
      for (ssize_t At = 0; At < Got;) {
        const auto* Event = reinterpret_cast<const inotify_event*>(Buffer + At);
        if ((Event->mask & IN_OPEN) != 0) {
          return true;
        }
        At += static_cast<ssize_t>(sizeof(inotify_event) + Event->len);
      }
    }
  }
}

} // namespace

TOnOpen::TOnOpen(const std::string& HostPath, std::function<void()> Then)
    : Impl(std::make_unique<TImpl>()) {
  Impl->Watch = inotify_init1(IN_CLOEXEC);
  if (Impl->Watch < 0 || inotify_add_watch(Impl->Watch, HostPath.c_str(), IN_OPEN) < 0 ||
      pipe2(Impl->Wake, O_CLOEXEC) != 0) {
    ADD_FAILURE() << HostPath << ": cannot watch: " << std::strerror(errno);
    return;
  }
  Impl->Waiter = std::thread([Impl = Impl.get(), Then = std::move(Then)] {
    if (WaitForOpen(Impl->Watch, Impl->Wake[0])) {
      Then();
      Impl->Fired = true;
    }
  });
}

void TOnOpen::Stop() {
  if (Impl->Waiter.joinable()) {
    const char Byte = 0;
    EXPECT_EQ(write(Impl->Wake[1], &Byte, 1), 1);
    Impl->Waiter.join();
  }
}

bool TOnOpen::Fired() const {
  return Impl->Fired;
}

TOnOpen::~TOnOpen() {
  Stop();
  for (const int Fd : {Impl->Watch, Impl->Wake[0], Impl->Wake[1]}) {
    if (Fd >= 0) {
      close(Fd);
    }
  }
}

} // namespace fx
