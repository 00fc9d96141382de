// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef KEPTREASON_H
#define KEPTREASON_H

/// Why an item that a run moved into the trash is still there after a
/// put-back, or no longer there to put back.
enum class KeptReason {
    None,           ///< it did not stay: it is back in its place
    NotInTrash,     ///< it is no longer in the trash: restored, deleted, or the trash emptied
    ChangedInTrash, ///< its entry is no longer as the run left it: another item, or another info file
    PlaceTaken,     ///< something else has its name in its place
    FolderGone,     ///< the folder it came from is no longer where it was
    Unreadable,     ///< its entry or its folder could not be read
    NotFlushed,     ///< the trash's file system could not make the move back durable first
    RestoreFailed,  ///< the move back failed
    NoRestore,      ///< the system's trash offers no way to put it back from this program
    Stopped,        ///< the put-back was stopped before its turn
    Count,          ///< no reason: how many there are, whatever comes last
};

constexpr int kKeptReasonCount = int(KeptReason::Count);

/// A short key of its own for each reason ("place-taken"), for the log and
/// the tests.
const char *keptReasonKey(KeptReason reason);

#endif
