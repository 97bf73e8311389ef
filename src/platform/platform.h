// The operating-system services MORVEL uses: the only way the program
// reaches the system. Both backends (posix/, win32/) implement every call,
// each in the file its section names, and the contract tests beside this
// file hold them to what is written here. What a backend must do beyond
// this, and what each provides to the common code, is in backend.h.
//
// Each call: a one-line brief, then what it returns and fails with, then
// the detail. These rules hold for every call and are not said again:
//
// - Errors. A call that can fail returns false (or a non-zero code) and
//   leaves the reason in LastError(); one that succeeds leaves LastError()
//   as it was. The codes named under "Errors" are those of the failures
//   named there; every other failure leaves the system's own code.
// - Paths. Texts of 8-bit characters with the backslash as separator: on
//   Windows UTF-8, whatever the system's code page (a character of more
//   than one byte never holds an ASCII byte), with no limit of length but
//   the system's 32767 characters and 255 for a name; on POSIX the bytes of
//   the host's names.
// - Names. A path component that exists as written is taken as it is; else
//   an entry whose name differs from it only in ASCII letter case stands in
//   for it, looked for in the directory as it is at that moment: a change
//   refuses an entry of its new name that another program has just made in
//   any letter case. A file system that folds letter case further (NTFS
//   takes É for é) finds entries of other names for a name: none of them
//   stands in for it, and a copy or a rename that would land on one fails
//   with ErrorExists and leaves it as it is.
// - Threads. The program calls from its one thread. A backend may work on
//   other threads (ListTreeAhead, PlanCopies); nothing of that is seen but
//   what the calls return, and the new files a plan of copies puts in place
//   ahead of their turn (PlanCopies).
// - The trees. Every directory in which a search is opened (FindFirst)
//   belongs to a tree: the first one listed that lies in no tree yet is the
//   root of a new one, as it is, even when its path passes through links,
//   and stays the directory that was listed even when another program puts
//   something else in its place. A change (FileCopy, FileMove, FileDelete,
//   SetAttributes, DirCreate, DirRemove) to an entry below a root is made in
//   the directory that holds the entry as it is reached from the root at the
//   moment of the change, one real directory after the other: a link
//   anywhere on that way, whenever it was put there, makes the change fail
//   with ErrorLinkInPath and change nothing. So does a directory on that way
//   that lies on a mount none of the tree's directories lay on when they
//   were listed in full (every name) before the first change in the tree: a
//   file system mounted there since, or another directory mounted there a
//   second time. No change reaches through a link or such a mount to outside
//   the trees; a change to an entry in no tree is not checked. A
//   link is itself an entry of its directory: a copy over it replaces the
//   link, never what it points to, and a link to a directory is removed as a
//   directory would be. A root that the process removes or renames leaves
//   its tree. On Windows a link is any reparse point (a symbolic link, a
//   junction, a volume mounted in a folder); each root is held open from its
//   first listing so that no other program can rename, remove or replace it
//   while it is a root, and each change is made relative to the directories
//   opened from it, but for the contents of a copy, which the system copies
//   by path only: they are written at the path the system gives for the
//   directory opened (a path through no link), and the copy is put in place
//   only when it is found in that directory; where that path leads
//   elsewhere at that moment, what was written there is removed again and
//   the copy fails with ErrorLinkInPath.
// - What is remembered. Besides the trees: what the last copy left (FileCopy
//   remembers the two files as it left them, for a SetAttributes on either
//   that follows at once; any other change forgets it), the leave to remove
//   leftovers (SetLeftoverRemoval), what each file system can hold of the
//   attribute bits (TSearchRec::Kept), the offset from UTC (every local time
//   is converted with the offset in force at the first conversion, as the
//   Windows calls use the one current offset, so two times keep their order
//   across a change to or from summer time), and caches that only choose how
//   a call does its work, never what it does. Nothing else changes the
//   meaning of a call. ResetState forgets it all.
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
// A directory on which another file system is mounted (on POSIX a mount
// point; Windows shows a volume mounted in a folder as a link instead).
// Reported with faDirectory, listed and descended into as any directory:
// what lies below it is that file system's, and the directory cannot be
// removed while it is mounted.
inline constexpr std::uint32_t faMountRoot = 0x10000000;
// Every kind of entry: a search with this mask passes nothing over.
inline constexpr std::uint32_t faAnyFile =
    faReadOnly | faHidden | faSysFile | faVolumeID | faDirectory | faArchive;
