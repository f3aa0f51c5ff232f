// DOS file names and text files on a case-sensitive Linux file system.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/unique_fd.h"

// The path as it exists on disk: the exact name first, else each component
// matched without regard to letter case. Backslashes count as separators and
// a leading drive letter ("C:") is dropped. A path that does not exist comes
// back with its existing directories resolved and its last part as given.
std::string ResolveDosPath(const std::string& dosPath);

// True when the resolved path names a regular file that can be opened for reading.
bool DosFileReadable(const std::string& dosPath);
// Why it is not: 0 when it is readable, else an errno (EISDIR for a directory,
// ENOENT for an empty path).
int DosFileReadError(const std::string& dosPath);

// Seconds since the file was last written, at the local time `now`;
// nothing when the file cannot be looked at.
std::optional<int64_t> DosFileAgeSeconds(const std::string& dosPath, const ClockReading& now);

// The file's bytes, or nothing when it cannot be read.
std::optional<std::string> ReadDosFile(const std::string& dosPath);

// A file read from its start a piece at a time, so that a file of any
// size costs no more memory than one piece. Closed when it goes.
class DosFileReader {
 public:
  // Opens the file; IsOpen() tells whether that worked (errno says why not).
  explicit DosFileReader(const std::string& dosPath);
  bool IsOpen() const { return fd_.IsOpen(); }
  // The next `size` bytes into `piece`, fewer only at the end of the file
  // (empty there). False on a read error, with errno set.
  bool ReadPiece(std::string& piece, size_t size);

 private:
  UniqueFd fd_;
};

// Splits text into lines at CR LF, LF or a lone CR; a Ctrl-Z ends the text;
// a last line without a line end still counts; no empty line after a final
// line end.
std::vector<std::string> SplitTextLines(const std::string& text);

// Reads a text file's lines (see SplitTextLines); nothing when unreadable.
std::optional<std::vector<std::string>> ReadDosTextLines(const std::string& dosPath);

// Replaces the file with `bytes` through a temporary file in the same
// directory and a rename, so a crash never leaves it half written. A file
// that exists in another letter case is the one replaced. When the directory
// refuses the temporary file, or the disk has no room for it, an existing
// file is rewritten in place. False
// on failure (the old file is then unchanged, unless an in-place rewrite
// failed part way).
bool WriteDosFileAtomically(const std::string& dosPath, const std::string& bytes);

// A replacement of a file made ready beside it but not yet put in place:
// the temporary holds the new bytes, synced, and stays under a write lock
// (fcntl) while `fd` is open, so another process can tell that its writer
// still lives. When the directory takes no new file, nothing is written
// until it is put in place: then the file is rewritten where it is.
struct StagedFile {
  std::string target;  // the file it replaces, as it exists on disk (absolute)
  std::string temp;    // ".NAME.XXXXXX" in the same directory; empty when in place
  std::string digest;  // ContentDigest of the new bytes
  std::string bytes;   // in place: what is written when it is put in place
  int fd = -1;
};

// Names a file's bytes, so that a later look can tell them from any others
// (not a secret: anyone may compute it).
std::string ContentDigest(std::string_view bytes);

// Writes `bytes` to a new locked temporary beside the DOS path and syncs it;
// when the directory refuses a temporary, or the disk has no room for it,
// and the file exists, it is to be rewritten in place instead (`temp` stays
// empty and nothing is written yet). False with errno set (nothing is left
// behind then).
bool StageDosFile(const std::string& dosPath, const std::string& bytes, StagedFile& staged);
// Puts it in place: renames the temporary over its target, or rewrites the
// target in place; the lock stays until released. False with errno set (a
// temporary is still there then; an in-place rewrite may have failed part way).
bool CommitStagedFile(const StagedFile& staged);
// Removes a temporary that was not put in place, and lets it go.
void DiscardStagedFile(StagedFile& staged);
// Lets the lock go (closes the descriptor).
void ReleaseStagedFile(StagedFile& staged);
// True when a live process still holds the temporary's lock.
bool StagedFileHeld(const std::string& temp);
// The temporaries left beside the DOS path by writes that never finished
// (".NAME.XXXXXX") that no live process holds.
std::vector<std::string> AbandonedTemporaries(const std::string& dosPath);

// Creates the file holding `bytes`, synced, in one step (a temporary beside
// it linked into place), so it never exists empty or half written: 0, EEXIST
// when it exists already (nothing is written then), or another errno
// (nothing is left behind).
int CreateFileHolding(const std::string& path, const std::string& bytes);

// `path` as an absolute path: as it is when absolute, else taken from the
// directory `base` (itself made absolute, links resolved). Empty when `base`
// cannot be found or `path` holds a "." or ".." part.
std::string AbsolutePathFrom(const std::string& path, const std::string& base);

// True when `temp` has the name the door gives a temporary of `target`:
// ".NAME.XXXXXX" (six letters or digits) in the same directory.
bool TemporaryNameOf(const std::string& target, const std::string& temp);

// What a file named in a record of the door's own is, looked at without
// following a link or waiting on a device.
enum class OwnFileLook {
  absent,     // no such file
  ownHeld,    // a regular file of this user's, locked by a live process
  own,        // a regular file of this user's, not locked
  notOwn,     // a link, not a regular file, another user's, or more than one name
  unreadable, // there, but it cannot be looked at (errno in `error`)
};
struct OwnFile {
  OwnFileLook look = OwnFileLook::absent;
  int error = 0;
  std::string digest;  // ContentDigest of its bytes, when own or ownHeld
};
// "Own" is the user `owner`, or this process's user when it is negative.
OwnFile LookAtOwnFile(const std::string& path, long owner = -1);
// The user id of the file's owner, or -1 when it cannot be looked at.
long FileOwner(const std::string& path);

// Lines joined with CR LF after each.
std::string JoinCrLfLines(const std::vector<std::string>& lines);
