// The test seam on a POSIX host. Attributes are kept as the POSIX backend
// keeps them: in the file system's own word on NTFS, elsewhere read-only is
// the owner's write permission, hidden, system and archive are the extended
// attribute user.DOSATTRIB in hexadecimal text.

#include "support/host.h"

#include "platform/posix/base/fd.h"
#include "platform/posix/lookup/notify.h"

#include "tools/verblock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <linux/msdos_fs.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <termios.h>
#include <unistd.h>

extern char** environ;

namespace fx {

namespace fs = std::filesystem;

namespace {

// AddressSanitizer notes, on standard error, a process that ends from a
// signal handler on a stack it did not see made ("ignoring requested
// __asan_handle_no_return", then two lines): a note of the sanitizer's own
// that no build of the program writes, taken out of what the run wrote.
void DropSanitizerNotice(std::string& Err) {
  const std::string Marker = "WARNING: ASan is ignoring requested __asan_handle_no_return";
  const std::size_t At = Err.find(Marker);
  if (At == std::string::npos) {
    return;
  }
  const std::size_t LineEnd = Err.rfind('\n', At);
  const std::size_t Start = LineEnd == std::string::npos ? 0 : LineEnd + 1;
  const std::size_t LastLine = Err.find("For details see ", At);
  if (LastLine == std::string::npos) {
    return;
  }
  const std::size_t End = Err.find('\n', LastLine);
  Err.erase(Start, End == std::string::npos ? std::string::npos : End + 1 - Start);
}

constexpr const char* DosAttribName = "user.DOSATTRIB";
constexpr std::uint32_t StoredBits = atHidden | atSystem | atArchive;
// The unprivileged user and group (nobody, nogroup).
constexpr uid_t UnprivilegedId = 65534;

struct stat StatOf(const std::string& HostPath) {
  struct stat St {};
  EXPECT_EQ(lstat(HostPath.c_str(), &St), 0) << HostPath << ": " << std::strerror(errno);
  return St;
}

constexpr const char* NtfsWordName = "system.ntfs_attrib_be";

} // namespace

namespace {

// The FAT attribute byte of the entry, through its driver's request; none
// where the file system is no FAT. Fd is left open on the entry, or -1.
std::optional<std::uint32_t> FatAttributes(const std::string& HostPath, int& Fd) {
  Fd = open(HostPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  __u32 Word = 0;
  if (Fd < 0 || ioctl(Fd, FAT_IOCTL_GET_ATTRIBUTES, &Word) != 0) {
    return std::nullopt;
  }
  return Word;
}

std::optional<std::uint32_t> NtfsAttributes(const std::string& HostPath) {
  unsigned char Bytes[4];
  if (lgetxattr(HostPath.c_str(), NtfsWordName, Bytes, sizeof Bytes) != sizeof Bytes) {
    return std::nullopt;
  }
  return (std::uint32_t{Bytes[0]} << 24) | (std::uint32_t{Bytes[1]} << 16) |
         (std::uint32_t{Bytes[2]} << 8) | std::uint32_t{Bytes[3]};
}

} // namespace

std::optional<std::uint32_t> NativeAttributes(const std::string& HostPath) {
  if (const auto Word = NtfsAttributes(HostPath)) {
    return Word;
  }
  int Fd = -1;
  const auto Word = FatAttributes(HostPath, Fd);
  if (Fd >= 0) {
    close(Fd);
  }
  return Word;
}

void SetAttributes(const std::string& HostPath, std::uint32_t Attr) {
  if (const auto Word = NtfsAttributes(HostPath)) {
    const std::uint32_t New = (*Word & ~atAll) | (Attr & atAll);
    const unsigned char Bytes[4] = {
        static_cast<unsigned char>(New >> 24), static_cast<unsigned char>(New >> 16),
        static_cast<unsigned char>(New >> 8), static_cast<unsigned char>(New)};
    ASSERT_EQ(lsetxattr(HostPath.c_str(), NtfsWordName, Bytes, sizeof Bytes, 0), 0)
        << HostPath << ": " << std::strerror(errno);
    return;
  }
  int Fd = -1;
  const auto Fat = FatAttributes(HostPath, Fd);
  if (Fat) {
    __u32 New = (*Fat & ~atAll) | (Attr & atAll);
    const int Result = ioctl(Fd, FAT_IOCTL_SET_ATTRIBUTES, &New);
    const int Error = errno;
    close(Fd);
    ASSERT_EQ(Result, 0) << HostPath << ": " << std::strerror(Error);
    return;
  }
  if (Fd >= 0) {
    close(Fd);
  }
  // A user attribute needs write permission on the entry: the stored text
  // goes on while the entry is writable, the read-only bit after it.
  const mode_t Mode = StatOf(HostPath).st_mode & 07777;
  ASSERT_EQ(chmod(HostPath.c_str(), Mode | S_IWUSR), 0) << HostPath << ": " << std::strerror(errno);
  char Text[16];
  std::snprintf(Text, sizeof Text, "0x%x", Attr & StoredBits);
  if (lsetxattr(HostPath.c_str(), DosAttribName, Text, std::strlen(Text), 0) != 0) {
    // Where nothing can be stored, the bits an entry shows without them can
    // still be given (read-only is a permission).
    const int Error = errno;
    const bool Unsupported = Error == ENOTSUP || Error == EOPNOTSUPP;
    const std::uint32_t Shown = S_ISDIR(StatOf(HostPath).st_mode) ? 0 : atArchive;
    ASSERT_TRUE(Unsupported && (Attr & StoredBits) == Shown)
        << HostPath << ": " << std::strerror(Error);
  }
  const mode_t Wanted =
      (Attr & atReadOnly) != 0 ? (Mode & ~static_cast<mode_t>(S_IWUSR)) : (Mode | S_IWUSR);
  ASSERT_EQ(chmod(HostPath.c_str(), Wanted), 0) << HostPath << ": " << std::strerror(errno);
}

std::uint32_t Attributes(const std::string& HostPath) {
  if (const auto Word = NativeAttributes(HostPath)) {
    return *Word & atAll;
  }
  const struct stat St = StatOf(HostPath);
  std::uint32_t Attr = S_ISDIR(St.st_mode) ? 0 : atArchive;
  char Buffer[64];
  const ssize_t N = lgetxattr(HostPath.c_str(), DosAttribName, Buffer, sizeof Buffer - 1);
  if (N >= 0) {
    Buffer[N] = '\0';
    Attr = static_cast<std::uint32_t>(std::strtoul(Buffer, nullptr, 16)) & StoredBits;
  }
  if ((St.st_mode & S_IWUSR) == 0) {
    Attr |= atReadOnly;
  }
  return Attr;
}

bool KeepsReadOnly(const std::string& HostDir) {
  const std::string Probe = HostDir + "/.mode-probe";
  const int Fd = open(Probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (Fd < 0) {
    return false;
  }
  struct stat St {};
  const bool Kept = NativeAttributes(Probe).has_value() ||
                    (fchmod(Fd, 0444) == 0 && fstat(Fd, &St) == 0 && (St.st_mode & S_IWUSR) == 0);
  close(Fd);
  unlink(Probe.c_str());
  return Kept;
}

bool KeepsStoredAttributes(const std::string& HostDir) {
  const std::string Probe = HostDir + "/.xattr-probe";
  const int Fd = open(Probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (Fd < 0) {
    return false;
  }
  const bool Kept = fsetxattr(Fd, DosAttribName, "0x0", 3, 0) == 0;
  close(Fd);
  unlink(Probe.c_str());
  return Kept;
}

void SetMtime(const std::string& HostPath, std::time_t Seconds, long Nanoseconds) {
  const timespec Times[2] = {{Seconds, Nanoseconds}, {Seconds, Nanoseconds}};
  ASSERT_EQ(utimensat(AT_FDCWD, HostPath.c_str(), Times, AT_SYMLINK_NOFOLLOW), 0)
      << HostPath << ": " << std::strerror(errno);
}

std::time_t Mtime(const std::string& HostPath) {
  return StatOf(HostPath).st_mtim.tv_sec;
}

bool KeepsListingsCurrent(const std::string& HostDir) {
  plat::posix::TFd Notifier;
  const plat::posix::TFd Dir(open(HostDir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  int Watch = -1;
  return Dir.IsOpen() && plat::posix::HearsEveryChange(Dir.Get()) &&
         plat::posix::OpenNotifier(Notifier) == 0 &&
         plat::posix::WatchDirectory(Notifier.Get(), Dir.Get(), Watch) == 0;
}

bool HeldToOneCore() {
  cpu_set_t Cores;
  CPU_ZERO(&Cores);
  return sched_getaffinity(0, sizeof Cores, &Cores) == 0 && CPU_COUNT(&Cores) < 2;
}

bool MakeSparseFile(const std::string& HostPath, std::uint64_t Size, std::time_t Seconds) {
  const int Fd = open(HostPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (Fd < 0) {
    ADD_FAILURE() << HostPath << ": " << std::strerror(errno);
    return false;
  }
  // A file system that takes the size but allocates it all (or most of it)
  // would fill the disk with zeros: that counts as not holding it.
  struct stat St {};
  const bool Made = ftruncate(Fd, static_cast<off_t>(Size)) == 0 && fstat(Fd, &St) == 0 &&
                    static_cast<std::uint64_t>(St.st_size) == Size && St.st_blocks < 1024;
  close(Fd);
  if (!Made) {
    unlink(HostPath.c_str());
    return false;
  }
  SetMtime(HostPath, Seconds);
  return true;
}

std::uint64_t FileSize(const std::string& HostPath) {
  struct stat St {};
  EXPECT_EQ(stat(HostPath.c_str(), &St), 0) << HostPath << ": " << std::strerror(errno);
  return static_cast<std::uint64_t>(St.st_size);
}

void WriteAt(const std::string& HostPath, std::uint64_t Offset, const std::string& Text) {
  const int Fd = open(HostPath.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(Fd, 0) << HostPath << ": " << std::strerror(errno);
  const ssize_t Put = pwrite(Fd, Text.data(), Text.size(), static_cast<off_t>(Offset));
  const int Error = errno;
  close(Fd);
  ASSERT_EQ(Put, static_cast<ssize_t>(Text.size())) << HostPath << ": " << std::strerror(Error);
}

std::string ReadAt(const std::string& HostPath, std::uint64_t Offset, std::size_t Length) {
  std::string Text(Length, '\0');
  const int Fd = open(HostPath.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(Fd, 0) << HostPath << ": " << std::strerror(errno);
  if (Fd < 0) {
    return {};
  }
  const ssize_t Got = pread(Fd, Text.data(), Length, static_cast<off_t>(Offset));
  close(Fd);
  Text.resize(Got > 0 ? static_cast<std::size_t>(Got) : 0);
  return Text;
}

std::uint64_t AllocatedBytes(const std::string& HostPath) {
  struct stat St {};
  EXPECT_EQ(stat(HostPath.c_str(), &St), 0) << HostPath << ": " << std::strerror(errno);
  return static_cast<std::uint64_t>(St.st_blocks) * 512;
}

void MakeLink(const std::string& Target, const std::string& LinkPath) {
  ASSERT_EQ(symlink(Target.c_str(), LinkPath.c_str()), 0)
      << LinkPath << ": " << std::strerror(errno);
}

bool MakeSpecialEntry(const std::string& HostPath, TSpecialKind Kind) {
  switch (Kind) {
  case TSpecialKind::Fifo:
    return mkfifo(HostPath.c_str(), 0644) == 0;
  case TSpecialKind::Device:
    // The null device's numbers: harmless wherever it ends up.
    return mknod(HostPath.c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0;
  case TSpecialKind::Socket: {
    sockaddr_un Address{};
    if (HostPath.size() >= sizeof Address.sun_path) {
      return false;
    }
    Address.sun_family = AF_UNIX;
    std::memcpy(Address.sun_path, HostPath.c_str(), HostPath.size() + 1);
    const int Socket = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (Socket < 0) {
      return false;
    }
    // The bound name stays when the socket is closed.
    const bool Made =
        bind(Socket, reinterpret_cast<const sockaddr*>(&Address), sizeof Address) == 0;
    close(Socket);
    return Made;
  }
  }
  return false;
}

bool ExchangeEntries(const std::string& A, const std::string& B) {
#ifdef RENAME_EXCHANGE
  return renameat2(AT_FDCWD, A.c_str(), AT_FDCWD, B.c_str(), RENAME_EXCHANGE) == 0;
#else
  (void)A;
  (void)B;
  return false;
#endif
}

bool IsLink(const std::string& HostPath) {
  struct stat St {};
  return lstat(HostPath.c_str(), &St) == 0 && S_ISLNK(St.st_mode);
}

bool IsDirectory(const std::string& HostPath) {
  struct stat St {};
  return lstat(HostPath.c_str(), &St) == 0 && S_ISDIR(St.st_mode);
}

std::vector<std::string> EntryNames(const std::string& HostDir) {
  std::vector<std::string> Names;
  DIR* Dir = opendir(HostDir.c_str());
  if (Dir == nullptr) {
    ADD_FAILURE() << HostDir << ": " << std::strerror(errno);
    return Names;
  }
  while (const dirent* Entry = readdir(Dir)) {
    const std::string Name = Entry->d_name;
    if (Name != "." && Name != "..") {
      Names.push_back(Name);
    }
  }
  closedir(Dir);
  std::sort(Names.begin(), Names.end());
  return Names;
}

void SetListable(const std::string& HostDir, bool Listable) {
  ASSERT_EQ(chmod(HostDir.c_str(), Listable ? 0755 : 0), 0)
      << HostDir << ": " << std::strerror(errno);
}

bool RunningAsRoot() {
  return geteuid() == 0;
}

void GiveToUnprivileged(const std::string& HostPath) {
  if (!RunningAsRoot()) {
    return;
  }
  std::error_code Ec;
  lchown(HostPath.c_str(), UnprivilegedId, UnprivilegedId);
  for (auto It = fs::recursive_directory_iterator(HostPath, Ec);
       !Ec && It != fs::recursive_directory_iterator(); It.increment(Ec)) {
    lchown(It->path().c_str(), UnprivilegedId, UnprivilegedId);
  }
}

std::string ProgramForUnprivileged(const std::string& Binary) {
  if (!RunningAsRoot()) {
    return Binary;
  }
  // The copies live as long as the test process and go with it.
  struct TCopies {
    std::string Dir;
    std::map<std::string, std::string> ByBinary;
    ~TCopies() {
      if (!Dir.empty()) {
        RemoveTree(Dir);
      }
    }
  };
  static TCopies Copies;
  static std::mutex Guard;
  const std::lock_guard<std::mutex> Lock(Guard);
  if (const auto Found = Copies.ByBinary.find(Binary); Found != Copies.ByBinary.end()) {
    return Found->second;
  }
  if (Copies.Dir.empty()) {
    Copies.Dir = MakeTempDir();
  }
  std::string Copy = Copies.Dir;
  Copy += "/";
  Copy += std::to_string(Copies.ByBinary.size());
  Copy += "-";
  Copy += fs::path(Binary).filename().string();
  std::error_code Ec;
  fs::copy_file(Binary, Copy, fs::copy_options::overwrite_existing, Ec);
  EXPECT_FALSE(Ec) << Binary << ": " << Ec.message();
  chmod(Copy.c_str(), 0755);
  Copies.ByBinary.emplace(Binary, Copy);
  return Copy;
}

TProcessResult RunProcess(const std::string& Binary, const std::vector<std::string>& Args,
                          const TProcessOptions& Options) {
  std::vector<std::string> Argv;
  if (Options.AsUnprivileged && RunningAsRoot()) {
    const std::string Id = std::to_string(UnprivilegedId);
    Argv = {"/usr/bin/setpriv", "--reuid=" + Id, "--regid=" + Id, "--clear-groups", "--"};
    Argv.push_back(ProgramForUnprivileged(Binary));
  } else {
    Argv.push_back(Binary);
  }
  Argv.insert(Argv.end(), Args.begin(), Args.end());

  std::vector<std::string> Env;
  for (char** E = environ; *E != nullptr; ++E) {
    Env.emplace_back(*E);
  }
  // An added variable replaces an inherited one of the same name (the first
  // of two would win).
  for (const auto& Extra : Options.Env) {
    const std::string Name = Extra.substr(0, Extra.find('=') + 1);
    std::erase_if(Env, [&](const std::string& E) { return E.compare(0, Name.size(), Name) == 0; });
    Env.push_back(Extra);
  }
  std::vector<char*> ArgPtrs;
  ArgPtrs.reserve(Argv.size() + 1);
  for (auto& A : Argv) {
    ArgPtrs.push_back(A.data());
  }
  ArgPtrs.push_back(nullptr);
  std::vector<char*> EnvPtrs;
  EnvPtrs.reserve(Env.size() + 1);
  for (auto& E : Env) {
    EnvPtrs.push_back(E.data());
  }
  EnvPtrs.push_back(nullptr);

  TProcessResult Result;
  int OutPipe[2];
  int ErrPipe[2];
  if (pipe(OutPipe) != 0 || pipe(ErrPipe) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return Result;
  }
  if (Options.StdoutClosed) {
    close(OutPipe[0]);
    OutPipe[0] = open("/dev/null", O_RDONLY);
  }
  if (!Options.StdoutFile.empty()) {
    close(OutPipe[0]);
    close(OutPipe[1]);
    OutPipe[0] = open("/dev/null", O_RDONLY | O_CLOEXEC);
    OutPipe[1] = open(Options.StdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (OutPipe[1] < 0) {
      ADD_FAILURE() << Options.StdoutFile << ": " << std::strerror(errno);
      return Result;
    }
  }
  if (Options.StdoutTerminal) {
    // The reading end is the terminal's master side, the writing end its
    // slave in raw mode: no line end is rewritten, no byte is taken as a
    // control. Once the run has ended, reading the master fails with EIO,
    // which ends the reading below as the end of a pipe does.
    close(OutPipe[0]);
    close(OutPipe[1]);
    OutPipe[0] = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char SlaveName[128];
    const bool Named = OutPipe[0] >= 0 && grantpt(OutPipe[0]) == 0 && unlockpt(OutPipe[0]) == 0 &&
                       ptsname_r(OutPipe[0], SlaveName, sizeof SlaveName) == 0;
    OutPipe[1] = Named ? open(SlaveName, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
    termios Raw{};
    if (OutPipe[1] < 0 || tcgetattr(OutPipe[1], &Raw) != 0) {
      ADD_FAILURE() << "pseudo-terminal: " << std::strerror(errno);
      return Result;
    }
    cfmakeraw(&Raw);
    tcsetattr(OutPipe[1], TCSANOW, &Raw);
  }
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_adddup2(&Actions, OutPipe[1], 1);
  posix_spawn_file_actions_adddup2(&Actions, ErrPipe[1], 2);
  posix_spawn_file_actions_addclose(&Actions, OutPipe[0]);
  posix_spawn_file_actions_addclose(&Actions, ErrPipe[0]);
  posix_spawn_file_actions_addopen(&Actions, 0, "/dev/null", O_RDONLY, 0);
  std::string OldDir;
  if (!Options.WorkDir.empty()) {
    OldDir = fs::current_path().string();
    fs::current_path(Options.WorkDir);
  }
  // The ends a run may be told start as they would for a program started in
  // the foreground, whatever this process was started with and whatever the
  // thread that starts the run holds back.
  posix_spawnattr_t Attributes;
  posix_spawnattr_init(&Attributes);
  sigset_t Ends;
  sigemptyset(&Ends);
  for (const int Signal : {SIGINT, SIGTERM, SIGHUP}) {
    sigaddset(&Ends, Signal);
  }
  posix_spawnattr_setsigdefault(&Attributes, &Ends);
  sigset_t None;
  sigemptyset(&None);
  posix_spawnattr_setsigmask(&Attributes, &None);
  posix_spawnattr_setflags(&Attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t Pid = 0;
  const int Rc =
      posix_spawn(&Pid, ArgPtrs[0], &Actions, &Attributes, ArgPtrs.data(), EnvPtrs.data());
  posix_spawnattr_destroy(&Attributes);
  if (!OldDir.empty()) {
    fs::current_path(OldDir);
  }
  posix_spawn_file_actions_destroy(&Actions);
  close(OutPipe[1]);
  close(ErrPipe[1]);
  if (Rc != 0) {
    ADD_FAILURE() << "posix_spawn: " << std::strerror(Rc);
    close(OutPipe[0]);
    close(ErrPipe[0]);
    return Result;
  }
  // Drain both pipes together so that neither can fill up and stall the child.
  pollfd Fds[2] = {{OutPipe[0], POLLIN, 0}, {ErrPipe[0], POLLIN, 0}};
  std::string* Sinks[2] = {&Result.Out, &Result.Err};
  int Open = 2;
  bool KillDue = Options.KillAfterMicroseconds != 0;
  const auto KillAt =
      std::chrono::steady_clock::now() + std::chrono::microseconds(Options.KillAfterMicroseconds);
  while (Open > 0) {
    timespec Wait{};
    if (KillDue) {
      const auto Left = KillAt - std::chrono::steady_clock::now();
      if (Left <= std::chrono::steady_clock::duration::zero()) {
        kill(Pid, Options.KillSignal != 0 ? Options.KillSignal : SIGKILL);
        KillDue = false;
      } else {
        const auto Nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(Left).count();
        Wait.tv_sec = static_cast<time_t>(Nanoseconds / 1000000000);
        Wait.tv_nsec = static_cast<long>(Nanoseconds % 1000000000);
      }
    }
    const int Ready = ppoll(Fds, 2, KillDue ? &Wait : nullptr, nullptr);
    if (Ready == 0) {
      continue;
    }
    if (Ready < 0) {
      if (errno == EINTR) {
        continue;
      }
      break;
    }
    for (int I = 0; I < 2; ++I) {
      if (Fds[I].fd >= 0 && (Fds[I].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        char Buffer[65536];
        const ssize_t N = read(Fds[I].fd, Buffer, sizeof Buffer);
        if (N > 0) {
          Sinks[I]->append(Buffer, static_cast<std::size_t>(N));
        } else if (N == 0 || errno != EINTR) {
          close(Fds[I].fd);
          Fds[I].fd = -1;
          --Open;
        }
      }
    }
  }
  int Status = 0;
  while (waitpid(Pid, &Status, 0) < 0 && errno == EINTR) {
  }
  Result.ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
  DropSanitizerNotice(Result.Err);
  if (!Options.StdoutFile.empty()) {
    std::ifstream Written(Options.StdoutFile, std::ios::binary);
    Result.Out.assign(std::istreambuf_iterator<char>(Written), std::istreambuf_iterator<char>());
  }
  return Result;
}

unsigned long CurrentProcessId() {
  return static_cast<unsigned long>(getpid());
}

std::optional<std::string> GetEnv(const std::string& Name) {
  const char* Value = std::getenv(Name.c_str());
  return Value != nullptr ? std::optional<std::string>(Value) : std::nullopt;
}

void SetEnv(const std::string& Name, const std::optional<std::string>& Value) {
  if (Value) {
    setenv(Name.c_str(), Value->c_str(), 1);
  } else {
    unsetenv(Name.c_str());
  }
  // The local time zone is read again at the next conversion.
  tzset();
}

// The block goes into an ELF section, where the POSIX backend looks for it; a
// file without one still has a section of its own besides the names.
void WriteVersionedFile(const std::string& HostPath, const std::vector<unsigned char>& Block) {
  const bool Written = Block.empty() ? verblock::WriteElfFile(HostPath, {{".comment", {'x', 0}}})
                                     : verblock::WriteElfWithBlock(HostPath, Block);
  ASSERT_TRUE(Written) << HostPath << ": " << std::strerror(errno);
}

// The backend takes the language from the first of these that is set and not
// empty.
std::vector<std::pair<std::string, std::optional<std::string>>>
LanguageSettings(const std::string& Locale) {
  return {{"LC_ALL", Locale}, {"LC_MESSAGES", std::nullopt}, {"LANG", std::nullopt}};
}

std::string MakeTempDir() {
  const char* Base = std::getenv("TMPDIR");
  // /var/tmp rather than /tmp: it is on disk, where extended attributes are
  // kept, more often than /tmp is.
  std::string Pattern =
      std::string(Base != nullptr && *Base != '\0' ? Base : "/var/tmp") + "/morvel-test-XXXXXX";
  std::vector<char> Buffer(Pattern.begin(), Pattern.end());
  Buffer.push_back('\0');
  if (mkdtemp(Buffer.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
    return {};
  }
  // Unprivileged runs must be able to reach the tree.
  chmod(Buffer.data(), 0755);
  return Buffer.data();
}

void RemoveTree(const std::string& HostPath) {
  std::error_code Ec;
  // Make everything writable and searchable first so that removal succeeds.
  for (auto It = fs::recursive_directory_iterator(
           HostPath, fs::directory_options::skip_permission_denied, Ec);
       !Ec && It != fs::recursive_directory_iterator(); It.increment(Ec)) {
    if (It->is_directory(Ec) && !It->is_symlink(Ec)) {
      chmod(It->path().c_str(), 0700);
    }
  }
  chmod(HostPath.c_str(), 0700);
  fs::remove_all(HostPath, Ec);
}

void MakeNewEntriesUsual() {
  umask(022);
}

std::string UnusualHostState(const std::string& HostPath) {
  const struct stat St = StatOf(HostPath);
  const mode_t Usual = S_ISLNK(St.st_mode) ? 0777 : S_ISDIR(St.st_mode) ? 0755 : 0644;
  const mode_t Mode = (St.st_mode & 07777) | S_IWUSR;
  if (Mode == Usual) {
    return {};
  }
  char Text[16];
  std::snprintf(Text, sizeof Text, "0%o", static_cast<unsigned>(Mode));
  return Text;
}

const int ErrorNameTooLong = ENAMETOOLONG;
const int ErrorBrokenPipe = EPIPE;

void CopyProgramWithVersionBlock(const std::string& Binary, const std::string& CopyPath,
                                 const std::optional<std::string>& BlockFile) {
  // The version block is the ELF section .versioninfo.
  const std::string Edit = BlockFile ? "--update-section=.versioninfo='" + *BlockFile + "'"
                                     : std::string("--remove-section=.versioninfo");
  const std::string Command = "objcopy " + Edit + " '" + Binary + "' '" + CopyPath + "'";
  ASSERT_EQ(std::system(Command.c_str()), 0) << Command;
  ASSERT_EQ(chmod(CopyPath.c_str(), 0755), 0) << CopyPath << ": " << std::strerror(errno);
}

bool CanRemoveCurrentDir() {
  return true;
}

std::optional<long> ZoneOffset(const std::string& Zone, std::time_t Instant) {
  const std::optional<std::string> Saved = GetEnv("TZ");
  SetEnv("TZ", Zone);
  tm Local{};
  const bool Known = localtime_r(&Instant, &Local) != nullptr;
  const long Offset = Local.tm_gmtoff;
  SetEnv("TZ", Saved);
  return Known ? std::optional<long>(Offset) : std::nullopt;
}

std::string CurrentDrive() {
  return {};
}

std::string KnownGap(TGap /*Gap*/) {
  return {};
}

std::filesystem::path FsPath(const std::string& HostPath) {
  return HostPath;
}

std::string HostPathOf(const std::filesystem::path& Path) {
  return Path.string();
}

std::string AsRedirected(const std::string& Text) {
  // Names are bytes here, and go out as they are.
  return Text;
}

std::optional<std::vector<std::string>> Utf8TerminalSettings() {
  const std::string Saved = std::setlocale(LC_CTYPE, nullptr);
  const bool Has = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
  std::setlocale(LC_CTYPE, Saved.c_str());
  if (!Has) {
    return std::nullopt;
  }
  return std::vector<std::string>{"LC_ALL=C.UTF-8"};
}

std::string CodePageGap(unsigned /*CodePage*/) {
  return {};
}

TSmallDisk::TSmallDisk(std::string HostDir, std::size_t Bytes) : Dir(std::move(HostDir)) {
  if (geteuid() != 0) {
    Why_ = "needs root: mounting a small file system";
    return;
  }
  const std::string Options = "size=" + std::to_string(Bytes);
  if (mount("tmpfs", Dir.c_str(), "tmpfs", 0, Options.c_str()) != 0) {
    Why_ = std::string("this host allows no tmpfs mount: ") + std::strerror(errno);
  }
}

TSmallDisk::~TSmallDisk() {
  if (Made() && umount2(Dir.c_str(), MNT_DETACH) != 0) {
    ADD_FAILURE() << "could not unmount " << Dir << ": " << std::strerror(errno);
  }
}

} // namespace fx
