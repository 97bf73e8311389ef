// The operating-system services MORVEL uses. This is the only interface through
// which the program reaches the system; posix/ and win32/ implement it.
//
// Conventions, as on Windows: paths are 8-bit texts with the backslash as
// separator; a call that can fail returns false (or a non-zero code) and leaves
// the reason in LastError(), which stays untouched by calls that succeed.
#pragma once

#include <cstddef>
#include <cstdint>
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

// ---- Errors ----------------------------------------------------------------

// The two outcomes of a directory search that are not failures.
extern const int ErrorNoMoreFiles;  // the listing has delivered its last entry
extern const int ErrorFileNotFound; // the pattern matched nothing in a directory that exists

int LastError();
void SetLastError(int Code);
// The system's message text for an error code, as the system gives it (not
// trimmed); empty when the system has no text for the code.
std::string ErrorText(int Code);

// ---- Process ---------------------------------------------------------------

// Called first thing in main(), before anything else of this interface.
void Startup(int ArgCount, char** Args);
// The raw command line, program name included.
const std::string& RawCommandLine();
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

struct TSearchRec {
  std::string Name;       // the entry's own name
  std::uint32_t Attr = 0; // attribute bits
  std::uint32_t Time = 0; // last write, local time, packed DOS date-time
  std::uint32_t Size = 0; // low 32 bits of the size
  std::unique_ptr<TSearchState, TSearchStateDeleter> State;
};

// Opens a listing of Path (a directory part and a name pattern with the
// wildcards * and ?) and delivers its first entry. Entries with a hidden,
// system, volume or directory bit that AttrMask does not hold are passed over.
// Returns 0 when an entry was delivered, else an error code: ErrorNoMoreFiles,
// ErrorFileNotFound, or the system's code of a real failure. In a directory the
// entries "." and ".." are delivered too.
int FindFirst(const std::string& Path, std::uint32_t AttrMask, TSearchRec& Rec);
// Delivers the next entry; returns as FindFirst.
int FindNext(TSearchRec& Rec);
// Ends the listing; harmless after a FindFirst that failed.
void FindClose(TSearchRec& Rec);

// ---- File and directory changes ------------------------------------------------

// Copies contents, permissions, attributes and last-write time of Source to
// Target. The target is replaced as a whole or not at all. With FailIfExists
// the copy fails when any entry of Target's name already exists.
bool FileCopy(const std::string& Source, const std::string& Target, bool FailIfExists);
// Renames an entry; fails when an entry of the new name exists.
bool FileMove(const std::string& From, const std::string& To);
bool FileDelete(const std::string& Path);
bool SetAttributes(const std::string& Path, std::uint32_t Attr);
bool DirCreate(const std::string& Path);
bool DirRemove(const std::string& Path);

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
