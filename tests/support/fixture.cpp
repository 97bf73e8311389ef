#include "support/fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fx {

namespace fs = std::filesystem;

TTempDir::TTempDir() {
  const char* Base = std::getenv("TMPDIR");
  // /var/tmp rather than /tmp: it is on disk, where extended attributes are
  // kept, more often than /tmp is.
  std::string Pattern = std::string(Base != nullptr && *Base != '\0' ? Base : "/var/tmp") + "/morvel-test-XXXXXX";
  std::vector<char> Buffer(Pattern.begin(), Pattern.end());
  Buffer.push_back('\0');
  if (mkdtemp(Buffer.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
  }
  Root = Buffer.data();
  // Unprivileged runs must be able to reach the tree.
  chmod(Root.c_str(), 0755);
}

TTempDir::~TTempDir() {
  std::error_code Ec;
  // Make everything writable and searchable first so that removal succeeds.
  for (auto It = fs::recursive_directory_iterator(Root, fs::directory_options::skip_permission_denied, Ec);
       !Ec && It != fs::recursive_directory_iterator(); It.increment(Ec)) {
    if (It->is_directory(Ec) && !It->is_symlink(Ec)) {
      chmod(It->path().c_str(), 0700);
    }
  }
  chmod(Root.c_str(), 0700);
  fs::remove_all(Root, Ec);
}

bool RunningAsRoot() { return geteuid() == 0; }

TRunResult RunMorvel(const std::vector<std::string>& Args, const TRunOptions& Options) {
  std::vector<std::string> Argv;
  if (Options.AsUnprivileged && RunningAsRoot()) {
    Argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
  }
  Argv.push_back(Options.Binary.empty() ? std::string(MORVEL_BINARY) : Options.Binary);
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
  for (auto& A : Argv) {
    ArgPtrs.push_back(A.data());
  }
  ArgPtrs.push_back(nullptr);
  std::vector<char*> EnvPtrs;
  for (auto& E : Env) {
    EnvPtrs.push_back(E.data());
  }
  EnvPtrs.push_back(nullptr);

  TRunResult Result;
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
  pid_t Pid = 0;
  const int Rc = posix_spawn(&Pid, ArgPtrs[0], &Actions, nullptr, ArgPtrs.data(), EnvPtrs.data());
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
  while (Open > 0) {
    if (poll(Fds, 2, -1) < 0) {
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
  return Result;
}

std::string Banner() {
  const std::string Rule(70, '\xCD');
  return "\r\n"
         "\xC9" + Rule + "\xBB\r\n"
         "\xBA            MORVEL:  Directory Tree File Synchroniser v1.2            \xBA\r\n"
         "\xC8" + Rule + "\xBC\r\n"
         "\r\n";
}

std::string Lines(const std::vector<std::string>& Text) {
  std::string Result;
  for (const auto& Line : Text) {
    Result += Line;
    Result += "\r\n";
  }
  return Result;
}

std::string Internal(const std::string& HostPath) {
  std::string Result = HostPath;
  for (char& C : Result) {
    if (C == '/') {
      C = '\\';
    }
  }
  return Result;
}

void MakeDirs(const std::string& Path) {
  std::error_code Ec;
  fs::create_directories(Path, Ec);
  ASSERT_FALSE(Ec) << Path << ": " << Ec.message();
}

void WriteFile(const std::string& Path, const std::string& Contents) {
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  ASSERT_TRUE(Out) << "cannot write " << Path;
  Out << Contents;
}

std::string ReadFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::ostringstream Buffer;
  Buffer << In.rdbuf();
  return Buffer.str();
}

void SetMtime(const std::string& Path, std::time_t Seconds) {
  timespec Times[2] = {{Seconds, 0}, {Seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, Path.c_str(), Times, AT_SYMLINK_NOFOLLOW), 0)
      << Path << ": " << std::strerror(errno);
}

bool Exists(const std::string& Path) {
  struct stat St {};
  return lstat(Path.c_str(), &St) == 0;
}

void GiveToUnprivileged(const std::string& Path) {
  if (!RunningAsRoot()) {
    return;
  }
  std::error_code Ec;
  lchown(Path.c_str(), 65534, 65534);
  for (auto It = fs::recursive_directory_iterator(Path, Ec); !Ec && It != fs::recursive_directory_iterator();
       It.increment(Ec)) {
    lchown(It->path().c_str(), 65534, 65534);
  }
}

} // namespace fx
