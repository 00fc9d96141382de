// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/stayreason.h"

#include "platform/enumtable.h"

#include <iterator>

namespace {

struct ReasonWords
{
    StayReason reason;
    const char *key;
    const char *text;
};

constexpr ReasonWords kReasons[] = {
    {StayReason::None, "moved", "it moved"},
    {StayReason::NotAnEntry, "not-an-entry", "the name is no name of an entry"},
    {StayReason::FolderNotOpen, "folder-not-open", "its folder could not be opened"},
    {StayReason::Gone, "gone", "it was gone from its folder"},
    {StayReason::Unreadable, "unreadable", "what it is could not be read"},
    {StayReason::ChangedSinceListed, "changed-since-listed", "another item has taken its name since it was judged"},
    {StayReason::MountPoint, "mount-point", "another file system is mounted there or inside it"},
    {StayReason::NoUsableTrash, "no-usable-trash", "its file system has no usable trash"},
    {StayReason::NotUnderTrashTop, "not-under-trash-top", "its folder is not under the top of its trash's mount"},
    {StayReason::NoFreeTrashName, "no-free-trash-name", "no free name in the trash"},
    {StayReason::InfoFileNotWritten, "info-file-not-written", "its info file could not be written"},
    {StayReason::NotFlushed, "not-flushed", "the info files could not be flushed"},
    {StayReason::RenameFailed, "rename-failed", "the rename into the trash failed"},
    {StayReason::NotPermitted, "not-permitted", "the user may not move it"},
    {StayReason::PathTooLongForBin, "path-too-long-for-bin", "its path is too long for the recycle bin"},
    {StayReason::BinRefused, "bin-refused", "the recycle bin did not take it"},
    {StayReason::InUse, "in-use", "another program holds it, or something inside it, open without leave to move it"},
    {StayReason::NotLocal, "not-local", "it, or something inside it, is only in the cloud"},
    {StayReason::BinWouldDelete, "bin-would-delete", "the recycle bin would have deleted it outright"},
    {StayReason::TrashTakesNothing, "trash-takes-nothing",
     "its trash would delete it outright, or cannot tell what it may keep"},
    {StayReason::LargerThanTrash, "larger-than-trash", "it is larger than its trash may ever keep"},
    {StayReason::TrashHalted, "trash-halted", "its trash could take no more of the run"},
    {StayReason::Stopped, "stopped", "the run was stopped before its turn"},
};
static_assert(std::size(kReasons) == kStayReasonCount, "a row for each reason");
static_assert(rowsFollowEnum(kReasons, &ReasonWords::reason), "each reason's row at its own place");

} // namespace

const char *stayReasonKey(StayReason reason)
{
    return kReasons[int(reason)].key;
}

const char *stayReasonText(StayReason reason)
{
    return kReasons[int(reason)].text;
}
