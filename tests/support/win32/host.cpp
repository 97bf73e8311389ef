// The test seam on a Windows host: attributes, times and links as the
// system keeps them, processes started by CreateProcess with their output
// through pipes (or a console of their own), version resources written with
// the resource update calls. The tests' texts are UTF-8, as the program's,
// and go to the system's wide calls.

#include "support/host.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <aclapi.h>

#include <algorithm>
#include <chrono>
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

// A text of the tests for the system's wide calls. A text that is no UTF-8
// (bytes a test hands the program as they are) is read in the ANSI code
// page, as the system's own narrow calls read it.
std::wstring Wide(std::string_view Text) {
  for (const UINT Page : {static_cast<UINT>(CP_UTF8), static_cast<UINT>(CP_ACP)}) {
    const DWORD Flags = Page == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
    const int Size = static_cast<int>(Text.size());
    const int Length = MultiByteToWideChar(Page, Flags, Text.data(), Size, nullptr, 0);
    if (Length > 0 || Text.empty()) {
      std::wstring Result(static_cast<std::size_t>(Length), L'\0');
      MultiByteToWideChar(Page, Flags, Text.data(), Size, Result.data(), Length);
      return Result;
    }
  }
  return {};
}

// A text of the system as the tests hold it.
std::string Utf8(std::wstring_view Text) {
  const int Size = static_cast<int>(Text.size());
  const int Length =
      WideCharToMultiByte(CP_UTF8, 0, Text.data(), Size, nullptr, 0, nullptr, nullptr);
  std::string Result(static_cast<std::size_t>(Length > 0 ? Length : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, Text.data(), Size, Result.data(), Length, nullptr, nullptr);
  return Result;
}

constexpr std::int64_t UnixEpochAsFileTime = 116444736000000000LL;
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::string SystemText(DWORD Code) {
  wchar_t* Text = nullptr;
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                     FORMAT_MESSAGE_IGNORE_INSERTS,
                 nullptr, Code, 0, reinterpret_cast<wchar_t*>(&Text), 0, nullptr);
  std::string Result = Text != nullptr ? Utf8(Text) : "error " + std::to_string(Code);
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
  const DWORD Attr = GetFileAttributesW(Wide(HostPath).c_str());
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
  ASSERT_TRUE(SetFileAttributesW(Wide(HostPath).c_str(), Bits == 0 ? FILE_ATTRIBUTE_NORMAL : Bits))
      << HostPath << ": " << LastText();
}

std::uint32_t Attributes(const std::string& HostPath) {
  return AttributesOf(HostPath) & atAll;
}

