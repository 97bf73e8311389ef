// The test seam on a Windows host: attributes, times and links as the
// system keeps them, processes started by CreateProcess with their output
// through pipes, version resources written with the resource update calls.

#include "support/host.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <aclapi.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

namespace fx {

namespace fs = std::filesystem;

namespace {

// The tests' narrow texts go through std::filesystem and the C library in
// the system's code page, as they go through the system's ANSI calls.
const bool NarrowTextsInTheCodePage = [] { return std::setlocale(LC_CTYPE, "") != nullptr; }();

constexpr std::int64_t UnixEpochAsFileTime = 116444736000000000LL;
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::string SystemText(DWORD Code) {
  char* Text = nullptr;
  FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                     FORMAT_MESSAGE_IGNORE_INSERTS,
                 nullptr, Code, 0, reinterpret_cast<char*>(&Text), 0, nullptr);
  std::string Result = Text != nullptr ? Text : "error " + std::to_string(Code);
  LocalFree(Text);
  while (!Result.empty() && (Result.back() == '\n' || Result.back() == '\r')) {
    Result.pop_back();
  }
  return Result;
}

std::string LastText() {
  return SystemText(GetLastError());
}

DWORD AttributesOf(const std::string& HostPath) {
  const DWORD Attr = GetFileAttributesA(HostPath.c_str());
  EXPECT_NE(Attr, INVALID_FILE_ATTRIBUTES) << HostPath << ": " << LastText();
  return Attr;
}

bool UnderWine() {
  static const bool Wine = [] {
    HMODULE Ntdll = GetModuleHandleA("ntdll.dll");
    return Ntdll != nullptr && GetProcAddress(Ntdll, "wine_get_version") != nullptr;
  }();
  return Wine;
}

// An open handle that closes itself.
struct THandle {
  HANDLE H = INVALID_HANDLE_VALUE;
  explicit THandle(HANDLE Handle) : H(Handle) {}
  ~THandle() {
    if (Open()) {
      CloseHandle(H);
    }
  }
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;
  bool Open() const { return H != INVALID_HANDLE_VALUE && H != nullptr; }
};

FILETIME FileTimeOf(std::time_t Seconds, long Nanoseconds) {
  // The system counts in steps of 100 ns: a time a part of a step later is
  // kept one whole step later, so that it still differs.
  // A time beyond the last the system holds is kept as that last one.
  constexpr std::int64_t LastSeconds = (INT64_MAX - UnixEpochAsFileTime) / 10000000 - 1;
  const std::int64_t Clamped = std::min<std::int64_t>(Seconds, LastSeconds);
  const std::int64_t Ticks = Clamped * 10000000 + (Nanoseconds + 99) / 100 + UnixEpochAsFileTime;
  FILETIME Time;
  Time.dwLowDateTime = static_cast<DWORD>(Ticks);
  Time.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(Ticks) >> 32);
  return Time;
}

// A switch ("/MS", "/x", "/?"): a leading slash and no other.
bool IsSwitch(const std::string& Arg) {
  return !Arg.empty() && Arg[0] == '/' && Arg.find('/', 1) == std::string::npos;
}

// One parameter of the program's command line for each argument, as the
// POSIX backend builds the line: a switch stands as it is; everything else
// is quoted, with each "/" of the tests' host paths turned into "\\". The
// program's tokenizer knows no escapes: a quotation mark cannot be written.
std::string Parameter(const std::string& Arg) {
  if (IsSwitch(Arg)) {
    return Arg;
  }
  std::string Text = Arg;
  std::replace(Text.begin(), Text.end(), '/', '\\');
  return '"' + Text + '"';
}

} // namespace

void SetAttributes(const std::string& HostPath, std::uint32_t Attr) {
  const DWORD Bits = Attr & atAll;
  ASSERT_TRUE(SetFileAttributesA(HostPath.c_str(), Bits == 0 ? FILE_ATTRIBUTE_NORMAL : Bits))
      << HostPath << ": " << LastText();
}

std::uint32_t Attributes(const std::string& HostPath) {
  return AttributesOf(HostPath) & atAll;
}

