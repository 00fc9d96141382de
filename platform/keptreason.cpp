// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/keptreason.h"

#include "platform/enumtable.h"

#include <iterator>

namespace {

struct ReasonKey
{
    KeptReason reason;
    const char *key;
};

constexpr ReasonKey kKeys[] = {
    {KeptReason::None, "back"},
    {KeptReason::NotInTrash, "not-in-trash"},
    {KeptReason::ChangedInTrash, "changed-in-trash"},
    {KeptReason::PlaceTaken, "place-taken"},
    {KeptReason::FolderGone, "folder-gone"},
    {KeptReason::Unreadable, "unreadable"},
    {KeptReason::NotFlushed, "not-flushed"},
    {KeptReason::RestoreFailed, "restore-failed"},
    {KeptReason::NoRestore, "no-restore"},
    {KeptReason::Stopped, "stopped"},
};
static_assert(std::size(kKeys) == kKeptReasonCount, "a row for each reason");
static_assert(rowsFollowEnum(kKeys, &ReasonKey::reason), "each reason's row at its own place");

} // namespace

const char *keptReasonKey(KeptReason reason)
{
    return kKeys[int(reason)].key;
}