bool KeepsStoredAttributes(const std::string& HostDir) {
  // Every bit must go on and come off again: a host that keeps the archive
  // bit on every file cannot hold what a run leaves.
  const std::string Probe = HostDir + "\\.attr-probe";
  THandle File(
      CreateFileW(Wide(Probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  if (!File.Open()) {
    return false;
  }
  CloseHandle(File.H);
  File.H = INVALID_HANDLE_VALUE;
  const DWORD Some = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
  const bool Kept = SetFileAttributesW(Wide(Probe).c_str(), Some) &&
                    (GetFileAttributesW(Wide(Probe).c_str()) & atAll) == Some &&
                    SetFileAttributesW(Wide(Probe).c_str(), FILE_ATTRIBUTE_NORMAL) &&
                    (GetFileAttributesW(Wide(Probe).c_str()) & atAll) == 0;
  SetFileAttributesW(Wide(Probe).c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileW(Wide(Probe).c_str());
  return Kept;
}

void SetMtime(const std::string& HostPath, std::time_t Seconds, long Nanoseconds) {
  THandle File(CreateFileW(Wide(HostPath).c_str(), FILE_WRITE_ATTRIBUTES, ShareAll, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                           nullptr));
  ASSERT_TRUE(File.Open()) << HostPath << ": " << LastText();
  const FILETIME Time = FileTimeOf(Seconds, Nanoseconds);
  ASSERT_TRUE(SetFileTime(File.H, nullptr, &Time, &Time)) << HostPath << ": " << LastText();
}

std::time_t Mtime(const std::string& HostPath) {
  WIN32_FILE_ATTRIBUTE_DATA Data{};
  EXPECT_TRUE(GetFileAttributesExW(Wide(HostPath).c_str(), GetFileExInfoStandard, &Data))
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

bool HeldToOneCore() {
  DWORD_PTR Process = 0;
  DWORD_PTR System = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &Process, &System)) {
    return false;
  }
  return (Process & (Process - 1)) == 0;
}

bool MakeSparseFile(const std::string& HostPath, std::uint64_t Size, std::time_t Seconds) {
  bool Made = false;
  {
    THandle File(
        CreateFileW(Wide(HostPath).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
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
    DeleteFileW(Wide(HostPath).c_str());
  }
  return Made;
}

std::uint64_t FileSize(const std::string& HostPath) {
  std::error_code Ec;
  const std::uint64_t Size = fs::file_size(FsPath(HostPath), Ec);
  EXPECT_FALSE(Ec) << HostPath << ": " << Ec.message();
  return Size;
}

void WriteAt(const std::string& HostPath, std::uint64_t Offset, const std::string& Text) {
  std::fstream File(FsPath(HostPath), std::ios::in | std::ios::out | std::ios::binary);
  ASSERT_TRUE(File) << HostPath;
  File.seekp(static_cast<std::streamoff>(Offset));
  File.write(Text.data(), static_cast<std::streamsize>(Text.size()));
  ASSERT_TRUE(File) << HostPath;
}

std::string ReadAt(const std::string& HostPath, std::uint64_t Offset, std::size_t Length) {
  std::ifstream File(FsPath(HostPath), std::ios::binary);
  File.seekg(static_cast<std::streamoff>(Offset));
  std::string Text(Length, '\0');
  File.read(Text.data(), static_cast<std::streamsize>(Length));
  Text.resize(static_cast<std::size_t>(File.gcount()));
  return Text;
}

std::uint64_t AllocatedBytes(const std::string& HostPath) {
  DWORD High = 0;
  const DWORD Low = GetCompressedFileSizeW(Wide(HostPath).c_str(), &High);
  return (static_cast<std::uint64_t>(High) << 32) | Low;
}

void MakeLink(const std::string& Target, const std::string& LinkPath) {
  // A relative target is taken from the link's own directory, as the system
  // resolves it.
  fs::path Resolved = FsPath(Target);
  if (Resolved.is_relative()) {
    Resolved = FsPath(LinkPath).parent_path() / Resolved;
  }
  const DWORD TargetAttr = GetFileAttributesW(Resolved.c_str());
  DWORD Flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  if (TargetAttr != INVALID_FILE_ATTRIBUTES && (TargetAttr & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    Flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
  }
  std::string Written = Target;
  std::replace(Written.begin(), Written.end(), '/', '\\');
  ASSERT_TRUE(CreateSymbolicLinkW(Wide(LinkPath).c_str(), Wide(Written).c_str(), Flags))
      << LinkPath << ": " << LastText();
  ASSERT_NE(GetFileAttributesW(Wide(LinkPath).c_str()), INVALID_FILE_ATTRIBUTES)
      << LinkPath << ": the system made no link";
}

bool IsLink(const std::string& HostPath) {
  const DWORD Attr = GetFileAttributesW(Wide(HostPath).c_str());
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
  const DWORD Attr = GetFileAttributesW(Wide(HostPath).c_str());
  return Attr != INVALID_FILE_ATTRIBUTES && (Attr & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         (Attr & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

std::vector<std::string> EntryNames(const std::string& HostDir) {
  std::vector<std::string> Names;
  WIN32_FIND_DATAW Data{};
  HANDLE Find = FindFirstFileW(Wide(HostDir + "\\*").c_str(), &Data);
  if (Find == INVALID_HANDLE_VALUE) {
    ADD_FAILURE() << HostDir << ": " << LastText();
    return Names;
  }
  do {
    const std::string Name = Utf8(Data.cFileName);
    if (Name != "." && Name != "..") {
      Names.push_back(Name);
    }
  } while (FindNextFileW(Find, &Data));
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
  EXPLICIT_ACCESS_W Entries[2]{};
  ULONG Count = 0;
  if (!Listable) {
    Entries[Count].grfAccessPermissions = FILE_LIST_DIRECTORY | FILE_TRAVERSE;
    Entries[Count].grfAccessMode = DENY_ACCESS;
    Entries[Count].grfInheritance = NO_INHERITANCE;
    Entries[Count].Trustee.TrusteeForm = TRUSTEE_IS_SID;
    Entries[Count].Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    Entries[Count].Trustee.ptstrName = static_cast<LPWSTR>(Everyone);
    ++Count;
  }
  Entries[Count].grfAccessPermissions = GENERIC_ALL;
  Entries[Count].grfAccessMode = SET_ACCESS;
  Entries[Count].grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
  Entries[Count].Trustee.TrusteeForm = TRUSTEE_IS_SID;
  Entries[Count].Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
  Entries[Count].Trustee.ptstrName = static_cast<LPWSTR>(Everyone);
  ++Count;
  PACL Acl = nullptr;
  const DWORD Made = SetEntriesInAclW(Count, Entries, nullptr, &Acl);
  std::wstring Path = Wide(HostDir);
  const DWORD Set =
      Made != ERROR_SUCCESS
          ? Made
          : SetNamedSecurityInfoW(Path.data(), SE_FILE_OBJECT,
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

namespace {

// The environment block of a new process: this process's, with the
// variables of Extra replacing those of the same name.
std::wstring EnvironmentBlock(const std::vector<std::string>& Extra) {
  std::vector<std::wstring> Env;
  if (wchar_t* Block = GetEnvironmentStringsW()) {
    for (const wchar_t* P = Block; *P != L'\0'; P += std::wcslen(P) + 1) {
      Env.emplace_back(P);
    }
    FreeEnvironmentStringsW(Block);
  }
  for (const auto& Setting : Extra) {
    const std::wstring Name = Wide(Setting.substr(0, Setting.find('=') + 1));
    std::erase_if(Env, [&](const std::wstring& E) {
      return E.size() >= Name.size() && _wcsnicmp(E.c_str(), Name.c_str(), Name.size()) == 0;
    });
    Env.push_back(Wide(Setting));
  }
  std::wstring Block;
  for (const auto& E : Env) {
    Block += E;
    Block += L'\0';
  }
  Block += L'\0';
  return Block;
}

// Starts the process of Line with the standard handles of Startup (which
// this process lets it inherit). Wine now and then fails to start a process
// under a heavy load with "Internal error", before the program runs at all;
// such a start is tried again. Any other failure is the test's.
bool Start(const std::wstring& Line, const TProcessOptions& Options, STARTUPINFOW& Startup,
           PROCESS_INFORMATION& Process) {
  std::wstring Env = EnvironmentBlock(Options.Env);
  std::wstring CommandLine = Line;
  const std::wstring WorkDir = Wide(Options.WorkDir);
  Startup.cb = sizeof Startup;
  Startup.dwFlags = STARTF_USESTDHANDLES;
  DWORD Error = 0;
  for (int Attempt = 0; Attempt < 3; ++Attempt) {
    if (CreateProcessW(nullptr, CommandLine.data(), nullptr, nullptr, TRUE,
                       CREATE_UNICODE_ENVIRONMENT, Env.data(),
                       WorkDir.empty() ? nullptr : WorkDir.c_str(), &Startup, &Process)) {
      return true;
    }
    Error = GetLastError();
    if (Error != ERROR_INTERNAL_ERROR) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ADD_FAILURE() << "CreateProcess " << Utf8(Line) << ": " << SystemText(Error);
  return false;
}

// Reads Pipe to its end into Sink and closes it.
void Drain(HANDLE Pipe, std::string& Sink) {
  char Buffer[65536];
  DWORD Read = 0;
  while (ReadFile(Pipe, Buffer, sizeof Buffer, &Read, nullptr) && Read > 0) {
    Sink.append(Buffer, Read);
  }
  CloseHandle(Pipe);
}

// Waits for Process to end, killing it after Options.KillAfterMicroseconds
// when that is not 0; its exit code.
int Finish(const PROCESS_INFORMATION& Process, const TProcessOptions& Options) {
  CloseHandle(Process.hThread);
  if (Options.KillAfterMicroseconds != 0) {
    const DWORD Millis = (Options.KillAfterMicroseconds + 999) / 1000;
    if (WaitForSingleObject(Process.hProcess, Millis) == WAIT_TIMEOUT) {
      // The exit code of a process that SIGKILL ended on POSIX.
      TerminateProcess(Process.hProcess, 128 + 9);
    }
  }
  WaitForSingleObject(Process.hProcess, INFINITE);
  DWORD Code = 0;
  GetExitCodeProcess(Process.hProcess, &Code);
  CloseHandle(Process.hProcess);
  return static_cast<int>(Code);
}

// A console of its own for the runs whose standard output is to be a
// console: a pseudo console, which this process joins for the run so that
// the run shares it, with a screen buffer of its own as the run's standard
// output. A process must be in a console for another to join it: a helper
// waits in it, its output going to a screen buffer the run does not see.
class TConsoleForRun {
public:
  TConsoleForRun();
  ~TConsoleForRun();
  TConsoleForRun(const TConsoleForRun&) = delete;
  TConsoleForRun& operator=(const TConsoleForRun&) = delete;
  // The screen buffer for the run's output, or none where no console could
  // be made (the test has failed then).
  HANDLE Screen() const { return ScreenBuffer; }
  // What the run shows: each row of the screen up to the first cell the run
  // did not write, the rows up to the cursor's joined by CR LF.
  std::string Shown() const;

private:
  using TCreate = HRESULT(WINAPI*)(COORD, HANDLE, HANDLE, DWORD, void**);
  using TClose = void(WINAPI*)(void*);
  // A screen wide enough that no line of a run wraps, and a character that
  // no run writes in every cell to begin with.
  static constexpr SHORT Width = 512;
  static constexpr SHORT Height = 2000;
  static constexpr wchar_t Unwritten = L'\x1';

  std::unique_lock<std::mutex> Lock;
  void* Console = nullptr;
  TClose Close = nullptr;
  HANDLE InputRead = nullptr;
  HANDLE InputWrite = nullptr;
  HANDLE OutputRead = nullptr;
  HANDLE OutputWrite = nullptr;
  std::string Rendered; // what the pseudo console sends on, unread
  std::thread Reader;
  HANDLE KeyRead = nullptr;
  HANDLE KeyWrite = nullptr;
  HANDLE Nowhere = nullptr;
  PROCESS_INFORMATION Helper{};
  HANDLE ScreenBuffer = nullptr;
  HANDLE Std[3] = {};
};

// One console at a time: a process is in one console at most.
std::mutex& ConsoleGuard() {
  static std::mutex Guard;
  return Guard;
}

TConsoleForRun::TConsoleForRun() : Lock(ConsoleGuard()) {
  HMODULE Kernel = GetModuleHandleW(L"kernel32.dll");
  TCreate Create = nullptr;
  FARPROC CreateProc = GetProcAddress(Kernel, "CreatePseudoConsole");
  FARPROC CloseProc = GetProcAddress(Kernel, "ClosePseudoConsole");
  if (CreateProc == nullptr || CloseProc == nullptr) {
    ADD_FAILURE() << "the system has no pseudo consoles";
    return;
  }
  std::memcpy(&Create, &CreateProc, sizeof Create);
  std::memcpy(&Close, &CloseProc, sizeof Close);
  if (!CreatePipe(&InputRead, &InputWrite, nullptr, 0) ||
      !CreatePipe(&OutputRead, &OutputWrite, nullptr, 0) ||
      Create(COORD{Width, 50}, InputRead, OutputWrite, 0, &Console) != S_OK) {
    ADD_FAILURE() << "CreatePseudoConsole: " << LastText();
    return;
  }
  Reader = std::thread(Drain, OutputRead, std::ref(Rendered));
  // The helper: a command processor that waits for a key, read from a pipe
  // that nobody writes to, its output going nowhere.
  SECURITY_ATTRIBUTES Inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  if (!CreatePipe(&KeyRead, &KeyWrite, &Inherit, 0)) {
    ADD_FAILURE() << "CreatePipe: " << LastText();
    return;
  }
  SetHandleInformation(KeyWrite, HANDLE_FLAG_INHERIT, 0);
  Nowhere = CreateFileW(L"NUL", GENERIC_WRITE, ShareAll, &Inherit, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOEXW Startup{};
  Startup.StartupInfo.cb = sizeof Startup;
  Startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  Startup.StartupInfo.hStdInput = KeyRead;
  Startup.StartupInfo.hStdOutput = Nowhere;
  Startup.StartupInfo.hStdError = Nowhere;
  SIZE_T Size = 0;
  InitializeProcThreadAttributeList(nullptr, 2, 0, &Size);
  std::vector<unsigned char> List(Size);
  Startup.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(List.data());
  constexpr DWORD_PTR PseudoConsoleAttribute = 0x20016;
  // It inherits its two handles and nothing else of this process, which
  // the runs' pipes must not outlive.
  HANDLE Inherited[2] = {KeyRead, Nowhere};
  std::wstring Line = L"cmd.exe /c pause";
  if (!InitializeProcThreadAttributeList(Startup.lpAttributeList, 2, 0, &Size) ||
      !UpdateProcThreadAttribute(Startup.lpAttributeList, 0, PseudoConsoleAttribute, Console,
                                 sizeof Console, nullptr, nullptr) ||
      !UpdateProcThreadAttribute(Startup.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                 Inherited, sizeof Inherited, nullptr, nullptr) ||
      !CreateProcessW(nullptr, Line.data(), nullptr, nullptr, TRUE, EXTENDED_STARTUPINFO_PRESENT,
                      nullptr, nullptr, &Startup.StartupInfo, &Helper)) {
    ADD_FAILURE() << "the helper in the pseudo console: " << LastText();
    return;
  }
  DeleteProcThreadAttributeList(Startup.lpAttributeList);
  // Joining the console may leave the standard handles of this process to
  // it; they are given back afterwards.
  const DWORD Which[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (int I = 0; I < 3; ++I) {
    Std[I] = GetStdHandle(Which[I]);
  }
  bool Joined = false;
  for (int Attempt = 0; Attempt < 100 && !Joined; ++Attempt) {
    FreeConsole();
    Joined = AttachConsole(Helper.dwProcessId) != FALSE;
    if (!Joined) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  if (!Joined) {
    ADD_FAILURE() << "joining the pseudo console: " << LastText();
    return;
  }
  ScreenBuffer =
      CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                &Inherit, CONSOLE_TEXTMODE_BUFFER, nullptr);
  DWORD Filled = 0;
  if (ScreenBuffer == INVALID_HANDLE_VALUE ||
      !SetConsoleScreenBufferSize(ScreenBuffer, COORD{Width, Height}) ||
      !FillConsoleOutputCharacterW(ScreenBuffer, Unwritten, DWORD{Width} * Height, COORD{0, 0},
                                   &Filled)) {
    ADD_FAILURE() << "a screen buffer for the run: " << LastText();
    ScreenBuffer = nullptr;
  }
}

TConsoleForRun::~TConsoleForRun() {
  if (ScreenBuffer != nullptr) {
    CloseHandle(ScreenBuffer);
  }
  if (Helper.hProcess != nullptr) {
    TerminateProcess(Helper.hProcess, 0);
    WaitForSingleObject(Helper.hProcess, INFINITE);
    CloseHandle(Helper.hProcess);
    CloseHandle(Helper.hThread);
  }
  FreeConsole();
  const DWORD Which[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (int I = 0; I < 3; ++I) {
    if (Std[I] != nullptr) {
      SetStdHandle(Which[I], Std[I]);
    }
  }
  if (Console != nullptr) {
    Close(Console);
  }
  for (HANDLE Pipe : {InputRead, InputWrite, OutputWrite, KeyRead, KeyWrite, Nowhere}) {
    if (Pipe != nullptr) {
      CloseHandle(Pipe);
    }
  }
  if (Reader.joinable()) {
    Reader.join();
  }
}

std::string TConsoleForRun::Shown() const {
  CONSOLE_SCREEN_BUFFER_INFO Info{};
  if (ScreenBuffer == nullptr || !GetConsoleScreenBufferInfo(ScreenBuffer, &Info)) {
    return {};
  }
  std::string Text;
  std::wstring Row(static_cast<std::size_t>(Width), L'\0');
  for (SHORT Y = 0; Y <= Info.dwCursorPosition.Y; ++Y) {
    DWORD Read = 0;
    ReadConsoleOutputCharacterW(ScreenBuffer, Row.data(), Width, COORD{0, Y}, &Read);
    const std::wstring_view Cells(Row.data(), Read);
    if (Y > 0) {
      Text += "\r\n";
    }
    Text += Utf8(Cells.substr(0, Cells.find(Unwritten)));
  }
  return Text;
}

} // namespace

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

  // The console and its helper first, which must hold none of the pipes.
  std::optional<TConsoleForRun> Console;
  if (Options.StdoutTerminal) {
    Console.emplace();
  }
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
  HANDLE In = CreateFileW(L"NUL", GENERIC_READ, ShareAll, &Inherit, OPEN_EXISTING, 0, nullptr);
  if (Options.StdoutClosed) {
    // Nobody reads: the run's first write to the pipe fails.
    CloseHandle(OutRead);
    OutRead = nullptr;
  }
  if (!Options.StdoutFile.empty()) {
    CloseHandle(OutRead);
    CloseHandle(OutWrite);
    OutRead = nullptr;
    OutWrite = CreateFileW(Wide(Options.StdoutFile).c_str(), GENERIC_WRITE, ShareAll, &Inherit,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (OutWrite == INVALID_HANDLE_VALUE) {
      ADD_FAILURE() << Options.StdoutFile << ": " << LastText();
      CloseHandle(ErrRead);
      CloseHandle(ErrWrite);
      return Result;
    }
  }
  STARTUPINFOW Startup{};
  Startup.hStdInput = In;
  Startup.hStdOutput = Console ? Console->Screen() : OutWrite;
  Startup.hStdError = ErrWrite;
  PROCESS_INFORMATION Process{};
  const bool Started =
      Startup.hStdOutput != nullptr && Start(Wide(Line), Options, Startup, Process);
  CloseHandle(OutWrite);
  CloseHandle(ErrWrite);
  if (In != INVALID_HANDLE_VALUE) {
    CloseHandle(In);
  }
  // Both pipes are drained at once so that neither can fill up and stall
  // the run.
  std::thread ErrReader(Drain, ErrRead, std::ref(Result.Err));
  std::thread OutReader;
  if (OutRead != nullptr) {
    OutReader = std::thread(Drain, OutRead, std::ref(Result.Out));
  }
  if (Started) {
    Result.ExitCode = Finish(Process, Options);
  }
  ErrReader.join();
  if (OutReader.joinable()) {
    OutReader.join();
  }
  if (Console) {
    Result.Out = Console->Shown();
  } else if (!Options.StdoutFile.empty()) {
    std::ifstream Written(FsPath(Options.StdoutFile), std::ios::binary);
    Result.Out.assign(std::istreambuf_iterator<char>(Written), std::istreambuf_iterator<char>());
  }
  return Result;
}

unsigned long CurrentProcessId() {
  return GetCurrentProcessId();
}

std::optional<std::string> GetEnv(const std::string& Name) {
  const std::wstring Key = Wide(Name);
  const DWORD Needed = GetEnvironmentVariableW(Key.c_str(), nullptr, 0);
  if (Needed == 0) {
    return std::nullopt;
  }
  std::wstring Value(Needed, L'\0');
  const DWORD Length = GetEnvironmentVariableW(Key.c_str(), Value.data(), Needed);
  Value.resize(Length);
  return Utf8(Value);
}

void SetEnv(const std::string& Name, const std::optional<std::string>& Value) {
  SetEnvironmentVariableW(Wide(Name).c_str(), Value ? Wide(*Value).c_str() : nullptr);
  // The C library keeps a copy of its own.
  _putenv_s(Name.c_str(), Value ? Value->c_str() : "");
}

namespace {

// Gives the program file at HostPath Block as its one resource, its version
// resource (no resource at all when Block is empty).
void ReplaceVersionResource(const std::string& HostPath, const std::vector<unsigned char>& Block) {
  // Every resource goes first: Wine does not remove a single one.
  HANDLE Update = BeginUpdateResourceW(Wide(HostPath).c_str(), TRUE);
  ASSERT_NE(Update, nullptr) << HostPath << ": " << LastText();
  if (!Block.empty()) {
    std::vector<unsigned char> Data = Block;
    ASSERT_TRUE(UpdateResourceW(Update, MAKEINTRESOURCEW(16), MAKEINTRESOURCEW(1),
                                MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), Data.data(),
                                static_cast<DWORD>(Data.size())))
        << HostPath << ": " << LastText();
  }
  ASSERT_TRUE(EndUpdateResourceW(Update, FALSE)) << HostPath << ": " << LastText();
}

std::wstring OwnProgram() {
  wchar_t Buffer[MAX_PATH * 4];
  const DWORD Length = GetModuleFileNameW(nullptr, Buffer, MAX_PATH * 4);
  return std::wstring(Buffer, Length);
}

} // namespace

// The block goes into a copy of this test program, as the resource the
// system's version services read.
void WriteVersionedFile(const std::string& HostPath, const std::vector<unsigned char>& Block) {
  ASSERT_TRUE(CopyFileW(OwnProgram().c_str(), Wide(HostPath).c_str(), FALSE))
      << HostPath << ": " << LastText();
  ReplaceVersionResource(HostPath, Block);
}

std::vector<std::pair<std::string, std::optional<std::string>>>
LanguageSettings(const std::string& /*Locale*/) {
  // The languages are the system's settings, not the process's.
  return {};
}

std::string MakeTempDir() {
  wchar_t Base[MAX_PATH + 1];
  const DWORD Length = GetTempPathW(MAX_PATH + 1, Base);
  std::string Root = Utf8(std::wstring_view(Base, Length));
  while (!Root.empty() && (Root.back() == '\\' || Root.back() == '/')) {
    Root.pop_back();
  }
  static std::mutex Guard;
  static unsigned Counter = 0;
  const std::lock_guard<std::mutex> Lock(Guard);
  for (;;) {
    std::string Dir = Root + "\\morvel-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                      std::to_string(Counter++);
    if (CreateDirectoryW(Wide(Dir).c_str(), nullptr)) {
      return Dir;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
      ADD_FAILURE() << Dir << ": " << LastText();
      return {};
    }
  }
}

namespace {

// Removes the entry at Path, a full path in the \\?\ form, and everything
// below it. The C library's calls take no path beyond 259 characters, so
// this goes to the system's own.
void RemoveBelow(const std::wstring& Path) {
  const DWORD Attr = GetFileAttributesW(Path.c_str());
  if (Attr == INVALID_FILE_ATTRIBUTES) {
    return;
  }
  // Read-only entries refuse removal.
  SetFileAttributesW(Path.c_str(), FILE_ATTRIBUTE_NORMAL);
  if ((Attr & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    DeleteFileW(Path.c_str());
    return;
  }
  if ((Attr & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    WIN32_FIND_DATAW Data{};
    HANDLE Find = FindFirstFileW((Path + L"\\*").c_str(), &Data);
    if (Find != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring_view Name = Data.cFileName;
        if (Name != L"." && Name != L"..") {
          RemoveBelow(Path + L"\\" + Data.cFileName);
        }
      } while (FindNextFileW(Find, &Data));
      FindClose(Find);
    }
  }
  RemoveDirectoryW(Path.c_str());
}

} // namespace

void RemoveTree(const std::string& HostPath) {
  std::wstring Full(32768, L'\0');
  const DWORD Length = GetFullPathNameW(Wide(HostPath).c_str(), static_cast<DWORD>(Full.size()),
                                        Full.data(), nullptr);
  if (Length == 0 || Length >= Full.size()) {
    return;
  }
  const std::wstring_view Path(Full.data(), Length);
  RemoveBelow(Path.substr(0, 2) == L"\\\\" ? L"\\\\?\\UNC\\" + std::wstring(Path.substr(2))
                                           : L"\\\\?\\" + std::wstring(Path));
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
  ASSERT_TRUE(CopyFileW(Wide(Binary).c_str(), Wide(CopyPath).c_str(), FALSE))
      << CopyPath << ": " << LastText();
  std::vector<unsigned char> Block;
  if (BlockFile) {
    std::ifstream In(FsPath(*BlockFile), std::ios::binary);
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
  wchar_t Buffer[MAX_PATH * 4];
  const DWORD Length = GetCurrentDirectoryW(MAX_PATH * 4, Buffer);
  return Length >= 2 && Buffer[1] == L':' ? Utf8(std::wstring_view(Buffer, 2)) : std::string();
}

std::filesystem::path FsPath(const std::string& HostPath) {
  return fs::path(Wide(HostPath));
}

std::string HostPathOf(const std::filesystem::path& Path) {
  return Utf8(Path.native());
}

namespace {

// A name's characters, Run (UTF-8), in the code page Page.
std::string InCodePage(std::string_view Run, UINT Page) {
  const std::wstring Chars = Wide(Run);
  const int Size = static_cast<int>(Chars.size());
  const int Length = WideCharToMultiByte(Page, WC_NO_BEST_FIT_CHARS, Chars.data(), Size, nullptr, 0,
                                         nullptr, nullptr);
  std::string Bytes(static_cast<std::size_t>(Length > 0 ? Length : 0), '\0');
  WideCharToMultiByte(Page, WC_NO_BEST_FIT_CHARS, Chars.data(), Size, Bytes.data(), Length, nullptr,
                      nullptr);
  return Bytes;
}

bool IsUtf8Run(std::string_view Run) {
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, Run.data(),
                             static_cast<int>(Run.size()), nullptr, 0) > 0;
}

} // namespace

std::string AsRedirected(const std::string& Text) {
  const UINT Page = GetACP();
  const auto High = [](char C) { return static_cast<unsigned char>(C) >= 0x80; };
  const std::string_view All = Text;
  std::string Result;
  auto At = All.begin();
  while (At != All.end()) {
    // The ASCII bytes up to the next run of others, then that run, which is
    // a name's text only when it is UTF-8 as a whole.
    const auto RunStart = std::find_if(At, All.end(), High);
    Result.append(At, RunStart);
    At = std::find_if_not(RunStart, All.end(), High);
    const std::string_view Run = All.substr(static_cast<std::size_t>(RunStart - All.begin()),
                                            static_cast<std::size_t>(At - RunStart));
    Result += Page != CP_UTF8 && IsUtf8Run(Run) ? InCodePage(Run, Page) : std::string(Run);
  }
  return Result;
}

std::optional<std::vector<std::string>> Utf8TerminalSettings() {
  return std::vector<std::string>{};
}

std::string CodePageGap(unsigned CodePage) {
  if (GetACP() == CodePage) {
    return {};
  }
  std::string Why = "the system's ANSI code page is " + std::to_string(GetACP()) + ", not " +
                    std::to_string(CodePage) + ", and every process of the system has the same";
  if (UnderWine()) {
    // Wine takes it from the locale it starts in, and hands it on.
    Why += " (under Wine the suite runs this test once more under a locale of that code page)";
  }
  return Why;
}

std::string KnownGap(TGap Gap) {
  switch (Gap) {
  case TGap::LongPaths: {
    // Wine takes every path at the system's wide calls; Windows takes a
    // long path that is not in the \\?\ form only where long paths are
    // enabled.
    if (UnderWine()) {
      return {};
    }
    using TQuery = BOOLEAN(WINAPI*)();
    HMODULE Ntdll = GetModuleHandleW(L"ntdll.dll");
    FARPROC Proc = Ntdll != nullptr ? GetProcAddress(Ntdll, "RtlAreLongPathsEnabled") : nullptr;
    TQuery Query = nullptr;
    std::memcpy(&Query, &Proc, sizeof Query);
    if (Query != nullptr && Query() != FALSE) {
      return {};
    }
    return "the tests' own calls take no path longer than 259 characters (long paths are not "
           "enabled)";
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
