/* A fault-injection library for end-to-end tests, loaded into the binary with
 * LD_PRELOAD. It makes a chosen C library call misbehave, configured by the
 * environment:
 *
 *   FAULT_CALL    the calls to watch, separated by commas: open, openat,
 *                 access, lstat, rename, renameat, renameat2, link, linkat, unlink,
 *                 unlinkat, mkdir, rmdir, write, copy_file_range, ioctl,
 *                 fchmod, chmod, lsetxattr, fsetxattr, fdatasync
 *   FAULT_PATH    only calls whose path (or, for a call on a descriptor, the
 *                 file it is open on) contains this text count; any when unset
 *   FAULT_SKIP    how many counted calls pass untouched first (default 0)
 *   FAULT_COUNT   how many counted calls after those are acted on (default 1)
 *   FAULT_ERRNO   an acted-on call fails with this error (a name such as
 *                 ENOSPC, or a number) without being made
 *   FAULT_CREATE  before an acted-on call, this host file is created with the
 *                 contents of FAULT_CREATE_TEXT ("late" when unset) and, when
 *                 FAULT_CREATE_MTIME is set, that last-write time (seconds)
 *   FAULT_REMOVE  before an acted-on call, this host file is removed
 *
 * Without FAULT_ERRNO an acted-on call goes ahead after those actions.
 *
 * Written in C so that it depends on no run-time initialisation and its
 * definitions match the C library's declarations exactly. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

static struct {
  int Loaded;
  const char* Calls;
  const char* Path;
  long Skip;
  long Count;
  int Error;
  const char* Create;
  const char* CreateText;
  const char* CreateMtime;
  const char* Remove;
  long Seen;
} Config;

static int ErrorNumber(const char* Text) {
  static const struct {
    const char* Name;
    int Code;
  } Names[] = {
      {"ENOSPC", ENOSPC}, {"EIO", EIO},       {"EACCES", EACCES}, {"EPERM", EPERM},
      {"ENOENT", ENOENT}, {"EEXIST", EEXIST}, {"EROFS", EROFS},   {"ENOTEMPTY", ENOTEMPTY},
      {"EDQUOT", EDQUOT}, {"EBUSY", EBUSY},
  };
  for (size_t I = 0; I < sizeof Names / sizeof Names[0]; ++I) {
    if (strcmp(Text, Names[I].Name) == 0) {
      return Names[I].Code;
    }
  }
  return atoi(Text);
}

static long Number(const char* Text, long Default) {
  return Text != NULL ? atol(Text) : Default;
}

static void Load(void) {
  if (Config.Loaded) {
    return;
  }
  Config.Loaded = 1;
  Config.Calls = getenv("FAULT_CALL");
  Config.Path = getenv("FAULT_PATH");
  Config.Skip = Number(getenv("FAULT_SKIP"), 0);
  Config.Count = Number(getenv("FAULT_COUNT"), 1);
  const char* Error = getenv("FAULT_ERRNO");
  Config.Error = Error != NULL ? ErrorNumber(Error) : 0;
  Config.Create = getenv("FAULT_CREATE");
  const char* Text = getenv("FAULT_CREATE_TEXT");
  Config.CreateText = Text != NULL ? Text : "late";
  Config.CreateMtime = getenv("FAULT_CREATE_MTIME");
  Config.Remove = getenv("FAULT_REMOVE");
}

static int Watched(const char* Call) {
  if (Config.Calls == NULL) {
    return 0;
  }
  const size_t Length = strlen(Call);
  const char* P = Config.Calls;
  for (;;) {
    const char* End = strchr(P, ',');
    const size_t Item = End != NULL ? (size_t)(End - P) : strlen(P);
    if (Item == Length && strncmp(P, Call, Length) == 0) {
      return 1;
    }
    if (End == NULL) {
      return 0;
    }
    P = End + 1;
  }
}

/* The next definition of Name after this library's: the real call. */
static void* NextSymbol(const char* Name) {
  return dlsym(RTLD_NEXT, Name);
}
#define REAL(Type, Name, Variable)                                                                 \
  static Type Variable = NULL;                                                                     \
  if (Variable == NULL) {                                                                          \
    void* Found = NextSymbol(Name);                                                                \
    memcpy(&Variable, &Found, sizeof Variable);                                                    \
  }

static int PathMatches(const char* Path) {
  return Path != NULL && strstr(Path, Config.Path) != NULL;
}