// The bits SetAttributes gives an entry.
inline constexpr std::uint32_t faSettable = faReadOnly | faHidden | faSysFile | faArchive;

// ---- State (state.cpp) ------------------------------------------------------

// Returns the platform to the state of a process that has just started.
// Its helper threads stop; the trees, what the last copy left, the planned
// copies, the leave to remove leftovers, the offset from UTC and every cache
// are forgotten. For tests that must not depend on each other.
void ResetState();

// ---- Errors (errors.cpp) -------------------------------------------------------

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
// (FileCopy and FileDelete with a TFileState). The code is the program's own,
// which no system call leaves.
extern const int ErrorChangedAfterScan;

// The reason the last call that failed on this thread left.
int LastError();
// Sets the reason LastError() gives.
void SetLastError(int Code);
// The message text for an error code.
// Returns the system's text as the system gives it (not trimmed), "The file
// was changed after the scan." for ErrorChangedAfterScan, and empty when
// there is no text for the code.
std::string ErrorText(int Code);

// ---- Process (process.cpp) ----------------------------------------------------

// Takes the process's arguments: called first thing in main(), before
// anything else of this interface.
void Startup(int ArgCount, char** Args);
// The raw command line, program name included (on Windows the system's own
// line, in UTF-8).
// Each argument of the process is one parameter of it, in order, whatever it
// holds. An argument that the command-line form cannot hold as it is (on
// POSIX one with a quotation mark, which the form has no way to write)
// stands there without what it cannot hold, and UnwrittenArgument names it.
// The program's own path never counts: it is no parameter.
const std::string& RawCommandLine();
// The first argument that the raw command line could not hold as it is.
// Returns its number (1 for the first parameter), with Arg set to it in the
// program's form; 0, and Arg untouched, when the line holds every one.
int UnwrittenArgument(std::string& Arg);
// The full path of the running program file.
// Returns false when it cannot be found.
bool ModulePath(std::string& Path);
// Ends the process with the exit code.
// The backend's helper threads stop first (each ends the work in its hands),
// then the exit handlers of the run-time run. Output still buffered by
// ConsoleWrite is not written: call ConsoleClose first.
[[noreturn]] void EndProcess(int Code);

// ---- Console (console.cpp) -----------------------------------------------------

// Writes Text to standard output, through a buffer.
// Returns false when the write to the system failed. On a terminal, a line
// end written sends out what the buffer holds; otherwise it goes out in
// blocks of 128 bytes and at ConsoleClose. Text holds names as the program
// holds them and its own frame as bytes of code page 437: a terminal that
// can show them (a Windows console, a POSIX terminal that reads UTF-8)
// shows the frame as code page 437 does and every name as it is; output
// redirected gets on POSIX the bytes as written, on Windows the names in
// the system's ANSI code page (with its substitute for a character it
// cannot hold) and every other byte as written.
//
// A terminal gets every control byte of Text (below 0x20, and 0x7F) but the
// line end CR LF shown as "/x" and two upper-case hexadecimal digits, and on
// POSIX those of the second set too (U+0080 to U+009F), so that a name that
// holds them never acts on the terminal; any other output gets the bytes as
// written. When the process is told to end from outside while the output is
// not a terminal (on POSIX SIGINT, SIGTERM or SIGHUP, on Windows a console's
// Ctrl-C, Ctrl-Break or close), what the buffer holds is written out first,
// and the process then ends as that end ends it.
bool ConsoleWrite(std::string_view Text);
// Sends out what the buffer of standard output holds.
// Returns false when the write to the system failed.
bool ConsoleFlush();
// Writes out what is left and closes standard output; failures are ignored.
void ConsoleClose();
// Writes Text to standard error, unbuffered: only where standard output
// cannot be used.
void ErrorWrite(std::string_view Text);

