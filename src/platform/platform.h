// The operating-system services MORVEL uses. This is the only interface through
// which the program reaches the system; posix/ and win32/ implement it, and
// the contract tests beside this file hold both to what is written here.
//
// Conventions, as on Windows: paths are 8-bit texts with the backslash as
// separator; a call that can fail returns false (or a non-zero code) and leaves
// the reason in LastError(), which stays untouched by calls that succeed.
// Names match without regard to ASCII letter case: a path component that
// exists as written is taken as it is, else an entry whose name differs from
// it only in ASCII letter case stands in for it.
//
// What the platform remembers between calls, and why:
//
// - The trees. Every directory in which a search is opened (FindFirst)
//   belongs to a tree. The first directory listed that lies in no tree yet
//   is the root of a new one and counts as it is, even when its path passes
//   through links; the platform holds on to that directory from then on, so
//   that the root stays the directory that was listed even when another
//   program puts something else in its place. A change (FileCopy, FileMove,
//   FileDelete, SetAttributes, DirCreate, DirRemove) to an entry below a
//   root is made in the directory that holds the entry as it is reached
//   from the root at the moment of the change, one real directory after the
//   other: a link anywhere on that way, whenever it was put there, makes the
//   change fail with ErrorLinkInPath (the system's text for a loop of links)
//   and change nothing. No change ever reaches through a link to outside the
//   trees. A change to an entry in no tree is not checked. A link is itself
//   an entry of its directory: a copy over it replaces the link, never what
//   it points to, and a link to a directory is removed as a directory would
//   be, leaving what it points to. A root that the process removes or
//   renames leaves its tree.
// - What a copy leaves. FileCopy remembers the two files as it left them, so
//   that a SetAttributes on either of their paths that follows at once need
//   not read them again, as long as the path still names that very file.
//   Any other change, and the next copy, forgets it.
// - Whether a listing may remove what an interrupted copy left
//   (SetLeftoverRemoval); not as a process starts.
// - Caches that only save work: what a file system has shown it cannot do
//   (keep stored attributes, clone files, offer unnamed files) and what the
//   system has shown it lacks. They choose how a call does its work, never
//   what it does.
// - What each file system can hold of the attribute bits, learnt once per
//   file system from what it is and from how it answers the reads and
//   writes the calls make anyway; a search reports it (TSearchRec::Kept).
// - The offset from UTC. Every local time (an entry's last-write time, the
//   time of day) is converted with the offset in force at the first
//   conversion, as the Windows calls use the one current offset: two times
//   keep their order across a change to or from summer time.
//
// The case-insensitive lookup: a name that is not there as written is
// looked for in the directory as it is at that moment, so that a change
// refuses an entry of its new name that another program has made in any
// letter case, however soon after the process's own last change there. A
// backend may answer from a remembered listing only where the system's
// change notification proves it current at that moment (every change made
// before the lookup has been applied to it); else it reads the directory
// afresh each time. The answers are the same either way. (A directory's
// modification time cannot prove a remembered listing current: it moves in
// steps of the file system's clock, and a change made within the same step
// leaves it as it was.)
//
// No other state changes the meaning of a call. ResetState returns the
// platform to the state of a process that has just started.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace plat {

// File attribute bits.
inline constexpr std::uint32_t faReadOnly = 0x01;
inline constexpr std::uint32_t faHidden = 0x02;
inline constexpr std::uint32_t faSysFile = 0x04;
inline constexpr std::uint32_t faVolumeID = 0x08;
inline constexpr std::uint32_t faDirectory = 0x10;
inline constexpr std::uint32_t faArchive = 0x20;
// A directory entry that is a link (a symbolic link or a junction to a
// directory). Reported with faDirectory; never descended into.
inline constexpr std::uint32_t faReparsePoint = 0x400;
// Every kind of entry: a search with this mask passes nothing over.
inline constexpr std::uint32_t faAnyFile =
    faReadOnly | faHidden | faSysFile | faVolumeID | faDirectory | faArchive;
// The bits SetAttributes gives an entry.
inline constexpr std::uint32_t faSettable = faReadOnly | faHidden | faSysFile | faArchive;

// Forgets the trees, what the last copy left, the planned copies, every cache, the leave to remove
// leftovers and the offset from UTC: the state of a process that has just
// started. For tests that must not depend on each other.
void ResetState();

// ---- Errors ----------------------------------------------------------------

// The two outcomes of a directory search that are not failures.
extern const int ErrorNoMoreFiles;  // the listing has delivered its last entry
extern const int ErrorFileNotFound; // the pattern matched nothing in a directory that exists

