// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/binkeeping.h"

int trashEmptiedAfterDays()
{
    // freedesktop.org's trash layout has no such setting, and a desktop's own
    // (GNOME's "automatically delete trash content") is not read.
    return 0;
}
