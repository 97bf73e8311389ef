// One open handle of the system, closed when its owner goes.
#pragma once

#include <windows.h>

#include <utility>

namespace plat::win32 {

// Sole owner of its handle: a move leaves the source empty and copies are ruled out, so no handle
// is closed twice.
class THandle {
public:
  THandle() = default;
  explicit THandle(HANDLE Handle) : Value(Handle) {}
  THandle(THandle&& Other) noexcept : Value(std::exchange(Other.Value, nullptr)) {}
  THandle& operator=(THandle&& Other) noexcept {
    if (this != &Other) {
      Close();
      Value = std::exchange(Other.Value, nullptr);
    }
    return *this;
  }
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;
  ~THandle() { Close(); }

  HANDLE Get() const { return Value; }
  // CreateFileW reports failure as INVALID_HANDLE_VALUE, an empty owner holds null; neither may be
  // closed. Close resets to null, so calling it again does nothing.
  bool Open() const { return Value != nullptr && Value != INVALID_HANDLE_VALUE; }
  void Close() {
    if (Open()) {
      CloseHandle(Value);
    }
    Value = nullptr;
  }

private:
  HANDLE Value = nullptr;
};

} // namespace plat::win32