// The codes that these failures of the calls below leave; every other failure
// leaves the system's own code.
extern const int ErrorNotFound;      // the entry named is not there
extern const int ErrorPathNotFound;  // a directory on the way to it is not there
extern const int ErrorNotADirectory; // a component on the way is a file
extern const int ErrorExists;        // an entry of the new name is there (any letter case)
extern const int ErrorAccessDenied;  // a read-only file to replace or delete; no permission
extern const int ErrorIsDirectory;   // a file operation named a directory
extern const int ErrorDirNotEmpty;   // a directory to remove still holds entries
extern const int ErrorLinkInPath;    // a link stands on the way to an entry of a tree
// A file to be replaced or deleted is no longer as the search delivered it
// (FileCopy and FileDelete with a TFileState). The code is the program's own:
// ErrorText gives "The file was changed after the scan." for it. A Win32
// backend takes a code with the customer bit (0x20000000) set, which no
// system call leaves; ErrorText answers it before asking the system.
extern const int ErrorChangedAfterScan;

int LastError();
void SetLastError(int Code);
// The system's message text for an error code, as the system gives it (not
// trimmed); empty when the system has no text for the code.
std::string ErrorText(int Code);

// ---- Process ---------------------------------------------------------------

// Called first thing in main(), before anything else of this interface.
void Startup(int ArgCount, char** Args);
// The raw command line, program name included. Each argument of the process
// is one parameter of it, in order, whatever it holds. An argument that the
// command-line form cannot hold as it is (on POSIX one with a quotation
// mark, which the form has no way to write) stands there without what it
// cannot hold, and UnwrittenArgument names it. The program's own path never
// counts: it is no parameter.
const std::string& RawCommandLine();
// The number (1 for the first parameter) of the first argument that the raw
// command line could not hold as it is, with Arg set to that argument in
// the program's form; 0, and Arg untouched, when it holds every one.
int UnwrittenArgument(std::string& Arg);
// The full path of the running program file; false when it cannot be found.
bool ModulePath(std::string& Path);
// Ends the process at once with the exit code. Output still buffered by
// ConsoleWrite is not written; call ConsoleClose first.
[[noreturn]] void EndProcess(int Code);

// ---- Console ---------------------------------------------------------------

// Buffered standard output. When it is a terminal, a line end written and
// every ConsoleFlush send out what the buffer holds; otherwise it goes out in
// blocks of 128 bytes and at ConsoleClose. Each returns false when the write
// to the system failed (LastError tells why).
bool ConsoleWrite(std::string_view Text);
bool ConsoleFlush();
// Writes out what is left and closes standard output; failures are ignored.
void ConsoleClose();
// Standard error, unbuffered; used only where standard output cannot be.
void ErrorWrite(std::string_view Text);

// ---- Time and language ------------------------------------------------------

struct TLocalTime {
  unsigned Hour = 0;
  unsigned Minute = 0;
  unsigned Second = 0;
  unsigned Milliseconds = 0;
};
TLocalTime LocalTimeOfDay();

// Language identifiers as Windows numbers them (0x0409 English, United States).
std::uint16_t UserLanguage();
std::uint16_t SystemLanguage();

// ---- Paths ------------------------------------------------------------------

// The characters at which a path splits into directory part and name part.
std::string_view PathDelimiters();

// Makes Path absolute against the current directory and resolves "." and ".."
// in the text; "/" counts as a separator too. Existence is not tested.
bool ExpandPath(const std::string& Path, std::string& Full);

// ---- Directory search ---------------------------------------------------------

struct TSearchState;
struct TSearchStateDeleter {
  void operator()(TSearchState* State) const;
};

// What tells one state of a file from another: a file that another program
// has written, truncated, touched or replaced since it was delivered differs
// in at least one field. Compared whole, never shown.
struct TFileState {
  std::uint64_t Size = 0;       // the whole size
  std::int64_t WriteTimeNs = 0; // last write, nanoseconds since 1970 (UTC)
  std::uint64_t Id = 0;         // which file it is (0 where the host cannot tell)
  bool operator==(const TFileState&) const = default;
};

struct TSearchRec {
  std::string Name;       // the entry's own name
  std::uint32_t Attr = 0; // attribute bits
  std::uint32_t Time = 0; // last write, local time, packed DOS date-time
  std::uint32_t Size = 0; // low 32 bits of the size
  // The bits of faSettable that the entry can hold: a bit outside it reads
  // the same whatever SetAttributes gave (a file system without permissions
  // or without a place for the other bits; a link to a file, which is never
  // written through).
  std::uint32_t Kept = faSettable;
  TFileState FileState; // for a file: its state as delivered
  std::unique_ptr<TSearchState, TSearchStateDeleter> State;
};

