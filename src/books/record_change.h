// What a read-change-write of one record of the bank's files came to, the
// same for "user.dat" and "safe.dat", so that one routine can hand either
// change over and report it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>

enum class ChangeOutcome {
  written,    // the change is in the file
  unchanged,  // nothing was asked to be written: the record as it stands
  undone,     // written, then put back because `committed` failed (or
              // never written because `beforeWrite` refused)
  torn,       // the file ends in part of a record: nothing was written
  full,       // no record number is left for a new caller ("user.dat")
  failed,     // the file could not be opened, locked, read or written
};

// The call did what was asked: the file holds `record`.
inline bool Succeeded(ChangeOutcome outcome) {
  return outcome == ChangeOutcome::written || outcome == ChangeOutcome::unchanged;
}

template <typename Record>
struct RecordChange {
  ChangeOutcome outcome = ChangeOutcome::failed;
  int error = 0;             // errno when failed or undone
  int16_t recordNumber = 0;  // counted from 1; "safe.dat" holds record 1 alone
  Record record;             // as written, or as read when nothing was written
  bool created = false;      // the record written was not in the file before
  off_t fileLength = 0;      // torn: the file's length in bytes
};

// Runs once a change is written, still under its lock (the journal line of
// the change): 0 lets the change stand, an errno puts the old bytes back.
template <typename Record>
using Committed = std::function<int(int16_t recordNumber, const Record& written)>;

// Runs once the change is known, still under its lock, before anything is
// written (the first steps of a hand-over): 0 goes on, an errno writes nothing.
template <typename Record>
using BeforeWrite = std::function<int(const Record& before, const Record& after)>;

// The rest of a change once it is asked for, under the record's lock, with
// `result.record` as changed: `beforeWrite` may refuse it, `write` puts it
// in the file (0, or the errno), and when `committed` refuses it `putBack`
// leaves the file as it was. It ends written, failed, or undone with the
// record as before.
template <typename Record>
void WriteChange(RecordChange<Record>& result, const Record& before, const std::function<int(const Record&)>& write,
                 const std::function<void()>& putBack, const Committed<Record>& committed,
                 const BeforeWrite<Record>& beforeWrite) {
  if (int refused = beforeWrite ? beforeWrite(before, result.record) : 0) {
    result.outcome = ChangeOutcome::undone;
    result.error = refused;
    result.record = before;
  } else if (int failed = write(result.record)) {
    result.outcome = ChangeOutcome::failed;
    result.error = failed;
  } else if (int undone = committed ? committed(result.recordNumber, result.record) : 0) {
    putBack();
    result.outcome = ChangeOutcome::undone;
    result.error = undone;
    result.record = before;
  } else {
    result.outcome = ChangeOutcome::written;
  }
}
