// The version services of the system (version.dll), in their wide forms.
//
// The buffer the caller provides holds the system's block at its start and
// room behind it for the UTF-8 forms of its texts: a text that is asked for
// is converted into a slot of that room fixed by the text's place in the
// block, so that texts never overlap and a pointer handed out stays valid as
// long as the block.

#include "platform/errors.h"
#include "platform/platform.h"
#include "platform/rtl.h"
#include "platform/win32/handle.h"
#include "platform/win32/syspath.h"
#include "platform/win32/widetext.h"
#include "platform/win32/win32.h"

#include <windows.h>

#include <cstring>

namespace plat {

namespace {

// The buffer is this many times the system's size: one for the block, two
// for the room, in which a text of n UTF-16 units takes at most 3n + 1 bytes.
constexpr std::uint32_t BufferFactor = 3;

// Whether File begins as a program file does ("MZ"): only such a file can
// have no version resource; any other cannot be read for one.
bool IsProgramFile(const std::wstring& File) {
  const win32::THandle Handle(CreateFileW(File.c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
  if (!Handle.Open()) {
    return false;
  }
  char Magic[2] = {};
  DWORD Read = 0;
  return ReadFile(Handle.Get(), Magic, sizeof Magic, &Read, nullptr) && Read == 2 &&
         Magic[0] == 'M' && Magic[1] == 'Z';
}

// Whether SubBlock names a text of a string table.
bool NamesText(const std::string& SubBlock) {
  constexpr std::string_view Tables = "\\StringFileInfo\\";
  return SubBlock.size() > Tables.size() &&
         rtl::SameTextAscii(std::string_view(SubBlock).substr(0, Tables.size()), Tables);
}

} // namespace

std::uint32_t VersionInfoSize(const std::string& File) {
  std::wstring System;
  if (!win32::SystemPath(File, System)) {
    return 0;
  }
  DWORD Handle = 0;
  const DWORD Size = GetFileVersionInfoSizeW(System.c_str(), &Handle);
  if (Size == 0) {
    const DWORD Error = GetLastError();
    // A program file without a version resource has none; that is no
    // failure.
    const bool NoBlock = Error == ERROR_RESOURCE_DATA_NOT_FOUND ||
                         Error == ERROR_RESOURCE_TYPE_NOT_FOUND ||
                         Error == ERROR_RESOURCE_NAME_NOT_FOUND;
    if (!NoBlock) {
      SetLastError(static_cast<int>(Error));
    } else {
      SetLastError(IsProgramFile(System) ? 0 : ERROR_BAD_FORMAT);
    }
    return 0;
  }
  if (Size > 0xFFFFFFFFu / BufferFactor) {
    SetLastError(ERROR_BAD_FORMAT);
    return 0;
  }
  return Size * BufferFactor;
}

bool ReadVersionInfo(const std::string& File, std::uint32_t Size, void* Data) {
  std::wstring System;
  if (!win32::SystemPath(File, System)) {
    return false;
  }
  return GetFileVersionInfoW(System.c_str(), 0, Size / BufferFactor, Data) || win32::Fail();
}

bool QueryVersionValue(void* Block, const std::string& SubBlock, void*& Value,
                       std::uint32_t& Length) {
  std::wstring Wide;
  if (!win32::ToWide(SubBlock, Wide)) {
    return false;
  }
  void* Found = nullptr;
  UINT Size = 0;
  if (!VerQueryValueW(Block, Wide.c_str(), &Found, &Size)) {
    return win32::Fail();
  }
  if (Found == nullptr || !NamesText(SubBlock)) {
    Value = Found;
    Length = Size;
    return true;
  }
  // The text up to its terminating zero, in its slot of the room behind the
  // block (whose first word is its length).
  auto* const Start = static_cast<unsigned char*>(Block);
  std::uint16_t BlockLength = 0;
  std::memcpy(&BlockLength, Start, sizeof BlockLength);
  const auto* const At = static_cast<const unsigned char*>(Found);
  if (At < Start || At >= Start + BlockLength) {
    return Fail(ERROR_INVALID_DATA);
  }
  const auto Offset = static_cast<std::size_t>(At - Start);
  const auto* const Text = static_cast<const wchar_t*>(Found);
  std::size_t Units = 0;
  while (Units < Size && Offset + 2 * Units + 2 <= BlockLength && Text[Units] != L'\0') {
    ++Units;
  }
  const std::string Utf8 = win32::Utf8Of(std::wstring_view(Text, Units));
  const std::size_t SlotAt = ((BlockLength + 3u) & ~3u) + Offset / 2 * 3;
  // The room is twice the system's size, which holds the block at least.
  if (SlotAt + Utf8.size() + 1 > std::size_t{BufferFactor} * BlockLength) {
    return Fail(ERROR_INVALID_DATA);
  }
  char* const Slot = reinterpret_cast<char*>(Start + SlotAt);
  std::memcpy(Slot, Utf8.c_str(), Utf8.size() + 1);
  Value = Slot;
  Length = static_cast<std::uint32_t>(Utf8.size() + 1);
  return true;
}

} // namespace plat