// Opens a listing of Path (a directory part and a name pattern with the
// wildcards * and ?, matched without regard to ASCII case; "*.*" matches every
// name, and a pattern ending in ".*" also names without a dot) and delivers
// its first entry. A pattern without wildcards finds the one entry of that
// name, in any letter case. Entries with a hidden, system, volume or
// directory bit that AttrMask does not hold are passed over; read-only and
// archive never are. In a directory the entries "." and ".." come first when
// the pattern admits them; the others follow in an order that is the same
// each time an unchanged directory is listed.
//
// Returns 0 when an entry was delivered, else an error code: ErrorNoMoreFiles
// at the end, ErrorFileNotFound when nothing matched in a directory that
// exists, or the code of a real failure (ErrorPathNotFound for a directory
// that is not there). A listing that ends in anything but ErrorNoMoreFiles is
// incomplete: what it did not deliver must never be taken for absent.
//
// What a listing delivers is the directory as it stood when the listing read
// it: its names when it was opened, the attributes, times, sizes and file
// states of its entries no later than the delivery of the first entry past
// "." and "..". A link to a file delivers the state of the file it points to.
// Entries that a path cannot name (a name holding a backslash), entries
// that are neither files nor directories nor links to them, and the
// temporary names under which FileCopy puts a copy in place (on POSIX
// ".~mv<process>-<n>.tmp", both numbers in lower-case hexadecimal) are never
// delivered, not even to a pattern without wildcards. A link to a file is
// delivered as that file; a link to a directory with faDirectory |
// faReparsePoint, and is never to be descended into.
int FindFirst(const std::string& Path, std::uint32_t AttrMask, TSearchRec& Rec);
// Delivers the next entry; returns as FindFirst.
int FindNext(TSearchRec& Rec);
// Ends the listing; harmless after a FindFirst that failed.
void FindClose(TSearchRec& Rec);

// What a backend reads ahead for ListTreeAhead, held until the guard goes:
// its destructor drops what was read ahead and not opened. Listings read
// ahead are read once, before anything in them changes.
class TListingAhead {
public:
  TListingAhead() = default;
  explicit TListingAhead(int Walk) : Ticket(Walk) {} // made by ListTreeAhead
  TListingAhead(TListingAhead&& Other) noexcept;
  TListingAhead& operator=(TListingAhead&& Other) noexcept;
  TListingAhead(const TListingAhead&) = delete;
  TListingAhead& operator=(const TListingAhead&) = delete;
  ~TListingAhead();
  // Whether anything is being read ahead.
  bool Active() const { return Ticket >= 0; }

private:
  int Ticket = -1;
};

// A hint: the listing of SearchPath with AttrMask (a directory part and the
// pattern "*.*" or "*"; a mask holding faDirectory) is about to be opened,
// and after it, depth first in the order delivered, that of every
// subdirectory it and they deliver (links and the directory Skipped, with
// all below it, left out), each with the same pattern and mask. A backend
// may read them ahead of time, on other threads, while the guard returned
// lives; each search still delivers what it would have delivered, a failure
// included, when it is opened.
[[nodiscard]] TListingAhead ListTreeAhead(const std::string& SearchPath, std::uint32_t AttrMask,
                                          std::string_view Skipped);

// A process killed while FileCopy puts a copy in place can leave the copy
// under its temporary name. No listing delivers it (FindFirst), so no run
// takes it for data. While Remove holds, a listing also removes each such
// file it passes over whose process has ended; one that cannot be removed
// stays, unlisted. A run that is to change nothing leaves Remove false, as
// it is when a process starts.
void SetLeftoverRemoval(bool Remove);

// ---- File and directory changes ------------------------------------------------
//
// Each change is refused with ErrorLinkInPath where the tree rule above says
// so, and fails with ErrorNotFound or ErrorPathNotFound for an entry or a
// directory that is not there. Whether an entry of a name is there is read
// from the directory at the moment of the change (see the lookup above).