// ---- Time and language (clock.cpp) ---------------------------------------------

struct TLocalTime {
  unsigned Hour = 0;
  unsigned Minute = 0;
  unsigned Second = 0;
  unsigned Milliseconds = 0;
};
// The time of day now, in local time (with the run's one offset from UTC).
TLocalTime LocalTimeOfDay();

// The user's and the system's language, as Windows numbers languages (0x0409
// English, United States).
std::uint16_t UserLanguage();
std::uint16_t SystemLanguage();

// ---- Paths (paths.cpp) ---------------------------------------------------------

// The characters at which a path splits into directory part and name part.
std::string_view PathDelimiters();

// Makes Path absolute against the current directory.
// Returns false when the current directory cannot be had. "." and ".." are
// resolved in the text, "/" counts as a separator too, and whether the path
// exists is not looked at.
bool ExpandPath(const std::string& Path, std::string& Full);

// ---- Directory search (search.cpp; the delivery is common: listing.cpp) ----------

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
  // For a file: its state as delivered. For a directory (not a link to
  // one): its Id alone, which tells which directory it is (DirIdentity).
  TFileState FileState;
  std::unique_ptr<TSearchState, TSearchStateDeleter> State;
};

// Opens the listing of the entries of a directory that a pattern names, and
// delivers the first.
// Returns 0 when an entry was delivered into Rec; ErrorNoMoreFiles at the
// end; ErrorFileNotFound when nothing matched in a directory that exists;
// else the code of a real failure (ErrorPathNotFound: the directory is not
// there). A listing that ends in anything but ErrorNoMoreFiles is incomplete:
// what it did not deliver must never be taken for absent.
//
// Path is a directory part and a pattern with the wildcards * and ?, matched
// without regard to ASCII case; "*.*" matches every name, and a pattern
// ending in ".*" also names without a dot. A pattern without wildcards finds
// the one entry of that name, in any letter case. Entries with a hidden,
// system, volume or directory bit that AttrMask does not hold are passed
// over; read-only and archive never are.
//
// The order: "." and ".." first where the pattern admits them; the others
// in an order that is the same each time an unchanged directory is listed.
//
// What is delivered is the directory as it stood when the listing read it:
// its names when it was opened; the attributes, times, sizes and file states
// of its entries no later than the delivery of the first entry past "." and
// "..". A link to a file is delivered as that file (its state too); a link to
// a directory with faDirectory | faReparsePoint, never to be descended into.
//
// A name that the program's paths cannot hold at all (on Windows one with
// half of a surrogate pair, which UTF-8 cannot hold) ends the listing there,
// with the system's code for a text that has no translation.
//
// Never delivered, not even to a pattern without wildcards: an entry that a
// path cannot name (a name holding a backslash), one that is neither a file
// nor a directory nor a link to one, a volume's label (which a driver may
// show as a file of the volume's root), and the program's own temporary
// files: a copy on its way into place (FileCopy) and the note of a rename
// made on a file system that can rename only over an entry (FileMove), each
// under a name that carries a check only the platform writes (tempname.h);
// with them, while such a note tells of a rename not yet made, the empty
// file that holds its new name. An entry that is only named like a
// temporary file (".~mv1a2b-3c4d.tmp", or the form with a wrong check) is
// delivered like any other.
int FindFirst(const std::string& Path, std::uint32_t AttrMask, TSearchRec& Rec);
// Delivers the next entry of the listing Rec holds.
// Returns as FindFirst.
int FindNext(TSearchRec& Rec);
// Ends the listing Rec holds; harmless after a FindFirst that failed.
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

