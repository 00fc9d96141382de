// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef STAYREASON_H
#define STAYREASON_H

/// Why an item that a run judged old enough stayed where it was.
enum class StayReason {
    None,               ///< it did not stay: it moved
    NotAnEntry,         ///< the name is none that an entry of a folder can have
    FolderNotOpen,      ///< the folder it lies in could not be opened
    Gone,               ///< it was no longer in its folder when its turn came
    Unreadable,         ///< what it is could not be read
    ChangedSinceListed, ///< another item has taken its name since the listing
    MountPoint,         ///< another file system is mounted there, or somewhere inside it
    NoUsableTrash,      ///< its file system has no trash that may take it
    NotUnderTrashTop,   ///< its folder does not lie under the top folder of its trash's mount
    NoFreeTrashName,    ///< every name it could take in the trash is in use
    InfoFileNotWritten, ///< its info file could not be written in full
    NotFlushed,         ///< the info files of its batch could not be made durable
    RenameFailed,       ///< the rename into the trash failed
    NotPermitted,       ///< the user may not move it: no right to, a folder read-only, or it is fixed in place
    PathTooLongForBin,  ///< the shell's recycle bin cannot take a path that long
    BinRefused,         ///< the shell's recycle bin did not take it
    InUse,              ///< another program holds it, or something inside it, open without leave to move it
    NotLocal,           ///< it, or something inside it, is only in the cloud: looking at it would download it
    BinWouldDelete,     ///< the shell's recycle bin would have deleted it outright rather than keep it
    TrashTakesNothing,  ///< its trash would delete it outright, or cannot tell what it may keep
    LargerThanTrash,    ///< it alone is larger than its trash may ever keep
    TrashHalted,        ///< its trash could take no more of the run, which stopped there
    Stopped,            ///< the run was stopped before its turn
    Count,              ///< no reason: how many there are, whatever comes last
};

constexpr int kStayReasonCount = int(StayReason::Count);

/// A short key of its own for each reason ("changed-since-listed"), for the
/// log and for programs that read what a run reports.
const char *stayReasonKey(StayReason reason);

/// The reason in words, for the log.
const char *stayReasonText(StayReason reason);

#endif
