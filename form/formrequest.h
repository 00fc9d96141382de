// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef FORMREQUEST_H
#define FORMREQUEST_H

#include "cleaning/run.h"

#include <QString>

#include <optional>

class Ui_MainWin;

/// What the form asks for as it stands: the request of a run, or what is
/// missing or wrong for one, in the words of the box that says so.
struct FormRequest
{
    std::optional<RunRequest> request;
    QString problemTitle; ///< empty when there is a request
    QString problem;
};

/// Reads the form as a press of its button does: the month field is checked
/// first, then the path field, and all four boxes are read before anything
/// is swept.
FormRequest readFormRequest(const Ui_MainWin &form);

#endif