// Tells that a walk through a tree is about to list it: a hint.
// Returns the guard of what is read ahead (Active() false when nothing is).
// The listing of SearchPath with AttrMask (a directory part and the pattern
// "*.*" or "*"; a mask holding faDirectory) is about to be opened, and after
// it, depth first in the order delivered, that of every subdirectory it and
// they deliver (links and the directory Skipped, with all below it, left
// out), each with the same pattern and mask. The platform may read them
// ahead, on other threads, while the guard lives; each search still
// delivers what it would have delivered, a failure included, when it is
// opened.
[[nodiscard]] TListingAhead ListTreeAhead(const std::string& SearchPath, std::uint32_t AttrMask,
                                          std::string_view Skipped);

// Lets listings settle what interrupted copies and renames left (or not,
// with false). A process ended while FileCopy puts a copy in place, or while
// FileMove renames over the empty file that holds the new name, can leave
// the copy or the rename's note and that empty file. No listing delivers
// them, so no run takes them for data; while Remove holds, a listing also
// settles each such temporary file it passes over whose maker can be shown
// to have ended: nobody holds it (its maker holds it open, or on POSIX
// locked, while it lives), and, on POSIX, the file system is one that no
// other machine can have mounted, or the file was made on this machine. A
// copy goes; a note goes with the empty file of a rename not made, or once
// the renamed file has its own last-write time back. One whose maker cannot
// be shown to have ended (another machine's on a network share) stays,
// unlisted. A run that is to change nothing leaves Remove false, as it is
// when a process starts.
void SetLeftoverRemoval(bool Remove);

// ---- Copies (copy.cpp) ---------------------------------------------------------
//
// A copy, like each change below, fails with ErrorLinkInPath where the rule
// of the trees says so, and with ErrorNotFound or ErrorPathNotFound for an
// entry or a directory that is not there; whether an entry of a name is
// there is read from the directory at the moment of the change.

// Copies contents, permissions, attributes and last-write time of Source to
// Target, replacing the target as a whole or not at all.
// Returns false with ErrorExists (FailIfExists: an entry of Target's name,
// in any letter case, is there; or the entry there is one of another name),
// ErrorAccessDenied (a read-only target),
// ErrorIsDirectory (the target is a directory) or ErrorChangedAfterScan
// (with Scanned: the target is no longer in that state).
//
// An interrupted or failed copy leaves the old target or the new one, never
// a torn file, and no temporary name. A source that is a link to a file is
// copied by its contents; a target that is a link is replaced. With Scanned
// (the state a search delivered for Target), a target that is there is
// replaced only while it is still in that state, checked right before it is
// replaced. The source is copied as it is at the time, reached as a change
// reaches its entry (the rule of the trees holds for it too), and only while
// it is a file: one that has become anything else is neither read nor waited
// on. However long a copy takes to make, its place is looked at once more
// right before the copy takes the target's name: a copy whose directory is
// no longer the one the target's path reaches fails, and so does one that
// would stand beside an entry of its name in another letter case, made
// meanwhile (ErrorExists).
bool FileCopy(const std::string& Source, const std::string& Target, bool FailIfExists,
              const TFileState* Scanned = nullptr);

