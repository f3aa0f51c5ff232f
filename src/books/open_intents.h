// The index of open intents: which hand-over lines (books/hand_over.h) of
// the journal have no closing line yet, so a start need not read the
// journal from its beginning to find them. A small file beside the journal
// (".bank.log.open" for "bank.log"), written only under the journal's
// exclusive lock, right after each line the lock appended: the journal's
// identity and the length and line count it covers, a fingerprint of the
// bytes just before that length, the open (and undone, while their
// temporaries may be left) intents with their line and offset, and a
// checksum. It is a cache of the journal, never more: whatever it cannot
// vouch for is read from the journal again.
//   - intact, the same file, and the journal as long as it covers: its
//     intents are all there are.
//   - the journal grew past it (a kill between a line and its update, an
//     older door): the lines after what it covers are read.
//   - missing, damaged, cut short, or the journal is shorter or another
//     file than it covers (a rotation): the journal is read whole, once,
//     and the reason given; after a rotation the intents it held are kept,
//     as they were open in the journal renamed away.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct IndexedIntent {
  size_t line = 0;    // in the journal it was found in
  off_t offset = 0;   // where its line starts; -1 in a journal renamed away (every line now is later)
  std::string text;   // the journal line, without its line end
  bool undone = false;
};

struct OpenIntentsFound {
  int error = 0;              // errno of a failure, on the journal or the index
  std::string path;
  std::vector<IndexedIntent> intents;
  std::string fullScanWhy;    // why the journal was read whole; "" when the index served
};

// ".NAME.open" beside the journal at `journalPath` (a path as the journal's).
std::string OpenIntentsPath(const std::string& journalPath);

// The open intents of the journal, from the index where it can vouch for
// them, else from the journal (the index is then written anew). The
// journal's lock is held only while the index is read and written and
// while the last megabyte of lines is read.
OpenIntentsFound FindOpenIntents(const std::string& journalPath);

// After AppendJournal wrote a line after `lengthBefore` bytes of the
// journal open as `journalFd`, under its exclusive lock: the index takes the
// line in, when it was in step with the journal before; else it is left for
// the next start to bring up to date.
void IndexAppendedLine(const std::string& journalPath, int journalFd, off_t lengthBefore);

// Drops the undone intents at `lines` whose temporaries are all gone, under
// the journal's lock, when the index is in step.
void ForgetUndoneIntents(const std::string& journalPath, const std::vector<size_t>& lines);
