// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/longpath_win.h"

#include <QDir>
#include <QFileInfo>

namespace Windows {

namespace {

const wchar_t kLongPrefix[] = L"\\\\?\\";
const size_t kLongPrefixLength = 4;
const wchar_t kLongUncPrefix[] = L"\\\\?\\UNC\\";
const size_t kLongUncPrefixLength = 8;

} // namespace

std::wstring toWide(const QString &text)
{
    return std::wstring(reinterpret_cast<const wchar_t *>(text.utf16()), size_t(text.size()));
}

QString fromWide(const wchar_t *text)
{
    return QString::fromWCharArray(text);
}

std::wstring longPath(const QString &path)
{
    QString native = QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (native.startsWith(QLatin1String("\\\\?\\")))
        return toWide(native);
    if (native.startsWith(QLatin1String("\\\\")))
        return toWide(QLatin1String("\\\\?\\UNC\\") + native.mid(2));
    return toWide(QLatin1String("\\\\?\\") + native);
}

std::wstring shellPathOf(const std::wstring &longPath)
{
    if (longPath.compare(0, kLongUncPrefixLength, kLongUncPrefix) == 0)
        return L"\\\\" + longPath.substr(kLongUncPrefixLength);
    if (longPath.compare(0, kLongPrefixLength, kLongPrefix) == 0)
        return longPath.substr(kLongPrefixLength);
    return longPath;
}

bool isEntryName(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1Char('/'));
}

std::wstring childPath(const std::wstring &folder, const QString &name)
{
    return folder + L"\\" + toWide(name);
}

} // namespace Windows