// Copies contents, permissions, attributes and last-write time of Source to
// Target. The target is replaced as a whole or not at all: an interrupted or
// failed copy leaves the old target or the new one, never a torn file, and no
// temporary name. With FailIfExists the copy fails with ErrorExists when any
// entry of Target's name (in any letter case) is there; without it, a
// read-only target fails with ErrorAccessDenied and a directory with
// ErrorIsDirectory. A source that is a link to a file is copied by contents;
// a target that is a link is replaced.
// With Scanned (the state a search delivered for Target), a target that is
// there is replaced only while it is still in that state, checked right
// before it is replaced; otherwise the copy fails with ErrorChangedAfterScan
// and leaves it as it is. The source is copied as it is at the time.
bool FileCopy(const std::string& Source, const std::string& Target, bool FailIfExists,
              const TFileState* Scanned = nullptr);
// The copies about to be made, in the order they will be made: Source and
// Target as FileCopy will be given them. A hint, never a change: the
// platform may read the sources and fill their copies ahead, out of sight,
// and each FileCopy of a planned pair takes what was made ready for it as
// long as the source is still as it was read, else copies as without the
// hint. A FileCopy of a pair not planned, and planned copies never made,
// change nothing of this; what is made ahead and never taken leaves no
// trace. Next gives the planned copies one after the other (false after the
// last), asked on the program's thread inside PlanCopies and FileCopy only,
// a few ahead of the copy in turn, so that the plan of a pass costs no
// memory of its own. The plan lasts while the guard returned lives, and as
// long as no later PlanCopies replaces it; the guard must go before
// anything Next reads.
struct TCopyHint {
  std::string Source;
  std::string Target;
};
using TNextCopy = std::function<bool(TCopyHint&)>;

// A plan of copies (PlanCopies); its destructor ends the plan, unless a
// later one has replaced it.
class TCopyPlan {
public:
  TCopyPlan() = default;
  explicit TCopyPlan(std::uint64_t Plan) : Id(Plan) {} // made by PlanCopies
  TCopyPlan(TCopyPlan&& Other) noexcept;
  TCopyPlan& operator=(TCopyPlan&& Other) noexcept;
  TCopyPlan(const TCopyPlan&) = delete;
  TCopyPlan& operator=(const TCopyPlan&) = delete;
  ~TCopyPlan();
  // Whether copies are being made ready ahead.
  bool Active() const { return Id != 0; }

private:
  std::uint64_t Id = 0;
};

[[nodiscard]] TCopyPlan PlanCopies(const TNextCopy& Next);
// Renames a file or a directory; fails with ErrorExists when an entry of the
// new name (in any letter case) is there, so it never replaces one.
bool FileMove(const std::string& From, const std::string& To);
// Deletes a file; a read-only one fails with ErrorAccessDenied, a directory
// with ErrorIsDirectory. With Scanned (the state a search delivered for it),
// a file no longer in that state right before it goes fails with
// ErrorChangedAfterScan and stays.
bool FileDelete(const std::string& Path, const TFileState* Scanned = nullptr);
// Gives the entry the attribute bits read-only, hidden, system and archive
// of Attr; a later search delivers exactly those bits among the ones the
// entry can hold (TSearchRec::Kept), and a bit it cannot hold never makes
// the call fail. A link is left as it is (the call succeeds).
bool SetAttributes(const std::string& Path, std::uint32_t Attr);
// Creates one directory; fails with ErrorExists when an entry of its name is
// there.
bool DirCreate(const std::string& Path);
// Removes an empty directory (ErrorDirNotEmpty otherwise), or a link to a
// directory, which goes as a directory would and leaves what it points to.
bool DirRemove(const std::string& Path);
// Whether the directory Path holds nothing at all but "." and "..": every
// entry counts, those that no listing delivers too (a name holding a
// backslash, a FIFO, a socket, a device, a dangling link, a copy's temporary
// name). A link to a directory holds nothing of its own: what it points to
// is never looked into, and the link is empty. False when it holds anything
// (LastError() is then ErrorDirNotEmpty), and when Path names no directory or
// link to one or cannot be read (LastError() tells why).
bool DirIsEmpty(const std::string& Path);

// ---- Version information ---------------------------------------------------------

// The size of the buffer ReadVersionInfo needs for File's version block; 0 with
// LastError() == 0 when the file has none, 0 with an error code on failure.
std::uint32_t VersionInfoSize(const std::string& File);
bool ReadVersionInfo(const std::string& File, std::uint32_t Size, void* Data);
// Looks up a value in a block read by ReadVersionInfo: "\" for the fixed
// part, "\VarFileInfo\Translation" for the translation table (Length in
// bytes), "\StringFileInfo\<lang><codepage>\<key>" for a string (an 8-bit text
// ending in a zero byte; Length in characters, the zero included).
bool QueryVersionValue(void* Block, const std::string& SubBlock, void*& Value,
                       std::uint32_t& Length);

} // namespace plat
