// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/keptreason.h"

namespace {

// In the order of the enum.
const char *const kKeys[kKeptReasonCount] = {
    "back",       "not-in-trash", "changed-in-trash", "place-taken", "folder-gone",
    "unreadable", "not-flushed",  "restore-failed",   "no-restore",  "stopped",
};

} // namespace

const char *keptReasonKey(KeptReason reason)
{
    return kKeys[int(reason)];
}
