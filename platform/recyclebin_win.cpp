// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/recyclebin_win.h"

#include <QElapsedTimer>

#include <objbase.h>
#include <shellapi.h>

Q_LOGGING_CATEGORY(lcTrash, "dusquill.trash", QtInfoMsg)

namespace Windows {

ShellApartment::ShellApartment()
    : m_joined(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)))
{}

ShellApartment::~ShellApartment()
{
    if (m_joined)
        CoUninitialize();
}

std::optional<BinContents> binContents(const std::wstring &root)
{
    SHQUERYRBINFO info = {};
    info.cbSize = sizeof info;
    if (FAILED(SHQueryRecycleBinW(root.c_str(), &info))) {
        qCDebug(lcTrash, "the recycle bin of %ls cannot be reached", root.c_str());
        return std::nullopt;
    }
    return BinContents{info.i64Size, info.i64NumItems};
}

RecycleCall recycle(const QVector<std::wstring> &paths, HWND owner)
{
    // A list of names, each ending in a NUL, and a NUL after the last.
    std::wstring from;
    for (const std::wstring &path : paths) {
        from += path;
        from.push_back(L'\0');
    }
    from.push_back(L'\0');
    SHFILEOPSTRUCTW operation = {};
    operation.hwnd = owner;
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT | FOF_WANTNUKEWARNING;
    QElapsedTimer timer;
    timer.start();
    RecycleCall call;
    call.result = SHFileOperationW(&operation);
    call.milliseconds = timer.elapsed();
    call.aborted = operation.fAnyOperationsAborted;
    return call;
}

} // namespace Windows