// Tells the copies about to be made, in the order they will be made: a hint,
// never a change.
// Returns the guard of the plan (Active() false when nothing is made ahead).
// Next gives the planned copies one after the other (false after the last):
// Source and Target as FileCopy will be given them, and Replaces when the
// copy is to replace a file that the search found at Target (FileCopy
// without FailIfExists). It is asked on the
// program's thread, inside PlanCopies and FileCopy only, a few ahead of the
// copy in turn, so that the plan of a pass costs no memory of its own. The
// platform may read the sources and fill their copies ahead, out of sight
// (unnamed, or under the temporary names that no listing delivers), and
// may put a new file (one where nothing is at its name) in place ahead of
// its turn, a few at most, withdrawing every such file whose turn has not
// come when the process ends before it (at an error or a signal); each
// FileCopy of a planned pair takes what was made ready for it as long as the
// source is still as it was read, else copies as without the hint, and a
// copy that replaces a file is checked against the state the search found
// in its turn, as always. A FileCopy of a pair not planned, and planned
// copies never made, change nothing of this; what is made ahead and never
// taken leaves no trace once the plan ends (a process ended on the way may
// leave such copies under their temporary names, as an interrupted FileCopy
// may: SetLeftoverRemoval). The
// plan lasts while its guard lives and no later PlanCopies replaces it; the
// guard must go before anything Next reads.
struct TCopyHint {
  std::string Source;
  std::string Target;
  bool Replaces = false;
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

// ---- Changes (fileops.cpp) -----------------------------------------------------
//
// Each fails as a copy does where the rule of the trees says so and for an
// entry or a directory that is not there.

// Renames a file or a directory, never over another entry.
// Returns false with ErrorExists when an entry of the new name (in any
// letter case) is there.
bool FileMove(const std::string& From, const std::string& To);
// Deletes a file.
// Returns false with ErrorAccessDenied (a read-only file), ErrorIsDirectory
// (a directory) or ErrorChangedAfterScan (with Scanned, the state a search
// delivered for it: the file is no longer in that state right before it
// goes; it stays).
bool FileDelete(const std::string& Path, const TFileState* Scanned = nullptr);
// Gives the entry the attribute bits read-only, hidden, system and archive
// of Attr.
// Returns false only for a failure of the system: a bit the entry cannot
// hold never makes the call fail, and a link is left as it is (the call
// succeeds). A later search delivers exactly those bits among the ones the
// entry can hold (TSearchRec::Kept).
bool SetAttributes(const std::string& Path, std::uint32_t Attr);
// Creates one directory.
// Returns false with ErrorExists when an entry of its name is there.
bool DirCreate(const std::string& Path);
// Removes an empty directory, or a link to a directory, which goes as a
// directory would and leaves what it points to.
// Returns false with ErrorDirNotEmpty when the directory holds anything.
bool DirRemove(const std::string& Path);

// ---- Directory contents (dirempty.cpp) ----------------------------------------

// Whether the directory Path holds nothing at all but "." and "..".
// Returns true when it holds nothing; false with ErrorDirNotEmpty when it
// holds anything, and false with the reason when Path names no directory or
// link to one or cannot be read. Every entry counts, those that no listing
// delivers too (a name holding a backslash, a FIFO, a socket, a device, a
// dangling link, the program's temporary files). A link to a directory holds
// nothing of its own: what it points to is never looked into.
bool DirIsEmpty(const std::string& Path);

// ---- Directory identity (diridentity.cpp) --------------------------------------

// Which directory Path names, told by what it is rather than by how its path
// is written.
// Returns true with Id, the same Id that a listing delivers for the
// directory's own entry (TSearchRec::FileState), for every path that reaches
// it: through links, through another mount of it, in another letter case.
// Another directory has another Id. Returns false when Path names no
// directory (ErrorNotADirectory: a file) or cannot be looked at. Id is 0
// where the host cannot tell directories apart.
bool DirIdentity(const std::string& Path, std::uint64_t& Id);

// ---- Version information (version.cpp) -----------------------------------------

// The size of the buffer ReadVersionInfo needs for File's version block.
// Returns 0 with LastError() == 0 when the file has none, 0 with an error
// code on failure.
std::uint32_t VersionInfoSize(const std::string& File);
// Reads File's version block into Data, of Size bytes (VersionInfoSize).
bool ReadVersionInfo(const std::string& File, std::uint32_t Size, void* Data);
// Looks up a value in a block read by ReadVersionInfo.
// Returns false when the block holds no such value. SubBlock is "\\" for the
// fixed part, "\\VarFileInfo\\Translation" for the translation table (Length
// in bytes), "\\StringFileInfo\\<lang><codepage>\\<key>" for a string (an 8-bit
// text ending in a zero byte; Length in characters, the zero included).
bool QueryVersionValue(void* Block, const std::string& SubBlock, void*& Value,
                       std::uint32_t& Length);

} // namespace plat
