// SPDX-License-Identifier: GPL-3.0-or-later
#include "form/kindboxes.h"

#include "cleaning/categories.h"
#include "form/ui_mainwin.h"

#include <cstring>
#include <iterator>

namespace {

struct KindBox
{
    const char *key; ///< the kind's key in `kCategories`
    QCheckBox *Ui_MainWin::*box;
};

// By key rather than by place in the table, so that neither side's order
// binds the other's.
const KindBox kKindBoxes[] = {
    {"piccache", &Ui_MainWin::checkBox},
    {"file", &Ui_MainWin::checkBox_2},
    {"pic", &Ui_MainWin::checkBox_3},
    {"video", &Ui_MainWin::checkBox_4},
};
static_assert(std::size(kKindBoxes) == std::size(kCategories), "every kind has one check box on the form");

} // namespace

QCheckBox *kindBox(const Ui_MainWin &form, const Category &kind)
{
    for (const KindBox &entry : kKindBoxes) {
        if (std::strcmp(entry.key, kind.key) == 0)
            return form.*entry.box;
    }
    return nullptr;
}
