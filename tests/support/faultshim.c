/* A fault-injection library for end-to-end tests, loaded into the binary with
 * LD_PRELOAD. It makes chosen C library calls fail, or has something happen
 * just before them, and records what it did. The environment configures it:
 *
 *   FAULT_CALL        the calls to act on, separated by commas (names below)
 *   FAULT_PATH        only calls naming a path that contains this text count
 *                     (for a call on a descriptor, the file it is open on);
 *                     any when unset
 *   FAULT_FLAGS       only opens whose flags include all of these count:
 *                     names such as O_TMPFILE or O_WRONLY separated by '|'
 *                     (an access mode must be the open's access mode); for
 *                     the calls open and openat only
 *   FAULT_SKIP        how many counted calls pass untouched first (default 0)
 *   FAULT_COUNT       how many counted calls after those are acted on
 *                     (default 1)
 *   FAULT_ERRNO       an acted-on call fails with this error (a name such as
 *                     ENOSPC, or a number) without being made; or a list
 *                     separated by commas, one error for each call of
 *                     FAULT_CALL in its order
 *   FAULT_KILL        1: an acted-on call is not made; the process raises
 *                     SIGKILL in its place, ending as a kill -9 or a power
 *                     cut would end it at that point (not with FAULT_ERRNO)
 *   FAULT_CREATE      before an acted-on call, this host file is created with
 *                     the contents of FAULT_CREATE_TEXT ("late" when unset)
 *                     and, when FAULT_CREATE_MTIME is set, that last-write
 *                     time (seconds)
 *   FAULT_CREATE_CALL only before acted-on calls among these (names as in
 *                     FAULT_CALL, separated by commas) is that file created;
 *                     before any acted-on call when unset
 *   FAULT_CREATE_ANEW 1: that file is a new one even where one of that name
 *                     is there, written beside it and renamed over it as
 *                     editors save (another file, another inode, takes the
 *                     name); 0 (the default): an existing file is rewritten
 *   FAULT_REMOVE      before an acted-on call, this host file is removed
 *   FAULT_MAIN_THREAD 1: only the calls of the process's first thread are
 *                     counted and acted on (the program's own, not those
 *                     of the helpers it starts); 0 (the default): any
 *   FAULT_PAUSE       before an acted-on call, this host file (an absolute
 *                     path) is created, holding the number of the process
 *                     and a line end, and the call waits until another
 *                     process removes it; after 20 seconds of waiting the
 *                     process writes why and ends with exit code 86. A test
 *                     changes the trees meanwhile, at the very point of the
 *                     run that the other settings choose, or signals the run
 *   FAULT_LOG         the file each event is appended to, one line each
 *   FAULT_TRACE       further calls to record, untouched, as they are made
 *   FAULT_TRACE_PATH  only traced calls whose path contains this text are
 *                     recorded; any when unset
 *
 * The calls: open (open, open64 and their checked forms), openat, openat2
 * and getxattrat (both made through syscall, which the C library does not
 * wrap), read, write, access, lstat, fstatat, rename, renameat, renameat2,
 * link, linkat, unlink, unlinkat, mkdir, mkdirat, rmdir, copy_file_range,
 * fallocate, ioctl, fchmod, chmod, lsetxattr, fsetxattr, fdatasync, syncfs,
 * inotify_init1, inotify_add_watch, utimensat, futimens.
 *
 * Without FAULT_ERRNO or FAULT_KILL an acted-on call goes ahead after those
 * actions.
 *
 * Every acted-on call is recorded, and every traced one: the call, the files
 * it works on (paths made absolute, or the file a descriptor is open on),
 * its flags or size, and its result, "(injected)" marking a failure made
 * here, and "(killed)" a call the process was killed in place of.
 * Creations and removals have lines of their own:
 *
 *   open(/t/two, O_WRONLY|O_TMPFILE|O_CLOEXEC) = -1 EOPNOTSUPP (injected)
 *   created /t/two/n.txt
 *   paused /t/pause
 *   rename(/t/two/.~mv1f-0.tmp, /t/two/a.txt) = 0
 *   rename(/t/two/.~mv20-0.tmp, /t/two/b.txt) (killed)
 *
 * A setting it does not understand (an unknown call, error name, flag or
 * FAULT_ variable, a malformed number, a setting that would act on nothing)
 * makes it write "faultshim: " and the reason to standard error and end the
 * process at once with exit code 86, so that a mistyped setting fails the
 * test that made it instead of quietly injecting nothing.
 *
 * Written in C so that it depends on no run-time initialisation and its
 * definitions match the C library's declarations exactly. The settings are
 * read at the first call it sees, once, whichever thread makes it; the
 * library's own work uses only the real calls, never its own. */
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/fs.h>
#include <linux/openat2.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

/* The exit code of a refused setting. */
enum { RefusedExit = 86 };

/* ---- The real calls ---- */

/* The next definition of Name after this library's, found once. */
static void* NextCall(void* _Atomic* Slot, const char* Name);

