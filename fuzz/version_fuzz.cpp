// A program file's version block, as any bytes, through the version services
// and the version reader. The first byte chooses the form: a well-formed ELF
// file carrying the rest as its version block, or the rest as the whole file.
#include "platform/platform.h"
#include "platform/rtl.h"
#include "tools/verblock.h"
#include "version/verres.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// One file for every input, removed when the target ends. Its name is kept
// where the end of the process does not destroy it before the removal.
const std::string& FilePath() {
  static const std::string* const Path = [] {
    const char* Base = std::getenv("TMPDIR");
    auto* Name = new std::string(std::string(Base != nullptr && *Base != '\0' ? Base : "/tmp") +
                                 "/morvel-fuzz-XXXXXX");
    const int Fd = mkstemp(Name->data());
    if (Fd < 0) {
      std::perror("mkstemp");
      std::abort();
    }
    close(Fd);
    std::atexit([] { unlink(FilePath().c_str()); });
    return Name;
  }();
  return *Path;
}

// Every byte of a value handed out, so that the sanitizer sees any that lies
// outside the buffer.
unsigned Touch(const void* Value, std::uint32_t Length) {
  const auto* Bytes = static_cast<const unsigned char*>(Value);
  unsigned Sum = 0;
  for (std::uint32_t I = 0; I < Length; ++I) {
    Sum += Bytes[I];
  }
  return Sum;
}

// The values the program asks for, and a few more.
void QueryAll(void* Buffer) {
  static const char* const SubBlocks[] = {
      "\\",
      "\\VarFileInfo\\Translation",
      "\\StringFileInfo\\040904E4\\FileVersion",
      "\\StringFileInfo\\040904E4\\ProductName",
      "\\StringFileInfo",
      "\\VarFileInfo",
      "\\\\StringFileInfo\\\\040904B0\\\\",
  };
  for (const char* SubBlock : SubBlocks) {
    void* Value = nullptr;
    std::uint32_t Length = 0;
    if (plat::QueryVersionValue(Buffer, SubBlock, Value, Length) && Value != nullptr) {
      (void)Touch(Value, Length);
    }
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size == 0) {
    return 0;
  }
  const std::vector<unsigned char> Rest(Data + 1, Data + Size);
  const bool Written = (Data[0] & 1) == 0 ? verblock::WriteElfWithBlock(FilePath(), Rest)
                                          : verblock::WriteBytes(FilePath(), Rest);
  if (!Written) {
    return 0;
  }
  plat::ResetState();
  const std::uint32_t Needed = plat::VersionInfoSize(FilePath());
  if (Needed > 0 && Needed <= 0x40000) {
    // The size asked for, and a buffer too small for it.
    for (const std::uint32_t Given : {Needed, Needed / 2}) {
      auto Buffer = std::make_unique<unsigned char[]>(Given);
      if (plat::ReadVersionInfo(FilePath(), Given, Buffer.get())) {
        QueryAll(Buffer.get());
      }
    }
  }
  try {
    TVerRes Reader(FilePath());
    if (Reader.HasVersionData()) {
      (void)Reader.GetFileVersion();
      std::string Cache;
      (void)Reader.GetVersionString("ProductName", Cache);
    }
  } catch (const rtl::Exception&) {
    // EVerResExc: the reader's own report of a block it cannot use.
  }
  return 0;
}