static int FdMatches(int Fd) {
  char Link[64];
  char Target[4096];
  snprintf(Link, sizeof Link, "/proc/self/fd/%d", Fd);
  const ssize_t N = readlink(Link, Target, sizeof Target - 1);
  if (N < 0) {
    return 0;
  }
  Target[N] = '\0';
  return PathMatches(Target);
}

typedef int (*TOpen)(const char*, int, ...);
typedef ssize_t (*TWrite)(int, const void*, size_t);

static void CreateLateFile(void) {
  REAL(TOpen, "open", RealOpen)
  REAL(TWrite, "write", RealWrite)
  const int Fd = RealOpen(Config.Create, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (Fd >= 0) {
    if (RealWrite(Fd, Config.CreateText, strlen(Config.CreateText)) < 0) {
      perror("faultshim");
    }
    if (Config.CreateMtime != NULL) {
      const struct timespec Times[2] = {{atol(Config.CreateMtime), 0},
                                        {atol(Config.CreateMtime), 0}};
      futimens(Fd, Times);
    }
    close(Fd);
  }
}

static void RemoveFile(void) {
  typedef int (*TUnlink)(const char*);
  REAL(TUnlink, "unlink", RealUnlink)
  RealUnlink(Config.Remove);
}

/* Whether this call is to fail (errno is then set); creates or removes a
 * file first when asked. PathA and PathB are the call's paths (either may be null), Fd
 * its descriptor or -1. */
static int Strike(const char* Call, const char* PathA, const char* PathB, int Fd) {
  Load();
  if (!Watched(Call)) {
    return 0;
  }
  if (Config.Path != NULL && !PathMatches(PathA) && !PathMatches(PathB) &&
      !(Fd >= 0 && FdMatches(Fd))) {
    return 0;
  }
  const long Index = Config.Seen++;
  if (Index < Config.Skip || Index >= Config.Skip + Config.Count) {
    return 0;
  }
  if (Config.Create != NULL) {
    CreateLateFile();
  }
  if (Config.Remove != NULL) {
    RemoveFile();
  }
  if (Config.Error == 0) {
    return 0;
  }
  errno = Config.Error;
  return 1;
}

static mode_t ModeArgument(int Flags, va_list Args) {
  return (Flags & (O_CREAT | __O_TMPFILE)) != 0 ? (mode_t)va_arg(Args, unsigned) : 0;
}

#define FAULT_OPEN(Name)                                                                           \
  int Name(const char* Path, int Flags, ...) {                                                     \
    va_list Args;                                                                                  \
    va_start(Args, Flags);                                                                         \
    const mode_t Mode = ModeArgument(Flags, Args);                                                 \
    va_end(Args);                                                                                  \
    if (Strike("open", Path, NULL, -1)) {                                                          \
      return -1;                                                                                   \
    }                                                                                              \
    REAL(TOpen, #Name, Real)                                                                       \
    return Real(Path, Flags, Mode);                                                                \
  }

FAULT_OPEN(open)
FAULT_OPEN(open64)

typedef int (*TOpenAt)(int, const char*, int, ...);
#define FAULT_OPENAT(Name)                                                                         \
  int Name(int Dir, const char* Path, int Flags, ...) {                                            \
    va_list Args;                                                                                  \
    va_start(Args, Flags);                                                                         \
    const mode_t Mode = ModeArgument(Flags, Args);                                                 \
    va_end(Args);                                                                                  \
    if (Strike("openat", Path, NULL, -1)) {                                                        \
      return -1;                                                                                   \
    }                                                                                              \
    REAL(TOpenAt, #Name, Real)                                                                     \
    return Real(Dir, Path, Flags, Mode);                                                           \
  }

FAULT_OPENAT(openat)
FAULT_OPENAT(openat64)

/* The checked forms that _FORTIFY_SOURCE builds call instead. */
int __open_2(const char* Path, int Flags) {
  if (Strike("open", Path, NULL, -1)) {
    return -1;
  }
  typedef int (*TFunction)(const char*, int);
  REAL(TFunction, "__open_2", Real)
  return Real(Path, Flags);
}

int __openat_2(int Dir, const char* Path, int Flags) {
  if (Strike("openat", Path, NULL, -1)) {
    return -1;
  }
  typedef int (*TFunction)(int, const char*, int);
  REAL(TFunction, "__openat_2", Real)
  return Real(Dir, Path, Flags);
}

/* Calls of a fixed signature: the C name, the name FAULT_CALL uses, the
 * result type, the parameter list, the arguments, and the paths and the
 * descriptor that FAULT_PATH is matched against. */
#define FAULT_CALL_OF(Name, Watch, Result, Params, Args, PathA, PathB, Fd)                         \
  Result Name Params {                                                                             \
    if (Strike(Watch, PathA, PathB, Fd)) {                                                         \
      return -1;                                                                                   \
    }                                                                                              \
    typedef Result(*TFunction) Params;                                                             \
    REAL(TFunction, #Name, Real)                                                                   \
    return Real Args;                                                                              \
  }

FAULT_CALL_OF(lstat, "lstat", int, (const char* Path, struct stat* St), (Path, St), Path, NULL, -1)
FAULT_CALL_OF(lstat64, "lstat", int, (const char* Path, struct stat64* St), (Path, St), Path, NULL,
              -1)
FAULT_CALL_OF(rename, "rename", int, (const char* From, const char* To), (From, To), From, To, -1)
FAULT_CALL_OF(renameat, "renameat", int, (int FromDir, const char* From, int ToDir, const char* To),
              (FromDir, From, ToDir, To), From, To, -1)
FAULT_CALL_OF(renameat2, "renameat2", int,
              (int FromDir, const char* From, int ToDir, const char* To, unsigned Flags),
              (FromDir, From, ToDir, To, Flags), From, To, -1)
FAULT_CALL_OF(link, "link", int, (const char* From, const char* To), (From, To), From, To, -1)
FAULT_CALL_OF(linkat, "linkat", int,
              (int FromDir, const char* From, int ToDir, const char* To, int Flags),
              (FromDir, From, ToDir, To, Flags), From, To, -1)
FAULT_CALL_OF(access, "access", int, (const char* Path, int Mode), (Path, Mode), Path, NULL, -1)
FAULT_CALL_OF(unlink, "unlink", int, (const char* Path), (Path), Path, NULL, -1)
FAULT_CALL_OF(unlinkat, "unlinkat", int, (int Dir, const char* Path, int Flags), (Dir, Path, Flags),
              Path, NULL, -1)
FAULT_CALL_OF(mkdir, "mkdir", int, (const char* Path, mode_t Mode), (Path, Mode), Path, NULL, -1)
FAULT_CALL_OF(rmdir, "rmdir", int, (const char* Path), (Path), Path, NULL, -1)
FAULT_CALL_OF(write, "write", ssize_t, (int Fd, const void* Data, size_t Size), (Fd, Data, Size),
              NULL, NULL, Fd)
FAULT_CALL_OF(copy_file_range, "copy_file_range", ssize_t,
              (int From, loff_t* FromOffset, int To, loff_t* ToOffset, size_t Size, unsigned Flags),
              (From, FromOffset, To, ToOffset, Size, Flags), NULL, NULL, To)
FAULT_CALL_OF(fchmod, "fchmod", int, (int Fd, mode_t Mode), (Fd, Mode), NULL, NULL, Fd)
FAULT_CALL_OF(chmod, "chmod", int, (const char* Path, mode_t Mode), (Path, Mode), Path, NULL, -1)
FAULT_CALL_OF(lsetxattr, "lsetxattr", int,
              (const char* Path, const char* Name, const void* Value, size_t Size, int Flags),
              (Path, Name, Value, Size, Flags), Path, NULL, -1)
FAULT_CALL_OF(fsetxattr, "fsetxattr", int,
              (int Fd, const char* Name, const void* Value, size_t Size, int Flags),
              (Fd, Name, Value, Size, Flags), NULL, NULL, Fd)
FAULT_CALL_OF(fdatasync, "fdatasync", int, (int Fd), (Fd), NULL, NULL, Fd)

/* A clone of a whole file; the target is the descriptor the call is made on. */
int ioctl(int Fd, unsigned long Request, ...) {
  va_list Args;
  va_start(Args, Request);
  void* Argument = va_arg(Args, void*);
  va_end(Args);
  if (Strike("ioctl", NULL, NULL, Fd)) {
    return -1;
  }
  typedef int (*TFunction)(int, unsigned long, ...);
  REAL(TFunction, "ioctl", Real)
  return Real(Fd, Request, Argument);
}