bool KeepsStoredAttributes(const std::string& HostDir) {
  // Every bit must go on and come off again: a host that keeps the archive
  // bit on every file cannot hold what a run leaves.
  const std::string Probe = HostDir + "\\.attr-probe";
  THandle File(CreateFileA(Probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  if (!File.Open()) {
    return false;
  }
  CloseHandle(File.H);
  File.H = INVALID_HANDLE_VALUE;
  const DWORD Some = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
  const bool Kept = SetFileAttributesA(Probe.c_str(), Some) &&
                    (GetFileAttributesA(Probe.c_str()) & atAll) == Some &&
                    SetFileAttributesA(Probe.c_str(), FILE_ATTRIBUTE_NORMAL) &&
                    (GetFileAttributesA(Probe.c_str()) & atAll) == 0;
  SetFileAttributesA(Probe.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileA(Probe.c_str());
  return Kept;
}

void SetMtime(const std::string& HostPath, std::time_t Seconds, long Nanoseconds) {
  THandle File(CreateFileA(HostPath.c_str(), FILE_WRITE_ATTRIBUTES, ShareAll, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                           nullptr));
  ASSERT_TRUE(File.Open()) << HostPath << ": " << LastText();
  const FILETIME Time = FileTimeOf(Seconds, Nanoseconds);
  ASSERT_TRUE(SetFileTime(File.H, nullptr, &Time, &Time)) << HostPath << ": " << LastText();
}

std::time_t Mtime(const std::string& HostPath) {
  WIN32_FILE_ATTRIBUTE_DATA Data{};
  EXPECT_TRUE(GetFileAttributesExA(HostPath.c_str(), GetFileExInfoStandard, &Data))
      << HostPath << ": " << LastText();
  const std::int64_t Ticks =
      static_cast<std::int64_t>(
          (static_cast<std::uint64_t>(Data.ftLastWriteTime.dwHighDateTime) << 32) |
          Data.ftLastWriteTime.dwLowDateTime) -
      UnixEpochAsFileTime;
  return static_cast<std::time_t>(Ticks >= 0 ? Ticks / 10000000 : -((-Ticks + 9999999) / 10000000));
}

bool KeepsListingsCurrent(const std::string& /*HostDir*/) {
  // The backend reads a directory afresh for every lookup.
  return false;
}

bool MakeSparseFile(const std::string& HostPath, std::uint64_t Size, std::time_t Seconds) {
  bool Made = false;
  {
    THandle File(CreateFileA(HostPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    if (!File.Open()) {
      ADD_FAILURE() << HostPath << ": " << LastText();
      return false;
    }
    DWORD Returned = 0;
    LARGE_INTEGER End;
    End.QuadPart = static_cast<LONGLONG>(Size);
    Made = DeviceIoControl(File.H, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &Returned, nullptr) &&
           SetFilePointerEx(File.H, End, nullptr, FILE_BEGIN) && SetEndOfFile(File.H);
    if (Made) {
      const FILETIME Time = FileTimeOf(Seconds, 0);
      Made = SetFileTime(File.H, nullptr, &Time, &Time) != FALSE;
    }
  }
  if (Made) {
    // A file system that takes the mark but writes the file out anyway holds
    // no hole.
    Made = AllocatedBytes(HostPath) < Size / 2;
  }
  if (!Made) {
    DeleteFileA(HostPath.c_str());
  }
  return Made;
}

std::uint64_t FileSize(const std::string& HostPath) {
  std::error_code Ec;
  const std::uint64_t Size = fs::file_size(HostPath, Ec);
  EXPECT_FALSE(Ec) << HostPath << ": " << Ec.message();
  return Size;
}

void WriteAt(const std::string& HostPath, std::uint64_t Offset, const std::string& Text) {
  std::fstream File(HostPath, std::ios::in | std::ios::out | std::ios::binary);
  ASSERT_TRUE(File) << HostPath;
  File.seekp(static_cast<std::streamoff>(Offset));
  File.write(Text.data(), static_cast<std::streamsize>(Text.size()));
  ASSERT_TRUE(File) << HostPath;
}

std::string ReadAt(const std::string& HostPath, std::uint64_t Offset, std::size_t Length) {
  std::ifstream File(HostPath, std::ios::binary);
  File.seekg(static_cast<std::streamoff>(Offset));
  std::string Text(Length, '\0');
  File.read(Text.data(), static_cast<std::streamsize>(Length));
  Text.resize(static_cast<std::size_t>(File.gcount()));
  return Text;
}

std::uint64_t AllocatedBytes(const std::string& HostPath) {
  DWORD High = 0;
  const DWORD Low = GetCompressedFileSizeA(HostPath.c_str(), &High);
  return (static_cast<std::uint64_t>(High) << 32) | Low;
}

void MakeLink(const std::string& Target, const std::string& LinkPath) {
  // A relative target is taken from the link's own directory, as the system
  // resolves it.
  fs::path Resolved = fs::path(Target);
  if (Resolved.is_relative()) {
    Resolved = fs::path(LinkPath).parent_path() / Resolved;
  }
  const DWORD TargetAttr = GetFileAttributesA(Resolved.string().c_str());
  DWORD Flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  if (TargetAttr != INVALID_FILE_ATTRIBUTES && (TargetAttr & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    Flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
  }
  std::string Written = Target;
  std::replace(Written.begin(), Written.end(), '/', '\\');
  ASSERT_TRUE(CreateSymbolicLinkA(LinkPath.c_str(), Written.c_str(), Flags))
      << LinkPath << ": " << LastText();
  ASSERT_NE(GetFileAttributesA(LinkPath.c_str()), INVALID_FILE_ATTRIBUTES)
      << LinkPath << ": the system made no link";
}

bool IsLink(const std::string& HostPath) {
  const DWORD Attr = GetFileAttributesA(HostPath.c_str());
  return Attr != INVALID_FILE_ATTRIBUTES && (Attr & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool MakeSpecialEntry(const std::string& /*HostPath*/, TSpecialKind /*Kind*/) {
  // Windows directories hold files, directories and links only.
  return false;
}

bool ExchangeEntries(const std::string& /*A*/, const std::string& /*B*/) {
  return false;
}

bool IsDirectory(const std::string& HostPath) {
  const DWORD Attr = GetFileAttributesA(HostPath.c_str());
  return Attr != INVALID_FILE_ATTRIBUTES && (Attr & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         (Attr & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

std::vector<std::string> EntryNames(const std::string& HostDir) {
  std::vector<std::string> Names;
  WIN32_FIND_DATAA Data{};
  HANDLE Find = FindFirstFileA((HostDir + "\\*").c_str(), &Data);
  if (Find == INVALID_HANDLE_VALUE) {
    ADD_FAILURE() << HostDir << ": " << LastText();
    return Names;
  }
  do {
    const std::string Name = Data.cFileName;
    if (Name != "." && Name != "..") {
      Names.push_back(Name);
    }
  } while (FindNextFileA(Find, &Data));
  FindClose(Find);
  std::sort(Names.begin(), Names.end());
  return Names;
}

// The right to list and enter is taken from everybody by an entry that
// denies it ahead of the one that allows everything, and given back by
// leaving that one alone.
void SetListable(const std::string& HostDir, bool Listable) {
  SID_IDENTIFIER_AUTHORITY World = SECURITY_WORLD_SID_AUTHORITY;
  PSID Everyone = nullptr;
  ASSERT_TRUE(
      AllocateAndInitializeSid(&World, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &Everyone))
      << LastText();
  EXPLICIT_ACCESS_A Entries[2]{};
  ULONG Count = 0;
  if (!Listable) {
    Entries[Count].grfAccessPermissions = FILE_LIST_DIRECTORY | FILE_TRAVERSE;
    Entries[Count].grfAccessMode = DENY_ACCESS;
    Entries[Count].grfInheritance = NO_INHERITANCE;
    Entries[Count].Trustee.TrusteeForm = TRUSTEE_IS_SID;
    Entries[Count].Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    Entries[Count].Trustee.ptstrName = static_cast<LPSTR>(Everyone);
    ++Count;
  }
  Entries[Count].grfAccessPermissions = GENERIC_ALL;
  Entries[Count].grfAccessMode = SET_ACCESS;
  Entries[Count].grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
  Entries[Count].Trustee.TrusteeForm = TRUSTEE_IS_SID;
  Entries[Count].Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
  Entries[Count].Trustee.ptstrName = static_cast<LPSTR>(Everyone);
  ++Count;
  PACL Acl = nullptr;
  const DWORD Made = SetEntriesInAclA(Count, Entries, nullptr, &Acl);
  std::vector<char> Path(HostDir.begin(), HostDir.end());
  Path.push_back('\0');
  const DWORD Set =
      Made != ERROR_SUCCESS
          ? Made
          : SetNamedSecurityInfoA(Path.data(), SE_FILE_OBJECT,
                                  DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                  nullptr, nullptr, Acl, nullptr);
  LocalFree(Acl);
  FreeSid(Everyone);
  ASSERT_EQ(Set, static_cast<DWORD>(ERROR_SUCCESS)) << HostDir << ": " << SystemText(Set);
}

bool RunningAsRoot() {
  return false;
}

void GiveToUnprivileged(const std::string& /*HostPath*/) {}

std::string ProgramForUnprivileged(const std::string& Binary) {
  return Binary;
}

TProcessResult RunProcess(const std::string& Binary, const std::vector<std::string>& Args,
                          const TProcessOptions& Options) {
  TProcessResult Result;
  std::string Program = Binary;
  std::replace(Program.begin(), Program.end(), '/', '\\');
  std::string Line = '"' + Program + '"';
  for (const std::string& Arg : Args) {
    EXPECT_EQ(Arg.find('"'), std::string::npos) << "no parameter holds a quotation mark: " << Arg;
    Line += ' ';
    Line += Parameter(Arg);
  }

  // The environment block: this process's, with the options' variables
  // replacing those of the same name.
  std::vector<std::string> Env;
  if (char* Block = GetEnvironmentStringsA()) {
    for (const char* P = Block; *P != '\0'; P += std::strlen(P) + 1) {
      Env.emplace_back(P);
    }
    FreeEnvironmentStringsA(Block);
  }
  for (const auto& Extra : Options.Env) {
    const std::string Name = Extra.substr(0, Extra.find('=') + 1);
    std::erase_if(Env, [&](const std::string& E) {
      return E.size() >= Name.size() && _strnicmp(E.c_str(), Name.c_str(), Name.size()) == 0;
    });
    Env.push_back(Extra);
  }
  std::string EnvBlock;
  for (const auto& E : Env) {
    EnvBlock += E;
    EnvBlock += '\0';
  }
  EnvBlock += '\0';

  SECURITY_ATTRIBUTES Inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE OutRead = nullptr;
  HANDLE OutWrite = nullptr;
  HANDLE ErrRead = nullptr;
  HANDLE ErrWrite = nullptr;
  if (!CreatePipe(&OutRead, &OutWrite, &Inherit, 0) ||
      !CreatePipe(&ErrRead, &ErrWrite, &Inherit, 0)) {
    ADD_FAILURE() << "CreatePipe: " << LastText();
    return Result;
  }
  SetHandleInformation(OutRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(ErrRead, HANDLE_FLAG_INHERIT, 0);
  HANDLE In = CreateFileA("NUL", GENERIC_READ, ShareAll, &Inherit, OPEN_EXISTING, 0, nullptr);
  if (Options.StdoutClosed) {
    // Nobody reads: the run's first write to the pipe fails.
    CloseHandle(OutRead);
    OutRead = nullptr;
  }
  if (!Options.StdoutFile.empty()) {
    CloseHandle(OutRead);
    CloseHandle(OutWrite);
    OutRead = nullptr;
    OutWrite = CreateFileA(Options.StdoutFile.c_str(), GENERIC_WRITE, ShareAll, &Inherit,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (OutWrite == INVALID_HANDLE_VALUE) {
      ADD_FAILURE() << Options.StdoutFile << ": " << LastText();
      CloseHandle(ErrRead);
      CloseHandle(ErrWrite);
      return Result;
    }
  }
  STARTUPINFOA Startup{};
  Startup.cb = sizeof Startup;
  Startup.dwFlags = STARTF_USESTDHANDLES;
  Startup.hStdInput = In;
  Startup.hStdOutput = OutWrite;
  Startup.hStdError = ErrWrite;
  PROCESS_INFORMATION Process{};
  std::vector<char> CommandLine(Line.begin(), Line.end());
  CommandLine.push_back('\0');
  // Wine now and then fails to start a process under a heavy load with
  // "Internal error", before the program runs at all; such a start is
  // tried again. Any other failure is the test's.
  BOOL Started = FALSE;
  DWORD StartError = 0;
  for (int Attempt = 0; Attempt < 3; ++Attempt) {
    Started = CreateProcessA(
        nullptr, CommandLine.data(), nullptr, nullptr, TRUE, 0, EnvBlock.data(),
        Options.WorkDir.empty() ? nullptr : Options.WorkDir.c_str(), &Startup, &Process);
    StartError = GetLastError();
    if (Started || StartError != ERROR_INTERNAL_ERROR) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  CloseHandle(OutWrite);
  CloseHandle(ErrWrite);
  if (In != INVALID_HANDLE_VALUE) {
    CloseHandle(In);
  }
  if (!Started) {
    ADD_FAILURE() << "CreateProcess " << Line << ": " << SystemText(StartError);
    if (OutRead != nullptr) {
      CloseHandle(OutRead);
    }
    CloseHandle(ErrRead);
    return Result;
  }
  CloseHandle(Process.hThread);
  // Both pipes are drained at once so that neither can fill up and stall
  // the run.
  const auto Drain = [](HANDLE Pipe, std::string& Sink) {
    char Buffer[65536];
    DWORD Read = 0;
    while (ReadFile(Pipe, Buffer, sizeof Buffer, &Read, nullptr) && Read > 0) {
      Sink.append(Buffer, Read);
    }
    CloseHandle(Pipe);
  };
  std::thread ErrReader(Drain, ErrRead, std::ref(Result.Err));
  std::thread OutReader;
  if (OutRead != nullptr) {
    OutReader = std::thread(Drain, OutRead, std::ref(Result.Out));
  }
  if (Options.KillAfterMicroseconds != 0) {
    const DWORD Millis = (Options.KillAfterMicroseconds + 999) / 1000;
    if (WaitForSingleObject(Process.hProcess, Millis) == WAIT_TIMEOUT) {
      // The exit code of a process that SIGKILL ended on POSIX.
      TerminateProcess(Process.hProcess, 128 + 9);
    }
  }
  WaitForSingleObject(Process.hProcess, INFINITE);
  ErrReader.join();
  if (OutReader.joinable()) {
    OutReader.join();
  }
  DWORD Code = 0;
  GetExitCodeProcess(Process.hProcess, &Code);
  CloseHandle(Process.hProcess);
  Result.ExitCode = static_cast<int>(Code);
  if (!Options.StdoutFile.empty()) {
    std::ifstream Written(Options.StdoutFile, std::ios::binary);
    Result.Out.assign(std::istreambuf_iterator<char>(Written), std::istreambuf_iterator<char>());
  }
  return Result;
}

unsigned long CurrentProcessId() {
  return GetCurrentProcessId();
}

std::optional<std::string> GetEnv(const std::string& Name) {
  const DWORD Needed = GetEnvironmentVariableA(Name.c_str(), nullptr, 0);
  if (Needed == 0) {
    return std::nullopt;
  }
  std::string Value(Needed, '\0');
  const DWORD Length = GetEnvironmentVariableA(Name.c_str(), Value.data(), Needed);
  Value.resize(Length);
  return Value;
}

void SetEnv(const std::string& Name, const std::optional<std::string>& Value) {
  SetEnvironmentVariableA(Name.c_str(), Value ? Value->c_str() : nullptr);
  _putenv_s(Name.c_str(), Value ? Value->c_str() : "");
}

namespace {

// Gives the program file at HostPath Block as its one resource, its version
// resource (no resource at all when Block is empty).
void ReplaceVersionResource(const std::string& HostPath, const std::vector<unsigned char>& Block) {
  // Every resource goes first: Wine does not remove a single one.
  HANDLE Update = BeginUpdateResourceA(HostPath.c_str(), TRUE);
  ASSERT_NE(Update, nullptr) << HostPath << ": " << LastText();
  if (!Block.empty()) {
    std::vector<unsigned char> Data = Block;
    ASSERT_TRUE(UpdateResourceA(Update, MAKEINTRESOURCEA(16), MAKEINTRESOURCEA(1),
                                MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), Data.data(),
                                static_cast<DWORD>(Data.size())))
        << HostPath << ": " << LastText();
  }
  ASSERT_TRUE(EndUpdateResourceA(Update, FALSE)) << HostPath << ": " << LastText();
}

std::string OwnProgram() {
  char Buffer[MAX_PATH * 4];
  const DWORD Length = GetModuleFileNameA(nullptr, Buffer, sizeof Buffer);
  return std::string(Buffer, Length);
}

} // namespace

// The block goes into a copy of this test program, as the resource the
// system's version services read.
void WriteVersionedFile(const std::string& HostPath, const std::vector<unsigned char>& Block) {
  ASSERT_TRUE(CopyFileA(OwnProgram().c_str(), HostPath.c_str(), FALSE))
      << HostPath << ": " << LastText();
  ReplaceVersionResource(HostPath, Block);
}

std::vector<std::pair<std::string, std::optional<std::string>>>
LanguageSettings(const std::string& /*Locale*/) {
  // The languages are the system's settings, not the process's.
  return {};
}

std::string MakeTempDir() {
  char Base[MAX_PATH + 1];
  const DWORD Length = GetTempPathA(sizeof Base, Base);
  std::string Root(Base, Length);
  while (!Root.empty() && (Root.back() == '\\' || Root.back() == '/')) {
    Root.pop_back();
  }
  static std::mutex Guard;
  static unsigned Counter = 0;
  const std::lock_guard<std::mutex> Lock(Guard);
  for (;;) {
    std::string Dir = Root + "\\morvel-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                      std::to_string(Counter++);
    if (CreateDirectoryA(Dir.c_str(), nullptr)) {
      return Dir;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
      ADD_FAILURE() << Dir << ": " << LastText();
      return {};
    }
  }
}

void RemoveTree(const std::string& HostPath) {
  std::error_code Ec;
  // Read-only entries refuse removal: take the bit off everything first.
  for (auto It = fs::recursive_directory_iterator(HostPath, Ec);
       !Ec && It != fs::recursive_directory_iterator(); It.increment(Ec)) {
    SetFileAttributesA(It->path().string().c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  SetFileAttributesA(HostPath.c_str(), FILE_ATTRIBUTE_NORMAL);
  fs::remove_all(HostPath, Ec);
}

void MakeNewEntriesUsual() {}

std::string UnusualHostState(const std::string& /*HostPath*/) {
  // The system keeps nothing of an entry beyond its attributes and times
  // that a run could change.
  return {};
}

const int ErrorNameTooLong = ERROR_FILENAME_EXCED_RANGE;
const int ErrorBrokenPipe = ERROR_NO_DATA;

void CopyProgramWithVersionBlock(const std::string& Binary, const std::string& CopyPath,
                                 const std::optional<std::string>& BlockFile) {
  ASSERT_TRUE(CopyFileA(Binary.c_str(), CopyPath.c_str(), FALSE)) << CopyPath << ": " << LastText();
  std::vector<unsigned char> Block;
  if (BlockFile) {
    std::ifstream In(*BlockFile, std::ios::binary);
    Block.assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
    // An empty block file still makes a resource, an empty one.
    if (Block.empty()) {
      Block.push_back(0);
    }
  }
  ReplaceVersionResource(CopyPath, Block);
}

bool CanRemoveCurrentDir() {
  return false;
}

TReadOnlyMount::TReadOnlyMount(std::string HostDir) : Dir(std::move(HostDir)) {
  Why_ = "Windows cannot show a directory read-only in its own place";
}

TReadOnlyMount::~TReadOnlyMount() = default;

TBindMount::TBindMount(const std::string& /*HostDir*/, std::string MountDir)
    : Dir(std::move(MountDir)) {
  Why_ = "Windows has no bind mounts";
}

TBindMount::~TBindMount() = default;

std::optional<long> ZoneOffset(const std::string& /*Zone*/, std::time_t /*Instant*/) {
  // The time zone is a setting of the system, not of a process.
  return std::nullopt;
}

std::string CurrentDrive() {
  char Buffer[MAX_PATH * 4];
  const DWORD Length = GetCurrentDirectoryA(sizeof Buffer, Buffer);
  return Length >= 2 && Buffer[1] == ':' ? std::string(Buffer, 2) : std::string();
}

std::string KnownGap(TGap Gap) {
  switch (Gap) {
  case TGap::LongPaths: {
    using TQuery = BOOLEAN(WINAPI*)();
    HMODULE Ntdll = GetModuleHandleA("ntdll.dll");
    FARPROC Proc = Ntdll != nullptr ? GetProcAddress(Ntdll, "RtlAreLongPathsEnabled") : nullptr;
    TQuery Query = nullptr;
    std::memcpy(&Query, &Proc, sizeof Query);
    if (Query != nullptr && Query() != FALSE) {
      return {};
    }
    return "the system takes no path longer than 259 characters (long paths are not enabled)";
  }
  case TGap::QuotedArguments:
    return "the command line is the caller's own text: an argument holding a quotation mark "
           "cannot be passed as one parameter";
  case TGap::LongCommandLines:
    return "the system passes on no command line longer than 32767 characters";
  case TGap::BlockChecks:
    return "the system's version services take a damaged version block as it stands";
  default:
    break;
  }
  if (!UnderWine()) {
    return {};
  }
  switch (Gap) {
  case TGap::Links:
    return "Wine makes no symbolic links (CreateSymbolicLinkA succeeds and makes nothing)";
  case TGap::DirectoryReadOnly:
    return "Wine keeps no read-only bit on a directory";
  case TGap::AccessRights:
    return "Wine does not hold its programs to the access rights of files and directories";
  case TGap::ArchiveBit:
    return "Wine cannot clear the archive bit of a file";
  default:
    return {};
  }
}

} // namespace fx