#define REAL(Type, Name, Variable)                                                                 \
  static void* _Atomic Variable##Slot = NULL;                                                      \
  Type Variable;                                                                                   \
  {                                                                                                \
    void* Found = NextCall(&Variable##Slot, Name);                                                 \
    memcpy(&(Variable), &Found, sizeof(Variable));                                                 \
  }

typedef int (*TOpen)(const char*, int, ...);
typedef ssize_t (*TWrite)(int, const void*, size_t);
typedef int (*TUnlink)(const char*);
typedef int (*TRenameCall)(const char*, const char*);

static void WriteAll(int Fd, const char* Text, size_t Length) {
  REAL(TWrite, "write", RealWrite)
  while (Length > 0) {
    const ssize_t Put = RealWrite(Fd, Text, Length);
    if (Put < 0 && errno == EINTR) {
      continue;
    }
    if (Put <= 0) {
      return;
    }
    Text += Put;
    Length -= (size_t)Put;
  }
}

static void Refuse(const char* Format, ...) {
  static const char Prefix[] = "faultshim: ";
  char Text[1024];
  memcpy(Text, Prefix, sizeof Prefix - 1);
  va_list Args;
  va_start(Args, Format);
  const int Length = vsnprintf(Text + sizeof Prefix - 1, sizeof Text - sizeof Prefix, Format, Args);
  va_end(Args);
  size_t Size = sizeof Prefix - 1 + (Length < 0 ? 0 : (size_t)Length);
  if (Size > sizeof Text - 2) {
    Size = sizeof Text - 2; /* where a cut message ends */
  }
  Text[Size] = '\n';
  WriteAll(STDERR_FILENO, Text, Size + 1);
  _exit(RefusedExit);
}

static void* NextCall(void* _Atomic* Slot, const char* Name) {
  void* Found = atomic_load_explicit(Slot, memory_order_acquire);
  if (Found == NULL) {
    Found = dlsym(RTLD_NEXT, Name);
    if (Found == NULL) {
      /* Refuse writes through this very lookup; it cannot fail for write. */
      Refuse("no next definition of %s", Name);
    }
    atomic_store_explicit(Slot, Found, memory_order_release);
  }
  return Found;
}

/* ---- Names: calls, errors, flags ---- */

enum {
  caOpen,
  caOpenAt,
  caOpenAt2,
  caRead,
  caWrite,
  caAccess,
  caLstat,
  caFstatAt,
  caRename,
  caRenameAt,
  caRenameAt2,
  caLink,
  caLinkAt,
  caUnlink,
  caUnlinkAt,
  caMkdir,
  caMkdirAt,
  caRmdir,
  caCopyFileRange,
  caFallocate,
  caIoctl,
  caFchmod,
  caChmod,
  caLsetxattr,
  caFsetxattr,
  caFdatasync,
  caSyncfs,
  caInotifyInit1,
  caInotifyAddWatch,
  caGetXattrAt,
  caUtimensAt,
  caFutimens,
  caCount
};

/* The calls of a setting are kept as the bits of an unsigned. */
_Static_assert(caCount <= 32, "one bit per call");

/* clang-format off */
static const char* const CallNames[caCount] = {
    "open",              "openat",     "openat2",         "read",
    "write",             "access",     "lstat",           "fstatat",
    "rename",            "renameat",   "renameat2",       "link",
    "linkat",            "unlink",     "unlinkat",        "mkdir",
    "mkdirat",           "rmdir",      "copy_file_range", "fallocate",
    "ioctl",             "fchmod",     "chmod",           "lsetxattr",
    "fsetxattr",         "fdatasync",  "syncfs",          "inotify_init1",
    "inotify_add_watch", "getxattrat", "utimensat",       "futimens"};
/* clang-format on */

typedef struct {
  const char* Name;
  int Code;
} TErrorName;

/* Every error name of Linux; where two names share a number, the usual one
 * comes first and is the one the log writes. */
#define ERROR_NAME(Name)                                                                           \
  { #Name, Name }
/* clang-format off */
static const TErrorName ErrorNames[] = {
    ERROR_NAME(EPERM), ERROR_NAME(ENOENT), ERROR_NAME(ESRCH), ERROR_NAME(EINTR), ERROR_NAME(EIO),
    ERROR_NAME(ENXIO), ERROR_NAME(E2BIG), ERROR_NAME(ENOEXEC), ERROR_NAME(EBADF),
    ERROR_NAME(ECHILD), ERROR_NAME(EAGAIN), ERROR_NAME(EWOULDBLOCK), ERROR_NAME(ENOMEM),
    ERROR_NAME(EACCES), ERROR_NAME(EFAULT), ERROR_NAME(ENOTBLK), ERROR_NAME(EBUSY),
    ERROR_NAME(EEXIST), ERROR_NAME(EXDEV), ERROR_NAME(ENODEV), ERROR_NAME(ENOTDIR),
    ERROR_NAME(EISDIR), ERROR_NAME(EINVAL), ERROR_NAME(ENFILE), ERROR_NAME(EMFILE),
    ERROR_NAME(ENOTTY), ERROR_NAME(ETXTBSY), ERROR_NAME(EFBIG), ERROR_NAME(ENOSPC),
    ERROR_NAME(ESPIPE), ERROR_NAME(EROFS), ERROR_NAME(EMLINK), ERROR_NAME(EPIPE), ERROR_NAME(EDOM),
    ERROR_NAME(ERANGE), ERROR_NAME(EDEADLK), ERROR_NAME(EDEADLOCK), ERROR_NAME(ENAMETOOLONG),
    ERROR_NAME(ENOLCK), ERROR_NAME(ENOSYS), ERROR_NAME(ENOTEMPTY), ERROR_NAME(ELOOP),
    ERROR_NAME(ENOMSG), ERROR_NAME(EIDRM), ERROR_NAME(ECHRNG), ERROR_NAME(EL2NSYNC),
    ERROR_NAME(EL3HLT), ERROR_NAME(EL3RST), ERROR_NAME(ELNRNG), ERROR_NAME(EUNATCH),
    ERROR_NAME(ENOCSI), ERROR_NAME(EL2HLT), ERROR_NAME(EBADE), ERROR_NAME(EBADR),
    ERROR_NAME(EXFULL), ERROR_NAME(ENOANO), ERROR_NAME(EBADRQC), ERROR_NAME(EBADSLT),
    ERROR_NAME(EBFONT), ERROR_NAME(ENOSTR), ERROR_NAME(ENODATA), ERROR_NAME(ETIME),
    ERROR_NAME(ENOSR), ERROR_NAME(ENONET), ERROR_NAME(ENOPKG), ERROR_NAME(EREMOTE),
    ERROR_NAME(ENOLINK), ERROR_NAME(EADV), ERROR_NAME(ESRMNT), ERROR_NAME(ECOMM),
    ERROR_NAME(EPROTO), ERROR_NAME(EMULTIHOP), ERROR_NAME(EDOTDOT), ERROR_NAME(EBADMSG),
    ERROR_NAME(EOVERFLOW), ERROR_NAME(ENOTUNIQ), ERROR_NAME(EBADFD), ERROR_NAME(EREMCHG),
    ERROR_NAME(ELIBACC), ERROR_NAME(ELIBBAD), ERROR_NAME(ELIBSCN), ERROR_NAME(ELIBMAX),
    ERROR_NAME(ELIBEXEC), ERROR_NAME(EILSEQ), ERROR_NAME(ERESTART), ERROR_NAME(ESTRPIPE),
    ERROR_NAME(EUSERS), ERROR_NAME(ENOTSOCK), ERROR_NAME(EDESTADDRREQ), ERROR_NAME(EMSGSIZE),
    ERROR_NAME(EPROTOTYPE), ERROR_NAME(ENOPROTOOPT), ERROR_NAME(EPROTONOSUPPORT),
    ERROR_NAME(ESOCKTNOSUPPORT), ERROR_NAME(EOPNOTSUPP), ERROR_NAME(ENOTSUP),
    ERROR_NAME(EPFNOSUPPORT), ERROR_NAME(EAFNOSUPPORT), ERROR_NAME(EADDRINUSE),
    ERROR_NAME(EADDRNOTAVAIL), ERROR_NAME(ENETDOWN), ERROR_NAME(ENETUNREACH), ERROR_NAME(ENETRESET),
    ERROR_NAME(ECONNABORTED), ERROR_NAME(ECONNRESET), ERROR_NAME(ENOBUFS), ERROR_NAME(EISCONN),
    ERROR_NAME(ENOTCONN), ERROR_NAME(ESHUTDOWN), ERROR_NAME(ETOOMANYREFS), ERROR_NAME(ETIMEDOUT),
    ERROR_NAME(ECONNREFUSED), ERROR_NAME(EHOSTDOWN), ERROR_NAME(EHOSTUNREACH), ERROR_NAME(EALREADY),
    ERROR_NAME(EINPROGRESS), ERROR_NAME(ESTALE), ERROR_NAME(EUCLEAN), ERROR_NAME(ENOTNAM),
    ERROR_NAME(ENAVAIL), ERROR_NAME(EISNAM), ERROR_NAME(EREMOTEIO), ERROR_NAME(EDQUOT),
    ERROR_NAME(ENOMEDIUM), ERROR_NAME(EMEDIUMTYPE), ERROR_NAME(ECANCELED), ERROR_NAME(ENOKEY),
    ERROR_NAME(EKEYEXPIRED), ERROR_NAME(EKEYREVOKED), ERROR_NAME(EKEYREJECTED),
    ERROR_NAME(EOWNERDEAD), ERROR_NAME(ENOTRECOVERABLE), ERROR_NAME(ERFKILL), ERROR_NAME(EHWPOISON),
};
/* clang-format on */
#undef ERROR_NAME

typedef struct {
  const char* Name;
  unsigned long Value;
} TNamedBits;

/* Open flags other than the access mode. A name made of several bits comes
 * before the names of its parts, so that it is written whole. */
static const TNamedBits OpenFlagNames[] = {
    {"O_CREAT", O_CREAT},       {"O_EXCL", O_EXCL},       {"O_NOCTTY", O_NOCTTY},
    {"O_TRUNC", O_TRUNC},       {"O_APPEND", O_APPEND},   {"O_NONBLOCK", O_NONBLOCK},
    {"O_SYNC", O_SYNC},         {"O_DSYNC", O_DSYNC},     {"O_ASYNC", O_ASYNC},
    {"O_DIRECT", O_DIRECT},     {"O_TMPFILE", O_TMPFILE}, {"O_DIRECTORY", O_DIRECTORY},
    {"O_NOFOLLOW", O_NOFOLLOW}, {"O_NOATIME", O_NOATIME}, {"O_CLOEXEC", O_CLOEXEC},
    {"O_PATH", O_PATH}};
static const TNamedBits AccessModeNames[] = {
    {"O_RDONLY", O_RDONLY}, {"O_WRONLY", O_WRONLY}, {"O_RDWR", O_RDWR}};
static const TNamedBits RenameFlagNames[] = {{"RENAME_NOREPLACE", RENAME_NOREPLACE},
                                             {"RENAME_EXCHANGE", RENAME_EXCHANGE},
                                             {"RENAME_WHITEOUT", RENAME_WHITEOUT}};
static const TNamedBits AtFlagNames[] = {{"AT_SYMLINK_FOLLOW", AT_SYMLINK_FOLLOW},
                                         {"AT_SYMLINK_NOFOLLOW", AT_SYMLINK_NOFOLLOW},
                                         {"AT_REMOVEDIR", AT_REMOVEDIR},
                                         {"AT_EMPTY_PATH", AT_EMPTY_PATH}};
static const TNamedBits AccessNames[] = {{"R_OK", R_OK}, {"W_OK", W_OK}, {"X_OK", X_OK}};
static const TNamedBits IoctlNames[] = {{"FICLONE", FICLONE}, {"FICLONERANGE", FICLONERANGE}};

#define COUNT_OF(Array) (sizeof(Array) / sizeof((Array)[0]))

static const char* ErrorName(int Code) {
  for (size_t I = 0; I < COUNT_OF(ErrorNames); ++I) {
    if (ErrorNames[I].Code == Code) {
      return ErrorNames[I].Name;
    }
  }
  return NULL;
}

/* ---- Settings ---- */

static struct {
  unsigned Calls;   /* bit per call of FAULT_CALL */
  unsigned Traced;  /* bit per call of FAULT_TRACE */
  const char* Path; /* FAULT_PATH, or null */
  const char* TracePath;
  int HasFlags;             /* whether FAULT_FLAGS is set */
  unsigned long FlagBits;   /* the flags an open must include */
  int HasAccessMode;        /* whether FAULT_FLAGS names an access mode */
  unsigned long AccessMode; /* then that mode */
  long long Skip;
  long long Count;
  long long MainThread; /* FAULT_MAIN_THREAD */
  int Error;            /* whether FAULT_ERRNO is set: its first error */
  int Errors[caCount];  /* the error of each call */
  const char* Create;
  unsigned CreateCalls; /* bit per call of FAULT_CREATE_CALL; 0: every call */
  const char* CreateText;
  int HasCreateMtime;
  long long CreateMtime;
  long long CreateAnew;
  const char* Remove;
  const char* Pause;
  int LogFd; /* -1 without FAULT_LOG */
} Config;

static atomic_llong Seen;

static const char* const SettingNames[] = {
    "FAULT_CALL",         "FAULT_PATH",        "FAULT_FLAGS",  "FAULT_SKIP",
    "FAULT_COUNT",        "FAULT_ERRNO",       "FAULT_CREATE", "FAULT_CREATE_TEXT",
    "FAULT_CREATE_MTIME", "FAULT_REMOVE",      "FAULT_PAUSE",  "FAULT_LOG",
    "FAULT_TRACE",        "FAULT_TRACE_PATH",  "FAULT_KILL",   "FAULT_CREATE_ANEW",
    "FAULT_CREATE_CALL",  "FAULT_MAIN_THREAD",
};

/* Every FAULT_ variable of the environment must be one of the above. */
static void CheckSettingNames(void) {
  for (char** Entry = environ; *Entry != NULL; ++Entry) {
    if (strncmp(*Entry, "FAULT_", 6) != 0) {
      continue;
    }
    const char* Equals = strchr(*Entry, '=');
    const size_t Length = Equals != NULL ? (size_t)(Equals - *Entry) : strlen(*Entry);
    int Known = 0;
    for (size_t I = 0; I < COUNT_OF(SettingNames); ++I) {
      if (strlen(SettingNames[I]) == Length && strncmp(*Entry, SettingNames[I], Length) == 0) {
        Known = 1;
      }
    }
    if (!Known) {
      Refuse("unknown setting %.*s", (int)Length, *Entry);
    }
  }
}

/* The calls named in a comma-separated list, as bits. */
static unsigned CallList(const char* Setting) {
  const char* Text = getenv(Setting);
  if (Text == NULL) {
    return 0;
  }
  unsigned Bits = 0;
  for (const char* P = Text;;) {
    const char* End = strchr(P, ',');
    const size_t Length = End != NULL ? (size_t)(End - P) : strlen(P);
    int Found = -1;
    for (int I = 0; I < caCount; ++I) {
      if (strlen(CallNames[I]) == Length && strncmp(P, CallNames[I], Length) == 0) {
        Found = I;
      }
    }
    if (Found < 0) {
      Refuse("unknown call \"%.*s\" in %s=%s", (int)Length, P, Setting, Text);
    }
    Bits |= 1U << Found;
    if (End == NULL) {
      return Bits;
    }
    P = End + 1;
  }
}

/* A whole decimal number from Low to High; Default when the setting is unset. */
static long long NumberSetting(const char* Setting, long long Default, long long Low,
                               long long High) {
  const char* Text = getenv(Setting);
  if (Text == NULL) {
    return Default;
  }
  char* End = NULL;
  errno = 0;
  const long long Value = strtoll(Text, &End, 10);
  if (*Text == '\0' || *End != '\0' || errno != 0 || Value < Low || Value > High) {
    Refuse("%s=%s is not a number from %lld to %lld", Setting, Text, Low, High);
  }
  return Value;
}

/* One error: a name such as ENOSPC, or a number. */
static int ErrorCode(const char* Text, size_t Length) {
  char Item[32];
  if (Length == 0 || Length >= sizeof Item) {
    Refuse("malformed FAULT_ERRNO=%s", getenv("FAULT_ERRNO"));
  }
  memcpy(Item, Text, Length);
  Item[Length] = '\0';
  if (Item[0] == 'E') {
    for (size_t I = 0; I < COUNT_OF(ErrorNames); ++I) {
      if (strcmp(Item, ErrorNames[I].Name) == 0) {
        return ErrorNames[I].Code;
      }
    }
    Refuse("unknown error name in FAULT_ERRNO=%s", getenv("FAULT_ERRNO"));
  }
  char* End = NULL;
  errno = 0;
  const long Value = strtol(Item, &End, 10);
  if (*End != '\0' || errno != 0 || Value < 1 || Value > 4095) {
    Refuse("FAULT_ERRNO=%s is not a number from 1 to 4095", getenv("FAULT_ERRNO"));
  }
  return (int)Value;
}

/* FAULT_ERRNO: one error for every call of FAULT_CALL, or a comma-separated
 * list of as many errors as FAULT_CALL names calls, the first for the first
 * call and so on. Fills Config.Errors; Config.Error tells whether any is set. */
static void ErrorSetting(void) {
  const char* Text = getenv("FAULT_ERRNO");
  if (Text == NULL) {
    return;
  }
  int Codes[caCount];
  size_t Listed = 0;
  for (const char* P = Text;;) {
    const char* End = strchr(P, ',');
    const size_t Length = End != NULL ? (size_t)(End - P) : strlen(P);
    if (Listed == (size_t)caCount) {
      Refuse("FAULT_ERRNO=%s names more errors than there are calls", Text);
    }
    Codes[Listed++] = ErrorCode(P, Length);
    if (End == NULL) {
      break;
    }
    P = End + 1;
  }
  const char* Calls = getenv("FAULT_CALL");
  size_t Position = 0;
  for (const char* P = Calls != NULL ? Calls : "";;) {
    const char* End = strchr(P, ',');
    const size_t Length = End != NULL ? (size_t)(End - P) : strlen(P);
    for (int I = 0; I < caCount; ++I) {
      if (strlen(CallNames[I]) == Length && strncmp(P, CallNames[I], Length) == 0) {
        Config.Errors[I] = Codes[Listed == 1 ? 0 : Position < Listed ? Position : 0];
      }
    }
    ++Position;
    if (End == NULL) {
      break;
    }
    P = End + 1;
  }
  if (Listed != 1 && Listed != Position) {
    Refuse("FAULT_ERRNO=%s names %zu errors for the %zu calls of FAULT_CALL", Text, Listed,
           Position);
  }
  Config.Error = Codes[0];
}

static void FlagsSetting(void) {
  const char* Text = getenv("FAULT_FLAGS");
  if (Text == NULL) {
    return;
  }
  Config.HasFlags = 1;
  for (const char* P = Text;;) {
    const char* End = strchr(P, '|');
    const size_t Length = End != NULL ? (size_t)(End - P) : strlen(P);
    int Found = 0;
    for (size_t I = 0; I < COUNT_OF(OpenFlagNames); ++I) {
      if (strlen(OpenFlagNames[I].Name) == Length &&
          strncmp(P, OpenFlagNames[I].Name, Length) == 0) {
        Config.FlagBits |= OpenFlagNames[I].Value;
        Found = 1;
      }
    }
    for (size_t I = 0; I < COUNT_OF(AccessModeNames); ++I) {
      if (strlen(AccessModeNames[I].Name) == Length &&
          strncmp(P, AccessModeNames[I].Name, Length) == 0) {
        if (Config.HasAccessMode) {
          Refuse("two access modes in FAULT_FLAGS=%s", Text);
        }
        Config.HasAccessMode = 1;
        Config.AccessMode = AccessModeNames[I].Value;
        Found = 1;
      }
    }
    if (!Found) {
      Refuse("unknown open flag \"%.*s\" in FAULT_FLAGS=%s", (int)Length, P, Text);
    }
    if (End == NULL) {
      break;
    }
    P = End + 1;
  }
  if ((Config.Calls & ~((1U << caOpen) | (1U << caOpenAt))) != 0) {
    Refuse("FAULT_FLAGS applies to the calls open and openat only");
  }
}

/* Settings that only mean something beside another. */
static void NeedsSetting(const char* Setting, const char* Needed) {
  if (getenv(Setting) != NULL && getenv(Needed) == NULL) {
    Refuse("%s without %s acts on nothing", Setting, Needed);
  }
}

/* Reads FAULT_KILL; in its own section below. */
static void KillSetting(void);

static void ReadSettings(void) {
  CheckSettingNames();
  static const char* const NeedCall[] = {
      "FAULT_PATH",   "FAULT_FLAGS",  "FAULT_SKIP",  "FAULT_COUNT", "FAULT_ERRNO",
      "FAULT_CREATE", "FAULT_REMOVE", "FAULT_PAUSE", "FAULT_KILL",  "FAULT_MAIN_THREAD"};
  for (size_t I = 0; I < COUNT_OF(NeedCall); ++I) {
    NeedsSetting(NeedCall[I], "FAULT_CALL");
  }
  NeedsSetting("FAULT_CREATE_TEXT", "FAULT_CREATE");
  NeedsSetting("FAULT_CREATE_MTIME", "FAULT_CREATE");
  NeedsSetting("FAULT_CREATE_ANEW", "FAULT_CREATE");
  NeedsSetting("FAULT_CREATE_CALL", "FAULT_CREATE");
  NeedsSetting("FAULT_TRACE", "FAULT_LOG");
  NeedsSetting("FAULT_TRACE_PATH", "FAULT_TRACE");

  Config.Calls = CallList("FAULT_CALL");
  Config.Traced = CallList("FAULT_TRACE");
  Config.Path = getenv("FAULT_PATH");
  Config.TracePath = getenv("FAULT_TRACE_PATH");
  FlagsSetting();
  Config.Skip = NumberSetting("FAULT_SKIP", 0, 0, LLONG_MAX / 2);
  Config.Count = NumberSetting("FAULT_COUNT", 1, 1, LLONG_MAX / 2);
  Config.MainThread = NumberSetting("FAULT_MAIN_THREAD", 0, 0, 1);
  ErrorSetting();
  Config.Create = getenv("FAULT_CREATE");
  Config.CreateCalls = CallList("FAULT_CREATE_CALL");
  if ((Config.CreateCalls & ~Config.Calls) != 0) {
    Refuse("FAULT_CREATE_CALL=%s names a call that FAULT_CALL does not act on",
           getenv("FAULT_CREATE_CALL"));
  }
  const char* Text = getenv("FAULT_CREATE_TEXT");
  Config.CreateText = Text != NULL ? Text : "late";
  Config.HasCreateMtime = getenv("FAULT_CREATE_MTIME") != NULL;
  Config.CreateMtime = NumberSetting("FAULT_CREATE_MTIME", 0, LLONG_MIN, LLONG_MAX);
  Config.CreateAnew = NumberSetting("FAULT_CREATE_ANEW", 0, 0, 1);
  Config.Remove = getenv("FAULT_REMOVE");
  Config.Pause = getenv("FAULT_PAUSE");
  if (Config.Pause != NULL && Config.Pause[0] != '/') {
    Refuse("FAULT_PAUSE=%s is not an absolute path", Config.Pause);
  }
  KillSetting();

  Config.LogFd = -1;
  const char* Log = getenv("FAULT_LOG");
  if (Log != NULL) {
    REAL(TOpen, "open", RealOpen)
    Config.LogFd = RealOpen(Log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (Config.LogFd < 0) {
      const char* Name = ErrorName(errno);
      Refuse("cannot open FAULT_LOG=%s: %s", Log, Name != NULL ? Name : "error");
    }
  }
}

/* Reads the settings on the first call; a thread that comes while another
 * reads them waits. Nothing here calls this library's own definitions. */
static void Load(void) {
  static atomic_int State; /* 0 unread, 1 being read, 2 read */
  if (atomic_load_explicit(&State, memory_order_acquire) == 2) {
    return;
  }
  int Expected = 0;
  if (atomic_compare_exchange_strong(&State, &Expected, 1)) {
    ReadSettings();
    atomic_store_explicit(&State, 2, memory_order_release);
    return;
  }
  while (atomic_load_explicit(&State, memory_order_acquire) != 2) {
    sched_yield();
  }
}

/* ---- One call as the library sees it ---- */

enum { exNone, exOpenFlags, exRenameFlags, exAtFlags, exAccess, exMode, exSize, exIoctl, exName };

typedef struct {
  int Call;
  int Files;           /* how many of the below are used */
  const char* Path[2]; /* a path the call names, or null for a descriptor */
  int Dir[2];          /* the directory a relative path is from */
  int Fd[2];           /* else the descriptor the call works on */
  int ExtraKind;       /* what Extra holds */
  unsigned long Extra;
  const char* ExtraText;
  int Record;                  /* whether the call is to be recorded */
  char Name[2][PATH_MAX + 64]; /* the files, absolute, once resolved */
} TCall;

static void StartCall(TCall* Call, int Which) {
  Call->Call = Which;
  Call->Files = 0;
  Call->ExtraKind = exNone;
  Call->Extra = 0;
  Call->ExtraText = NULL;
  Call->Record = 0;
}

static void AddPath(TCall* Call, int Dir, const char* Path) {
  Call->Path[Call->Files] = Path;
  Call->Dir[Call->Files] = Dir;
  Call->Fd[Call->Files] = -1;
  ++Call->Files;
}

static void AddFd(TCall* Call, int Fd) {
  Call->Path[Call->Files] = NULL;
  Call->Dir[Call->Files] = AT_FDCWD;
  Call->Fd[Call->Files] = Fd;
  ++Call->Files;
}

static void AddExtra(TCall* Call, int Kind, unsigned long Value) {
  Call->ExtraKind = Kind;
  Call->Extra = Value;
}

/* The file a descriptor is open on, or "fd N" when that cannot be told. */
static void FdName(int Fd, char* Out, size_t Size) {
  char Link[64];
  snprintf(Link, sizeof Link, "/proc/self/fd/%d", Fd);
  const ssize_t N = readlink(Link, Out, Size - 1);
  if (N < 0) {
    snprintf(Out, Size, "fd %d", Fd);
    return;
  }
  Out[N] = '\0';
}

static void ResolveNames(TCall* Call) {
  for (int I = 0; I < Call->Files; ++I) {
    char* Out = Call->Name[I];
    const size_t Size = sizeof Call->Name[I];
    const char* Path = Call->Path[I];
    if (Path == NULL) {
      FdName(Call->Fd[I], Out, Size);
    } else if (Path[0] == '/') {
      snprintf(Out, Size, "%s", Path);
    } else {
      char Base[PATH_MAX];
      if (Call->Dir[I] == AT_FDCWD) {
        if (getcwd(Base, sizeof Base) == NULL) {
          snprintf(Base, sizeof Base, ".");
        }
      } else {
        FdName(Call->Dir[I], Base, sizeof Base);
      }
      snprintf(Out, Size, "%s/%s", Base, Path);
    }
  }
}

static int NamesContain(const TCall* Call, const char* Text) {
  if (Text == NULL) {
    return 1;
  }
  for (int I = 0; I < Call->Files; ++I) {
    if (strstr(Call->Name[I], Text) != NULL) {
      return 1;
    }
  }
  return 0;
}

static int FlagsMatch(const TCall* Call) {
  if (!Config.HasFlags) {
    return 1;
  }
  const unsigned long Flags = Call->Extra;
  if (Config.HasAccessMode && (Flags & O_ACCMODE) != Config.AccessMode) {
    return 0;
  }
  return (Flags & Config.FlagBits) == Config.FlagBits;
}

/* ---- The log ---- */

typedef struct {
  char Text[3 * PATH_MAX];
  size_t Length;
} TLine;

static void Put(TLine* Line, const char* Text) {
  const size_t Room = sizeof Line->Text - 1 - Line->Length;
  size_t Length = strlen(Text);
  if (Length > Room) {
    Length = Room;
  }
  memcpy(Line->Text + Line->Length, Text, Length);
  Line->Length += Length;
}

static void PutNumber(TLine* Line, const char* Format, long long Value) {
  char Text[32];
  snprintf(Text, sizeof Text, Format, Value);
  Put(Line, Text);
}

/* Value as names joined with '|', whatever no name covers in hexadecimal. */
static void PutBits(TLine* Line, const TNamedBits* Names, size_t Count, unsigned long Value,
                    int Any) {
  for (size_t I = 0; I < Count; ++I) {
    if (Names[I].Value != 0 && (Value & Names[I].Value) == Names[I].Value) {
      Put(Line, Any ? "|" : "");
      Put(Line, Names[I].Name);
      Value &= ~Names[I].Value;
      Any = 1;
    }
  }
  if (Value != 0 || !Any) {
    Put(Line, Any ? "|" : "");
    PutNumber(Line, "0x%llx", (long long)Value);
  }
}

static void PutError(TLine* Line, int Code) {
  const char* Name = ErrorName(Code);
  if (Name != NULL) {
    Put(Line, Name);
  } else {
    PutNumber(Line, "%lld", Code);
  }
}

static void PutExtra(TLine* Line, const TCall* Call) {
  const unsigned long Value = Call->Extra;
  switch (Call->ExtraKind) {
  case exOpenFlags:
    for (size_t I = 0; I < COUNT_OF(AccessModeNames); ++I) {
      if (AccessModeNames[I].Value == (Value & O_ACCMODE)) {
        Put(Line, AccessModeNames[I].Name);
      }
    }
    if ((Value & ~(unsigned long)O_ACCMODE) != 0) {
      PutBits(Line, OpenFlagNames, COUNT_OF(OpenFlagNames), Value & ~(unsigned long)O_ACCMODE, 1);
    }
    break;
  case exRenameFlags:
    PutBits(Line, RenameFlagNames, COUNT_OF(RenameFlagNames), Value, 0);
    break;
  case exAtFlags:
    PutBits(Line, AtFlagNames, COUNT_OF(AtFlagNames), Value, 0);
    break;
  case exAccess:
    if (Value == F_OK) {
      Put(Line, "F_OK");
    } else {
      PutBits(Line, AccessNames, COUNT_OF(AccessNames), Value, 0);
    }
    break;
  case exMode:
    PutNumber(Line, "0%llo", (long long)Value);
    break;
  case exSize:
    PutNumber(Line, "%lld", (long long)Value);
    break;
  case exIoctl:
    PutBits(Line, IoctlNames, COUNT_OF(IoctlNames), Value, 0);
    break;
  case exName:
    Put(Line, Call->ExtraText);
    break;
  default:
    break;
  }
}

static void WriteLine(TLine* Line) {
  Line->Text[Line->Length++] = '\n';
  /* One write each, appended, so that lines of several threads never mix. */
  WriteAll(Config.LogFd, Line->Text, Line->Length);
}

/* The call with its files and flags: "rename(/t/a, /t/b)". */
static void PutCall(TLine* Line, const TCall* Call) {
  Put(Line, CallNames[Call->Call]);
  Put(Line, "(");
  for (int I = 0; I < Call->Files; ++I) {
    Put(Line, I > 0 ? ", " : "");
    Put(Line, Call->Name[I]);
  }
  if (Call->ExtraKind != exNone) {
    Put(Line, Call->Files > 0 ? ", " : "");
    PutExtra(Line, Call);
  }
  Put(Line, ")");
}

static void LogCall(const TCall* Call, long long Result, int Error, int Injected) {
  if (Config.LogFd < 0) {
    return;
  }
  TLine Line;
  Line.Length = 0;
  PutCall(&Line, Call);
  Put(&Line, " = ");
  if (Result < 0) {
    Put(&Line, "-1 ");
    PutError(&Line, Error);
  } else {
    PutNumber(&Line, "%lld", Result);
  }
  Put(&Line, Injected ? " (injected)" : "");
  WriteLine(&Line);
}

/* "created PATH" for the verb "create", or "could not create PATH: ENAME". */
static void LogAction(const char* Verb, const char* Path, int Error) {
  if (Config.LogFd < 0) {
    return;
  }
  TLine Line;
  Line.Length = 0;
  Put(&Line, Error == 0 ? "" : "could not ");
  Put(&Line, Verb);
  Put(&Line, Error == 0 ? "d " : " ");
  Put(&Line, Path);
  if (Error != 0) {
    Put(&Line, ": ");
    PutError(&Line, Error);
  }
  WriteLine(&Line);
}

/* ---- Acting on a call ---- */

static void CreateLateFile(void) {
  REAL(TOpen, "open", RealOpen)
  char Beside[PATH_MAX];
  const char* Written = Config.Create;
  int Flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
  if (Config.CreateAnew) {
    if (snprintf(Beside, sizeof Beside, "%s.faultshim-new", Config.Create) >= (int)sizeof Beside) {
      LogAction("create", Config.Create, ENAMETOOLONG);
      return;
    }
    Written = Beside;
    Flags |= O_EXCL;
  }
  const int Fd = RealOpen(Written, Flags, 0644);
  if (Fd < 0) {
    LogAction("create", Config.Create, errno);
    return;
  }
  WriteAll(Fd, Config.CreateText, strlen(Config.CreateText));
  if (Config.HasCreateMtime) {
    const struct timespec Times[2] = {{(time_t)Config.CreateMtime, 0},
                                      {(time_t)Config.CreateMtime, 0}};
    typedef int (*TFutimens)(int, const struct timespec[2]);
    REAL(TFutimens, "futimens", RealFutimens)
    RealFutimens(Fd, Times);
  }
  close(Fd);
  if (Config.CreateAnew) {
    REAL(TRenameCall, "rename", RealRename)
    if (RealRename(Written, Config.Create) != 0) {
      const int Error = errno;
      REAL(TUnlink, "unlink", RealUnlink)
      RealUnlink(Written);
      LogAction("create", Config.Create, Error);
      return;
    }
  }
  LogAction("create", Config.Create, 0);
}

static void RemoveFile(void) {
  REAL(TUnlink, "unlink", RealUnlink)
  LogAction("remove", Config.Remove, RealUnlink(Config.Remove) == 0 ? 0 : errno);
}

/* Seconds a paused call waits for its pause file to go. */
enum { PauseLimit = 20 };

/* The ends a test may tell a paused run are held back from the moment its
 * pause file can be seen and let in only while it sleeps: a sanitizer that
 * defers a signal caught outside a blocking call to a later call into its
 * runtime can drop one that arrives between two sleeps, and the run would
 * then sit out the whole pause. Held back, such a signal waits in the kernel
 * for the next sleep, where it is handled at once. */
static void HoldEnds(sigset_t* Before) {
  sigset_t Ends;
  sigemptyset(&Ends);
  sigaddset(&Ends, SIGINT);
  sigaddset(&Ends, SIGTERM);
  sigaddset(&Ends, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &Ends, Before);
}

static void Pause(void) {
  sigset_t Before;
  HoldEnds(&Before);
  REAL(TOpen, "open", RealOpen)
  /* Written beside it and renamed into place: whoever sees the file sees
   * the number whole. */
  char Written[PATH_MAX];
  snprintf(Written, sizeof Written, "%s.%ld", Config.Pause, (long)getpid());
  const int Fd = RealOpen(Written, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (Fd < 0) {
    const char* Name = ErrorName(errno);
    Refuse("cannot create FAULT_PAUSE=%s: %s", Config.Pause, Name != NULL ? Name : "error");
  }
  char Number[32];
  const int Length = snprintf(Number, sizeof Number, "%ld\n", (long)getpid());
  WriteAll(Fd, Number, (size_t)Length);
  close(Fd);
  /* Recorded before the file appears: a test that acts on seeing it finds
   * the pause in the log already. */
  LogAction("pause", Config.Pause, 0);
  REAL(TRenameCall, "rename", RealRename)
  if (RealRename(Written, Config.Pause) != 0) {
    const char* Name = ErrorName(errno);
    Refuse("cannot create FAULT_PAUSE=%s: %s", Config.Pause, Name != NULL ? Name : "error");
  }
  typedef int (*TAccess)(const char*, int);
  REAL(TAccess, "access", RealAccess)
  const struct timespec Step = {0, 1000000};
  for (long Waited = 0; RealAccess(Config.Pause, F_OK) == 0; ++Waited) {
    if (Waited >= PauseLimit * 1000L) {
      Refuse("FAULT_PAUSE=%s was not removed within %d seconds", Config.Pause, PauseLimit);
    }
    ppoll(NULL, 0, &Step, &Before);
  }
  pthread_sigmask(SIG_SETMASK, &Before, NULL);
}

/* ---- Killing the process in place of a call (FAULT_KILL) ---- */

static int KillRequested;

static void KillSetting(void) {
  KillRequested = (int)NumberSetting("FAULT_KILL", 0, 0, 1);
  if (KillRequested && Config.Error != 0) {
    Refuse("FAULT_KILL and FAULT_ERRNO cannot both act on a call");
  }
}

/* Records the call, then ends the process at once; the call is never made. */
static void KillInstead(const TCall* Call) {
  if (Config.LogFd >= 0) {
    TLine Line;
    Line.Length = 0;
    PutCall(&Line, Call);
    Put(&Line, " (killed)");
    WriteLine(&Line);
  }
  kill(getpid(), SIGKILL);
  _exit(RefusedExit); /* not reached: SIGKILL cannot be caught */
}

/* Decides what becomes of the call: true when it is to fail, with errno set
 * (and recorded); otherwise it is made, and recorded by Finish when Record
 * is set. Creates or removes a file first when asked. */
/* Whether the calling thread is the process's first: its thread number is
 * the process's. */
static int OnMainThread(void) {
  return (pid_t)syscall(SYS_gettid) == getpid();
}

static int Begin(TCall* Call) {
  const int Saved = errno;
  Load();
  const unsigned Bit = 1U << Call->Call;
  if ((Config.Calls & Bit) == 0 && (Config.Traced & Bit) == 0) {
    errno = Saved;
    return 0;
  }
  ResolveNames(Call);
  if ((Config.Calls & Bit) != 0 && NamesContain(Call, Config.Path) && FlagsMatch(Call) &&
      (!Config.MainThread || OnMainThread())) {
    const long long Index = atomic_fetch_add(&Seen, 1);
    if (Index >= Config.Skip && Index - Config.Skip < Config.Count) {
      Call->Record = 1;
      if (Config.Create != NULL && (Config.CreateCalls == 0 || (Config.CreateCalls & Bit) != 0)) {
        CreateLateFile();
      }
      if (Config.Remove != NULL) {
        RemoveFile();
      }
      if (Config.Pause != NULL) {
        Pause();
      }
      if (KillRequested) {
        KillInstead(Call);
      }
      if (Config.Error != 0) {
        LogCall(Call, -1, Config.Errors[Call->Call], 1);
        errno = Config.Errors[Call->Call];
        return 1;
      }
    }
  }
  if ((Config.Traced & Bit) != 0 && NamesContain(Call, Config.TracePath)) {
    Call->Record = 1;
  }
  errno = Saved;
  return 0;
}

static long long Finish(const TCall* Call, long long Result) {
  if (Call->Record) {
    const int Saved = errno;
    LogCall(Call, Result, Saved, 0);
    errno = Saved;
  }
  return Result;
}

/* ---- The calls ---- */

static mode_t ModeArgument(int Flags, va_list Args) {
  return (Flags & O_CREAT) != 0 || (Flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(Args, unsigned)
                                                                    : 0;
}

static void StartOpen(TCall* Call, int Which, int Dir, const char* Path, int Flags) {
  StartCall(Call, Which);
  AddPath(Call, Dir, Path);
  AddExtra(Call, exOpenFlags, (unsigned)Flags);
}

#define FAULT_OPEN(Name)                                                                           \
  int Name(const char* Path, int Flags, ...) {                                                     \
    va_list Args;                                                                                  \
    va_start(Args, Flags);                                                                         \
    const mode_t Mode = ModeArgument(Flags, Args);                                                 \
    va_end(Args);                                                                                  \
    TCall Call;                                                                                    \
    StartOpen(&Call, caOpen, AT_FDCWD, Path, Flags);                                               \
    if (Begin(&Call)) {                                                                            \
      return -1;                                                                                   \
    }                                                                                              \
    REAL(TOpen, #Name, Real)                                                                       \
    return (int)Finish(&Call, Real(Path, Flags, Mode));                                            \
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
    TCall Call;                                                                                    \
    StartOpen(&Call, caOpenAt, Dir, Path, Flags);                                                  \
    if (Begin(&Call)) {                                                                            \
      return -1;                                                                                   \
    }                                                                                              \
    REAL(TOpenAt, #Name, Real)                                                                     \
    return (int)Finish(&Call, Real(Dir, Path, Flags, Mode));                                       \
  }

FAULT_OPENAT(openat)
FAULT_OPENAT(openat64)

/* The checked forms that _FORTIFY_SOURCE builds call instead. */
#define FAULT_OPEN_2(Name)                                                                         \
  int Name(const char* Path, int Flags) {                                                          \
    TCall Call;                                                                                    \
    StartOpen(&Call, caOpen, AT_FDCWD, Path, Flags);                                               \
    if (Begin(&Call)) {                                                                            \
      return -1;                                                                                   \
    }                                                                                              \
    typedef int (*TFunction)(const char*, int);                                                    \
    REAL(TFunction, #Name, Real)                                                                   \
    return (int)Finish(&Call, Real(Path, Flags));                                                  \
  }

FAULT_OPEN_2(__open_2)
FAULT_OPEN_2(__open64_2)

#define FAULT_OPENAT_2(Name)                                                                       \
  int Name(int Dir, const char* Path, int Flags) {                                                 \
    TCall Call;                                                                                    \
    StartOpen(&Call, caOpenAt, Dir, Path, Flags);                                                  \
    if (Begin(&Call)) {                                                                            \
      return -1;                                                                                   \
    }                                                                                              \
    typedef int (*TFunction)(int, const char*, int);                                               \
    REAL(TFunction, #Name, Real)                                                                   \
    return (int)Finish(&Call, Real(Dir, Path, Flags));                                             \
  }

FAULT_OPENAT_2(__openat_2)
FAULT_OPENAT_2(__openat64_2)

/* Calls of a fixed signature: the C name, the call it counts as, the result
 * type, the parameter list, the arguments, and the statements that describe
 * it to Begin (adding its files and its flags or size to Call). */
#define FAULT_CALL_OF(Name, Which, Result, Params, Args, Describe)                                 \
  Result Name Params {                                                                             \
    TCall Call;                                                                                    \
    StartCall(&Call, Which);                                                                       \
    Describe;                                                                                      \
    if (Begin(&Call)) {                                                                            \
      return -1;                                                                                   \
    }                                                                                              \
    /* A type and a parameter list cannot be put in parentheses. */                                \
    typedef Result(*TFunction) Params; /* NOLINT(bugprone-macro-parentheses) */                    \
    REAL(TFunction, #Name, Real)                                                                   \
    return (Result)Finish(&Call, Real Args);                                                       \
  }

#define PATH(Path) AddPath(&Call, AT_FDCWD, Path)
#define PATH_AT(Dir, Path) AddPath(&Call, Dir, Path)
#define FD(Fd) AddFd(&Call, Fd)
#define EXTRA(Kind, Value) AddExtra(&Call, Kind, (unsigned long)(Value))

FAULT_CALL_OF(read, caRead, ssize_t, (int Fd, void* Data, size_t Size), (Fd, Data, Size),
              (FD(Fd), EXTRA(exSize, Size)))
FAULT_CALL_OF(__read_chk, caRead, ssize_t, (int Fd, void* Data, size_t Size, size_t Room),
              (Fd, Data, Size, Room), (FD(Fd), EXTRA(exSize, Size)))
FAULT_CALL_OF(write, caWrite, ssize_t, (int Fd, const void* Data, size_t Size), (Fd, Data, Size),
              (FD(Fd), EXTRA(exSize, Size)))
FAULT_CALL_OF(access, caAccess, int, (const char* Path, int Mode), (Path, Mode),
              (PATH(Path), EXTRA(exAccess, Mode)))
FAULT_CALL_OF(lstat, caLstat, int, (const char* Path, struct stat* St), (Path, St), PATH(Path))
FAULT_CALL_OF(lstat64, caLstat, int, (const char* Path, struct stat64* St), (Path, St), PATH(Path))
FAULT_CALL_OF(fstatat, caFstatAt, int, (int Dir, const char* Path, struct stat* St, int Flags),
              (Dir, Path, St, Flags), (PATH_AT(Dir, Path), EXTRA(exAtFlags, (unsigned)Flags)))
FAULT_CALL_OF(fstatat64, caFstatAt, int, (int Dir, const char* Path, struct stat64* St, int Flags),
              (Dir, Path, St, Flags), (PATH_AT(Dir, Path), EXTRA(exAtFlags, (unsigned)Flags)))
FAULT_CALL_OF(rename, caRename, int, (const char* From, const char* To), (From, To),
              (PATH(From), PATH(To)))
FAULT_CALL_OF(renameat, caRenameAt, int, (int FromDir, const char* From, int ToDir, const char* To),
              (FromDir, From, ToDir, To), (PATH_AT(FromDir, From), PATH_AT(ToDir, To)))
FAULT_CALL_OF(renameat2, caRenameAt2, int,
              (int FromDir, const char* From, int ToDir, const char* To, unsigned Flags),
              (FromDir, From, ToDir, To, Flags),
              (PATH_AT(FromDir, From), PATH_AT(ToDir, To), EXTRA(exRenameFlags, Flags)))
FAULT_CALL_OF(link, caLink, int, (const char* From, const char* To), (From, To),
              (PATH(From), PATH(To)))
FAULT_CALL_OF(linkat, caLinkAt, int,
              (int FromDir, const char* From, int ToDir, const char* To, int Flags),
              (FromDir, From, ToDir, To, Flags),
              (PATH_AT(FromDir, From), PATH_AT(ToDir, To), EXTRA(exAtFlags, (unsigned)Flags)))
FAULT_CALL_OF(unlink, caUnlink, int, (const char* Path), (Path), PATH(Path))
FAULT_CALL_OF(unlinkat, caUnlinkAt, int, (int Dir, const char* Path, int Flags), (Dir, Path, Flags),
              (PATH_AT(Dir, Path), EXTRA(exAtFlags, (unsigned)Flags)))
FAULT_CALL_OF(mkdir, caMkdir, int, (const char* Path, mode_t Mode), (Path, Mode),
              (PATH(Path), EXTRA(exMode, Mode)))
FAULT_CALL_OF(mkdirat, caMkdirAt, int, (int Dir, const char* Path, mode_t Mode), (Dir, Path, Mode),
              (PATH_AT(Dir, Path), EXTRA(exMode, Mode)))
FAULT_CALL_OF(rmdir, caRmdir, int, (const char* Path), (Path), PATH(Path))
FAULT_CALL_OF(copy_file_range, caCopyFileRange, ssize_t,
              (int From, loff_t* FromOffset, int To, loff_t* ToOffset, size_t Size, unsigned Flags),
              (From, FromOffset, To, ToOffset, Size, Flags),
              (FD(From), FD(To), EXTRA(exSize, Size)))
FAULT_CALL_OF(fallocate, caFallocate, int, (int Fd, int Mode, off_t Offset, off_t Size),
              (Fd, Mode, Offset, Size), (FD(Fd), EXTRA(exSize, Size)))
FAULT_CALL_OF(fallocate64, caFallocate, int, (int Fd, int Mode, off64_t Offset, off64_t Size),
              (Fd, Mode, Offset, Size), (FD(Fd), EXTRA(exSize, Size)))
FAULT_CALL_OF(fchmod, caFchmod, int, (int Fd, mode_t Mode), (Fd, Mode),
              (FD(Fd), EXTRA(exMode, Mode)))
FAULT_CALL_OF(chmod, caChmod, int, (const char* Path, mode_t Mode), (Path, Mode),
              (PATH(Path), EXTRA(exMode, Mode)))
FAULT_CALL_OF(lsetxattr, caLsetxattr, int,
              (const char* Path, const char* Name, const void* Value, size_t Size, int Flags),
              (Path, Name, Value, Size, Flags),
              (PATH(Path), Call.ExtraKind = exName, Call.ExtraText = Name))
FAULT_CALL_OF(fsetxattr, caFsetxattr, int,
              (int Fd, const char* Name, const void* Value, size_t Size, int Flags),
              (Fd, Name, Value, Size, Flags),
              (FD(Fd), Call.ExtraKind = exName, Call.ExtraText = Name))
FAULT_CALL_OF(fdatasync, caFdatasync, int, (int Fd), (Fd), FD(Fd))
FAULT_CALL_OF(syncfs, caSyncfs, int, (int Fd), (Fd), FD(Fd))
FAULT_CALL_OF(utimensat, caUtimensAt, int,
              (int Dir, const char* Path, const struct timespec Times[2], int Flags),
              (Dir, Path, Times, Flags), (PATH_AT(Dir, Path), EXTRA(exAtFlags, (unsigned)Flags)))
FAULT_CALL_OF(futimens, caFutimens, int, (int Fd, const struct timespec Times[2]), (Fd, Times),
              FD(Fd))
FAULT_CALL_OF(inotify_init1, caInotifyInit1, int, (int Flags), (Flags), (void)0)
FAULT_CALL_OF(inotify_add_watch, caInotifyAddWatch, int,
              (int Notifier, const char* Path, uint32_t Mask), (Notifier, Path, Mask), PATH(Path))

/* The descriptor the call is made on is the one it changes; a clone names
 * its source descriptor as the argument. */
int ioctl(int Fd, unsigned long Request, ...) {
  va_list Args;
  va_start(Args, Request);
  void* Argument = va_arg(Args, void*);
  va_end(Args);
  TCall Call;
  StartCall(&Call, caIoctl);
  AddFd(&Call, Fd);
  if (Request == (unsigned long)FICLONE) {
    AddFd(&Call, (int)(intptr_t)Argument);
  }
  AddExtra(&Call, exIoctl, Request);
  if (Begin(&Call)) {
    return -1;
  }
  typedef int (*TFunction)(int, unsigned long, ...);
  REAL(TFunction, "ioctl", Real)
  return (int)Finish(&Call, Real(Fd, Request, Argument));
}

/* getxattrat has the same number on every architecture; older headers do
 * not name it. */
#define GETXATTRAT_CALL 464L

/* getxattrat(Dir, Path, Flags, Name, Args, Size): the attribute Name of the
 * entry. */
static long GetXattrAtCall(long (*Real)(long, ...), va_list Args) {
  const int Dir = va_arg(Args, int);
  const char* Path = va_arg(Args, const char*);
  const int Flags = va_arg(Args, int);
  const char* Name = va_arg(Args, const char*);
  void* Value = va_arg(Args, void*);
  const size_t Size = va_arg(Args, size_t);
  TCall Call;
  StartCall(&Call, caGetXattrAt);
  AddPath(&Call, Dir, Path);
  Call.ExtraKind = exName;
  Call.ExtraText = Name;
  if (Begin(&Call)) {
    return -1;
  }
  return Finish(&Call, Real(GETXATTRAT_CALL, Dir, Path, Flags, Name, Value, Size));
}

/* Only openat2 and getxattrat count among the calls made through syscall;
 * every other one goes straight on, with the six arguments the kernel may
 * take. */
long syscall(long Number, ...) {
  typedef long (*TFunction)(long, ...);
  REAL(TFunction, "syscall", Real)
  va_list Args;
  va_start(Args, Number);
  if (Number == GETXATTRAT_CALL) {
    const long Result = GetXattrAtCall(Real, Args);
    va_end(Args);
    return Result;
  }
  if (Number != SYS_openat2) {
    long A[6];
    for (int I = 0; I < 6; ++I) {
      A[I] = va_arg(Args, long);
    }
    va_end(Args);
    return Real(Number, A[0], A[1], A[2], A[3], A[4], A[5]);
  }
  const int Dir = va_arg(Args, int);
  const char* Path = va_arg(Args, const char*);
  struct open_how* How = va_arg(Args, struct open_how*);
  const size_t Size = va_arg(Args, size_t);
  va_end(Args);
  TCall Call;
  StartCall(&Call, caOpenAt2);
  AddPath(&Call, Dir, Path);
  AddExtra(&Call, exOpenFlags, How != NULL ? (unsigned long)How->flags : 0);
  if (Begin(&Call)) {
    return -1;
  }
  return Finish(&Call, Real(Number, Dir, Path, How, Size));
}
