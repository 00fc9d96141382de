// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef INSTALLEDFILES_H
#define INSTALLEDFILES_H

#include <QString>

/// The file `name` of those installed with the program (the usage page,
/// Qt's texts in translations/): beside the program, as the Windows builds
/// and the build folder keep them, else in the installed data folder; an
/// empty string when neither has it.
QString installedFile(const QString &name);

#endif
