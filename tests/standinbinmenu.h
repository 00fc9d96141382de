// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef STANDINBINMENU_H
#define STANDINBINMENU_H

// A stand-in for the context menu of the recycle bin's items, which Wine's
// bin has but whose commands name no verb. It answers as Microsoft
// documents a shell's menu does: QueryContextMenu fills a menu with its
// commands from the first id given on and returns how many ids it took;
// GetCommandString gives a command's canonical verb; InvokeCommand takes a
// command by its offset or by its verb, fails where it knows neither, and
// with CMIC_MASK_NOASYNC is done when it returns. Its restore puts each
// item back where it was deleted from, as the shell's does: it moves the
// item of Wine's bin (the host's trash) back to the folder and name the
// bin's folder shows for it, never over anything, and removes its info
// file. Everything it was asked is written down for the test.

#include "platform/binmenu_win.h"

#include "testhome.h"
#include "testsupport.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <functional>
#include <thread>

#include <windows.h>
#include <shlwapi.h>
#include <shobjidl.h>

namespace StandIn {

/// How the stand-in's menu answers.
enum class Menu {
    NamesRestore,         ///< its commands name themselves (GCS_VERBW): "undelete", "delete", "properties"
    NamesInAnsiOnly,      ///< the same through GCS_VERBA only, as a handler may
    RestoresInBackground, ///< names them; restores after its call returned, holding the caller's thread reference
    NamesOthersOnly,      ///< names "delete" and "properties": no restore
    NamesNone,            ///< names no verb, and takes "undelete" as the verb given
    NamesNoneKnowsNone,   ///< names no verb, and fails the verb it is given, as one that does not know it
    FailsToRestore,       ///< names "undelete", and fails it, restoring nothing
    RestoresFirstOnly,    ///< names "undelete", restores the first item handed only, and reports success
};

/// What the menus a test's maker made were asked, and what they did.
struct Record
{
    int menusMade = 0;
    QVector<DWORD> masks;             ///< each InvokeCommand's fMask
    QStringList verbs;                ///< each InvokeCommand's verb: "#<offset>" or the text
    QStringList restored;             ///< the places items went back to
    std::atomic<int> inBackground{0}; ///< restores still going on after their call returned
};

/// An item of Wine's bin as the stand-in restores it: the host's trash
/// file, and the place the bin's folder shows for it.
struct Restorable
{
    QString trashFile;
    QString infoFile;
    QString place;
};

inline QString strretText(STRRET *text, PCUITEMID_CHILD child)
{
    wchar_t *value = nullptr;
    if (FAILED(StrRetToStrW(text, child, &value)) || !value)
        return QString();
    const QString result = QString::fromWCharArray(value);
    CoTaskMemFree(value);
    return result;
}

/// Where the bin's folder `bin` shows that its item `child` was deleted
/// from and its name, and which item of the host's trash it is.
inline Restorable restorableOf(IShellFolder2 *bin, PCUITEMID_CHILD child)
{
    Restorable item;
    STRRET text;
    QString name, folder;
    if (SUCCEEDED(bin->GetDisplayNameOf(child, SHGDN_INFOLDER, &text)))
        name = strretText(&text, child);
    for (UINT column = 0; column < 16; ++column) {
        SHCOLUMNID id;
        SHELLDETAILS details;
        if (FAILED(bin->MapColumnToSCID(column, &id)))
            break;
        if (id.pid == 2 && SUCCEEDED(bin->GetDetailsOf(child, column, &details))) {
            folder = strretText(&details.str, child);
            break;
        }
    }
    if (name.isEmpty() || folder.isEmpty())
        return item;
    item.place = folder + (folder.endsWith(QLatin1Char('\\')) ? QString() : QStringLiteral("\\")) + name;
    const QString recorded = TestHome::recordedPath(item.place);
    for (const TestHome::TrashEntry &entry : TestHome::entryList()) {
        if (entry.originalPath == recorded) {
            item.trashFile = TestHome::trashedFile(entry);
            item.infoFile = TestHome::trashDir() + QLatin1String("/info/") + entry.name + QLatin1String(".trashinfo");
            break;
        }
    }
    return item;
}

/// Puts `item` back in its place, never over anything there.
inline bool putBack(const Restorable &item, Record *record)
{
    if (item.trashFile.isEmpty()
        || !MoveFileExW(TestSupport::wide(item.trashFile).c_str(), TestSupport::wide(item.place).c_str(), 0))
        return false;
    QFile::remove(item.infoFile);
    record->restored << item.place;
    return true;
}

class BinMenu final : public IContextMenu
{
public:
    BinMenu(Menu kind, Record *record, IShellFolder2 *bin, UINT count, PCUITEMID_CHILD *ids)
        : m_kind(kind), m_record(record)
    {
        for (UINT i = 0; i < count; ++i)
            m_items.append(restorableOf(bin, ids[i]));
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **object) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IContextMenu)) {
            *object = static_cast<IContextMenu *>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE QueryContextMenu(HMENU menu, UINT index, UINT first, UINT last, UINT) override
    {
        const wchar_t *const texts[] = {L"还原(&E)", L"删除(&D)", L"属性(&R)"};
        if (first + 2 > last)
            return MAKE_HRESULT(SEVERITY_SUCCESS, FACILITY_NULL, 0);
        for (UINT i = 0; i < 3; ++i)
            InsertMenuW(menu, index + i, MF_BYPOSITION | MF_STRING, first + i, texts[i]);
        return MAKE_HRESULT(SEVERITY_SUCCESS, FACILITY_NULL, 3);
    }

    HRESULT STDMETHODCALLTYPE GetCommandString(UINT_PTR offset, UINT type, UINT *, CHAR *name, UINT size) override
    {
        static const char *const verbs[] = {"undelete", "delete", "properties"};
        if (offset > 2 || m_kind == Menu::NamesNone || m_kind == Menu::NamesNoneKnowsNone)
            return E_NOTIMPL;
        if (m_kind == Menu::NamesOthersOnly && offset == 0)
            return E_NOTIMPL;
        if (type == GCS_VERBW && m_kind != Menu::NamesInAnsiOnly) {
            const QString verb = QString::fromLatin1(verbs[offset]);
            if (UINT(verb.size()) >= size)
                return E_INVALIDARG;
            auto *out = reinterpret_cast<wchar_t *>(name);
            out[verb.toWCharArray(out)] = L'\0';
            return S_OK;
        }
        if (type == GCS_VERBA && m_kind == Menu::NamesInAnsiOnly) {
            if (qstrlen(verbs[offset]) >= size)
                return E_INVALIDARG;
            qstrcpy(name, verbs[offset]);
            return S_OK;
        }
        return E_NOTIMPL;
    }

    HRESULT STDMETHODCALLTYPE InvokeCommand(CMINVOKECOMMANDINFO *info) override
    {
        const auto *extended = info->cbSize >= sizeof(CMINVOKECOMMANDINFOEX)
                                   ? reinterpret_cast<const CMINVOKECOMMANDINFOEX *>(info)
                                   : nullptr;
        m_record->masks << info->fMask;
        bool restore = false;
        if (IS_INTRESOURCE(info->lpVerb)) {
            const UINT offset = LOWORD(reinterpret_cast<quintptr>(info->lpVerb));
            m_record->verbs << QStringLiteral("#%1").arg(offset);
            restore = offset == 0 && m_kind != Menu::NamesOthersOnly;
        } else {
            const QString verb = extended && (info->fMask & CMIC_MASK_UNICODE) && extended->lpVerbW
                                     ? QString::fromWCharArray(extended->lpVerbW)
                                     : QString::fromLatin1(info->lpVerb);
            m_record->verbs << verb;
            restore = verb == QLatin1String("undelete") && m_kind != Menu::NamesNoneKnowsNone
                      && m_kind != Menu::NamesOthersOnly;
        }
        if (!restore || m_kind == Menu::FailsToRestore)
            return E_FAIL;
        if (m_kind == Menu::RestoresInBackground) {
            // As a handler that goes on after its call returns: it holds the
            // caller's thread reference until it is done.
            IUnknown *hold = nullptr;
            SHGetThreadRef(&hold);
            ++m_record->inBackground;
            const QVector<Restorable> items = m_items;
            Record *record = m_record;
            std::thread([items, record, hold] {
                Sleep(400);
                for (const Restorable &item : items)
                    putBack(item, record);
                --record->inBackground;
                if (hold)
                    hold->Release();
            }).detach();
            return S_OK;
        }
        for (const Restorable &item : qAsConst(m_items)) {
            putBack(item, m_record);
            if (m_kind == Menu::RestoresFirstOnly)
                break;
        }
        return S_OK;
    }

private:
    const Menu m_kind;
    Record *const m_record;
    QVector<Restorable> m_items;
    ULONG m_references = 1;
};

/// Has the put-backs make the bin's menus as `kind` says for as long as it
/// lives, recording into `record`.
class Installed
{
public:
    Installed(Menu kind, Record *record)
    {
        Windows::setBinMenuMakerForTesting(
            [kind, record](IShellFolder2 *bin, UINT count, PCUITEMID_CHILD *ids, IContextMenu **menu) {
                ++record->menusMade;
                *menu = new BinMenu(kind, record, bin, count, ids);
                return S_OK;
            });
    }
    ~Installed() { Windows::setBinMenuMakerForTesting({}); }
    Installed(const Installed &) = delete;
    Installed &operator=(const Installed &) = delete;
};

} // namespace StandIn

#endif
