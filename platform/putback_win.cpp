// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/putback.h"

#include "platform/binmatch.h"
#include "platform/binmenu_win.h"
#include "platform/com_win.h"
#include "platform/longpath_win.h"
#include "platform/winehost_win.h"

#include <QElapsedTimer>
#include <QHash>
#include <QLoggingCategory>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <limits>
#include <string>

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <shlobj.h>
#include <shlwapi.h>

// The shell's recycle bin, taken back from through the shell alone: its
// folder (CSIDL_BITBUCKET) lists its items with the folder each was deleted
// from, and each item's context menu carries the shell's own restore, the
// command whose canonical verb is "undelete". The bin's records are never
// read or written here; the shell keeps them.
//
// A run's entry is found among the bin's items by what the run recorded
// (binmatch.h): the bin item the shell said it became, else its folder and
// its name with its extension, its size and its own times, the moment of
// its call only breaking a tie. The bin's times are read as the property
// system gives them, in UTC, never through the local zone; its names in
// every reading the folder gives, as the one shown may lack its extension.
//
// The restore is asked to finish before its call returns
// (CMIC_MASK_NOASYNC), and a handler that goes on all the same holds the
// calling thread's reference, which is waited for; only then is each
// place looked at. An item whose place is taken stays: the shell would ask
// whether to replace what is there. What came back is judged by the file
// system: the item is at its place, and is the one the run moved.
//
// Wine's bin lists its items, their folders and their names, but names no
// verb of its context menu, so no command can be told for the restore
// there: under Wine nothing is offered to put back and the window sends the
// user to the bin.

Q_DECLARE_LOGGING_CATEGORY(lcTrash)

using namespace Windows;

namespace {

// The recycle bin's own properties: where an item was deleted from, and
// when (System.Recycle.DeletedFrom, System.Recycle.DateDeleted).
const GUID kDisplacedProperties = {0x9B174B33, 0x40FF, 0x11D2, {0xA2, 0x7E, 0x00, 0xC0, 0x4F, 0xC3, 0x08, 0x71}};
const SHCOLUMNID kDeletedFrom = {kDisplacedProperties, 2};
const SHCOLUMNID kDateDeleted = {kDisplacedProperties, 3};
// An item's own: its size, its times (System.Size, System.DateModified,
// System.DateCreated) and its file name with its extension
// (System.FileName). System.ItemNameDisplay, the name shown, may lack it.
const GUID kStorageProperties = {0xB725F130, 0x47EF, 0x101A, {0xA5, 0xF1, 0x02, 0x60, 0x8C, 0x9E, 0xEB, 0xAC}};
const SHCOLUMNID kSize = {kStorageProperties, 12};
const SHCOLUMNID kDateModified = {kStorageProperties, 14};
const SHCOLUMNID kDateCreated = {kStorageProperties, 15};
const SHCOLUMNID kFileName = {{0x41CF5AE0, 0xF75A, 0x4806, {0xBD, 0x87, 0x59, 0xC7, 0xD9, 0x24, 0x8E, 0xB9}}, 100};

// The items of one call of the shell, paced as a run paces its calls.
const int kFirstCallSize = 16;
const int kMostPerCall = 256;
const qint64 kCallMilliseconds = 250;

// The command ids the bin's menu is given.
const UINT kFirstCommand = 1;
const UINT kLastCommand = 0x7FFF;

/// Joins a single-threaded COM apartment for as long as it lives, as the
/// shell's folders want on the calling thread.
class Apartment
{
public:
    Apartment() : m_joined(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
    ~Apartment()
    {
        if (m_joined)
            CoUninitialize();
    }
    Apartment(const Apartment &) = delete;
    Apartment &operator=(const Apartment &) = delete;

private:
    const bool m_joined;
};

/// An item list of the shell, freed with it.
struct ChildId
{
    PITEMID_CHILD pidl = nullptr;
    explicit ChildId(PITEMID_CHILD p = nullptr) : pidl(p) {}
    ~ChildId() { CoTaskMemFree(pidl); }
    ChildId(ChildId &&other) noexcept : pidl(other.pidl) { other.pidl = nullptr; }
    ChildId &operator=(ChildId &&other) noexcept
    {
        std::swap(pidl, other.pidl);
        return *this;
    }
    ChildId(const ChildId &) = delete;
    ChildId &operator=(const ChildId &) = delete;
};

quint64 ticks(const FILETIME &time)
{
    return (quint64(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// The listing's own header cannot be had beside the shell's, which declare
// a Folder of their own: its two calls that a put-back needs stand here.

/// The item at `path` as a listing shows it; false when nothing is there.
bool currentData(const std::wstring &path, WIN32_FIND_DATAW *data)
{
    HANDLE find = FindFirstFileExW(path.c_str(), FindExInfoBasic, data, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    FindClose(find);
    return true;
}

EntryIdentity identityOf(const WIN32_FIND_DATAW &data)
{
    return {ticks(data.ftCreationTime), ticks(data.ftLastWriteTime)};
}

/// The recycle bin's folder, bound for its items' details, and its own
/// item list in `binId`.
bool bindRecycleBin(Com<IShellFolder2> *bin, PIDLIST_ABSOLUTE *binId)
{
    Com<IShellFolder> desktop;
    if (FAILED(SHGetDesktopFolder(desktop.out()))
        || FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_BITBUCKET, binId)))
        return false;
    return SUCCEEDED(desktop->BindToObject(*binId, nullptr, IID_IShellFolder2, bin->outVoid())) && *bin;
}

/// The recycle bin's folder bound, with its own item list, freed with it.
struct BoundBin
{
    Com<IShellFolder2> folder;
    PIDLIST_ABSOLUTE id = nullptr;
    bool bound = false;

    BoundBin() : bound(bindRecycleBin(&folder, &id)) {}
    ~BoundBin() { CoTaskMemFree(id); }
    BoundBin(const BoundBin &) = delete;
    BoundBin &operator=(const BoundBin &) = delete;
};

/// A text the shell gives back in a STRRET, freed.
QString stringOf(STRRET *text, PCUITEMID_CHILD child)
{
    wchar_t *value = nullptr;
    if (FAILED(StrRetToStrW(text, child, &value)) || !value)
        return QString();
    const QString result = fromWide(value);
    CoTaskMemFree(value);
    return result;
}

/// A property of a bin item as the shell's own value, cleared with it;
/// empty where the shell gives none (Wine gives none at all).
class Detail
{
public:
    Detail(IShellFolder2 *bin, PCUITEMID_CHILD child, const SHCOLUMNID &column)
    {
        VariantInit(&m_value);
        if (FAILED(bin->GetDetailsEx(child, &column, &m_value)))
            VariantClear(&m_value);
    }
    ~Detail() { VariantClear(&m_value); }
    Detail(const Detail &) = delete;
    Detail &operator=(const Detail &) = delete;

    QString text() const { return m_value.vt == VT_BSTR && m_value.bstrVal ? fromWide(m_value.bstrVal) : QString(); }

    /// A time, in FILETIME ticks as it is given: the property system gives
    /// its times in UTC; 0 where there is none.
    quint64 time() const
    {
        quint64 result = 0;
        return m_value.vt == VT_DATE && ticksOfOleDate(m_value.date, &result) ? result : 0;
    }

    /// A count of bytes; -1 where there is none.
    qint64 bytes() const
    {
        switch (m_value.vt) {
        case VT_UI8:
            return m_value.ullVal <= quint64(std::numeric_limits<qint64>::max()) ? qint64(m_value.ullVal) : -1;
        case VT_I8:
            return m_value.llVal >= 0 ? qint64(m_value.llVal) : -1;
        case VT_UI4:
            return qint64(m_value.ulVal);
        case VT_I4:
            return m_value.lVal >= 0 ? qint64(m_value.lVal) : -1;
        default:
            return -1;
        }
    }

private:
    VARIANT m_value;
};

/// The bin's column that shows `id`, for a folder that gives its values as
/// text only; -1 where none does.
int columnOf(IShellFolder2 *bin, const SHCOLUMNID &id)
{
    for (UINT column = 0; column < 32; ++column) {
        SHCOLUMNID shown;
        if (FAILED(bin->MapColumnToSCID(column, &shown)))
            break;
        if (shown.fmtid == id.fmtid && shown.pid == id.pid)
            return int(column);
    }
    return -1;
}

QString columnText(IShellFolder2 *bin, PCUITEMID_CHILD child, int column)
{
    SHELLDETAILS details;
    if (column < 0 || FAILED(bin->GetDetailsOf(child, UINT(column), &details)))
        return QString();
    return stringOf(&details.str, child);
}

QString displayName(IShellFolder2 *bin, PCUITEMID_CHILD child, SHGDNF form)
{
    STRRET text;
    return SUCCEEDED(bin->GetDisplayNameOf(child, form, &text)) ? stringOf(&text, child) : QString();
}

/// A bin item's parsing name, read as the sink reads the item it was told
/// of (SIGDN_DESKTOPABSOLUTEPARSING).
QString parsingNameOf(PCIDLIST_ABSOLUTE binId, PCUITEMID_CHILD child)
{
    PIDLIST_ABSOLUTE item = ILCombine(binId, child);
    wchar_t *name = nullptr;
    QString result;
    if (item && SUCCEEDED(SHGetNameFromIDList(item, SIGDN_DESKTOPABSOLUTEPARSING, &name)) && name)
        result = fromWide(name);
    CoTaskMemFree(name);
    ILFree(item);
    return result;
}

/// The bin's items, each with what its folder shows of it: where it was
/// deleted from, and for those deleted from one of `folders` (as
/// binFolderKey gives them), its names, size and times.
struct BinItems
{
    std::vector<ChildId> ids;
    QVector<BinListing> listings;
};

BinItems listBin(const BoundBin &bin, const QSet<QString> &folders)
{
    BinItems items;
    Com<IEnumIDList> listing;
    IShellFolder2 *folder = bin.folder.get();
    if (FAILED(
            folder->EnumObjects(nullptr, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN, listing.out()))
        || !listing)
        return items;
    const int fromColumn = columnOf(folder, kDeletedFrom);
    PITEMID_CHILD next = nullptr;
    ULONG fetched = 0;
    while (listing->Next(1, &next, &fetched) == S_OK && fetched == 1) {
        items.ids.emplace_back(next);
        const PCUITEMID_CHILD child = next;
        BinListing item;
        item.folder = Detail(folder, child, kDeletedFrom).text();
        if (item.folder.isEmpty())
            item.folder = columnText(folder, child, fromColumn);
        if (folders.contains(binFolderKey(item.folder))) {
            item.parsingName = parsingNameOf(bin.id, child);
            item.names << Detail(folder, child, kFileName).text()
                       << displayName(folder, child, SHGDN_INFOLDER | SHGDN_FORPARSING)
                       << displayName(folder, child, SHGDN_INFOLDER);
            item.size = Detail(folder, child, kSize).bytes();
            item.created = Detail(folder, child, kDateCreated).time();
            item.written = Detail(folder, child, kDateModified).time();
            item.deleted = Detail(folder, child, kDateDeleted).time();
            qCDebug(lcTrash, "bin item %s from %s: names %s, size %lld, created %llu, written %llu, deleted %llu",
                    qUtf8Printable(item.parsingName), qUtf8Printable(item.folder),
                    qUtf8Printable(item.names.join(QLatin1String(" | "))), qlonglong(item.size),
                    qulonglong(item.created), qulonglong(item.written), qulonglong(item.deleted));
        }
        items.listings.append(item);
    }
    return items;
}

BinRecord recordOf(const TrashEntry &entry)
{
    return {entry.originalPath, entry.binItem,    entry.size,       entry.item.created,
            entry.item.written, entry.movedAfter, entry.movedBefore};
}

QSet<QString> foldersOf(const QVector<TrashEntry> &entries)
{
    QSet<QString> folders;
    for (const TrashEntry &entry : entries)
        folders.insert(binFolderKey(binFolderOf(entry.originalPath)));
    return folders;
}

BinMenuMaker &menuMakerForTesting()
{
    static BinMenuMaker maker;
    return maker;
}

HRESULT makeMenu(IShellFolder2 *bin, QVector<PCUITEMID_CHILD> ids, IContextMenu **menu)
{
    if (menuMakerForTesting())
        return menuMakerForTesting()(bin, UINT(ids.size()), ids.data(), menu);
    return bin->GetUIObjectOf(nullptr, UINT(ids.size()), ids.data(), IID_IContextMenu, nullptr,
                              reinterpret_cast<void **>(menu));
}

/// The canonical verb of the command `offset` of `menu`, in either of the
/// forms Microsoft documents (GCS_VERBW, GCS_VERBA); empty where it names
/// none.
QString verbOf(IContextMenu *menu, UINT offset)
{
    wchar_t wide[64] = L"";
    if (SUCCEEDED(menu->GetCommandString(offset, GCS_VERBW, nullptr, reinterpret_cast<LPSTR>(wide), 64)) && wide[0])
        return fromWide(wide);
    char narrow[64] = "";
    if (SUCCEEDED(menu->GetCommandString(offset, GCS_VERBA, nullptr, narrow, 64)) && narrow[0])
        return QString::fromLocal8Bit(narrow);
    return QString();
}

/// How a menu of the bin's items restores them.
struct RestoreCommand
{
    enum class Way {
        None,   ///< its commands name their verbs, and none is the restore
        Named,  ///< the command at `offset` names itself the restore
        ByVerb, ///< no command names a verb: the verb itself is all there is to ask for
    };
    Way way = Way::None;
    UINT offset = 0;
};

/// The restore among the commands `popup` holds once `menu` filled it.
RestoreCommand restoreCommandOf(IContextMenu *menu, HMENU popup)
{
    bool anyNamed = false;
    for (int i = 0, count = GetMenuItemCount(popup); i < count; ++i) {
        const UINT id = GetMenuItemID(popup, i);
        if (id == UINT(-1) || id < kFirstCommand || id > kLastCommand)
            continue;
        const QString verb = verbOf(menu, id - kFirstCommand);
        qCDebug(lcTrash, "the bin's menu: command %u names the verb \"%s\"", id - kFirstCommand, qUtf8Printable(verb));
        anyNamed = anyNamed || !verb.isEmpty();
        if (verb.compare(fromWide(kRestoreVerb), Qt::CaseInsensitive) == 0)
            return {RestoreCommand::Way::Named, id - kFirstCommand};
    }
    return {anyNamed ? RestoreCommand::Way::None : RestoreCommand::Way::ByVerb, 0};
}

/// A reference of the calling thread's own (SHSetThreadRef), which a
/// handler that goes on with a command after its call has returned takes
/// and holds until it is done (SHGetThreadRef), as Microsoft has handlers
/// that run on in the background keep their caller's thread: a call made
/// while it is set can be waited on to its end.
class ThreadHold
{
public:
    ThreadHold() : m_count(new LONG(0))
    {
        SHGetThreadRef(m_before.out());
        if (SUCCEEDED(SHCreateThreadRef(m_count, m_ref.out())) && m_ref)
            SHSetThreadRef(m_ref.get());
    }

    ~ThreadHold()
    {
        waitForHandlers(0);
        // A handler still holding the reference lowers the count later.
        if (!m_holding)
            delete m_count;
    }

    ThreadHold(const ThreadHold &) = delete;
    ThreadHold &operator=(const ThreadHold &) = delete;

    /// Lets go of its own reference and waits, answering the thread's
    /// messages, until every handler has let go of theirs, for up to
    /// `milliseconds`; false where one still holds it.
    bool waitForHandlers(int milliseconds)
    {
        if (m_ref) {
            SHSetThreadRef(m_before.get());
            m_ref.reset();
        }
        QElapsedTimer waited;
        waited.start();
        m_holding = InterlockedCompareExchange(m_count, 0, 0) > 0;
        while (m_holding && waited.elapsed() < milliseconds) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            m_holding = InterlockedCompareExchange(m_count, 0, 0) > 0;
        }
        return !m_holding;
    }

private:
    LONG *m_count;
    Com<IUnknown> m_before;
    Com<IUnknown> m_ref;
    bool m_holding = false;
};

/// What became of one call of the restore.
enum class Restored {
    Called,    ///< the shell took the command and is done with it: the places tell what came back
    Failed,    ///< the shell took the command and failed
    NoCommand, ///< the menu holds no restore, or the verb alone was not taken
};

/// The shell's restore of the bin items `ids` of `bin`, invoked for all of
/// them at once and waited for to its end; with `invoke` false only
/// whether the menu names it.
Restored restore(IShellFolder2 *bin, const QVector<PCUITEMID_CHILD> &ids, bool invoke)
{
    Com<IContextMenu> menu;
    if (ids.isEmpty() || FAILED(makeMenu(bin, ids, menu.out())) || !menu)
        return Restored::NoCommand;
    HMENU popup = CreatePopupMenu();
    if (!popup)
        return Restored::NoCommand;
    RestoreCommand command;
    if (SUCCEEDED(menu->QueryContextMenu(popup, 0, kFirstCommand, kLastCommand, CMF_NORMAL)))
        command = restoreCommandOf(menu.get(), popup);
    // Unless a command names itself the restore, nothing tells beforehand
    // that asking for the verb restores anything: it is not offered, and
    // asked for only where a put-back is asked anyway.
    if (!invoke || command.way == RestoreCommand::Way::None) {
        DestroyMenu(popup);
        return command.way == RestoreCommand::Way::Named ? Restored::Called : Restored::NoCommand;
    }
    // Asked to finish before the call returns, and with no question to the
    // user; the verb, where no command names one, as Microsoft documents a
    // command may be asked for (and a handler that does not know it must
    // fail).
    CMINVOKECOMMANDINFOEX info = {};
    info.cbSize = sizeof info;
    info.fMask = CMIC_MASK_FLAG_NO_UI | CMIC_MASK_NOASYNC;
    info.nShow = SW_HIDE;
    if (command.way == RestoreCommand::Way::Named) {
        info.lpVerb = MAKEINTRESOURCEA(command.offset);
        info.lpVerbW = MAKEINTRESOURCEW(command.offset);
    } else {
        info.fMask |= CMIC_MASK_UNICODE;
        info.lpVerb = "undelete";
        info.lpVerbW = kRestoreVerb;
    }
    ThreadHold hold;
    const HRESULT result = menu->InvokeCommand(reinterpret_cast<CMINVOKECOMMANDINFO *>(&info));
    if (!hold.waitForHandlers(kRestoreWaitMilliseconds))
        qCWarning(lcTrash, "the shell's restore still goes on after %d ms; its items are judged as they are",
                  kRestoreWaitMilliseconds);
    DestroyMenu(popup);
    if (FAILED(result)) {
        qCDebug(lcTrash, "the shell's restore failed: 0x%08lx", static_cast<unsigned long>(result));
        return command.way == RestoreCommand::Way::ByVerb ? Restored::NoCommand : Restored::Failed;
    }
    return Restored::Called;
}

/// Where entry `entry` would go back: free, taken, or in a folder that is
/// gone.
KeptReason placeOf(const TrashEntry &entry)
{
    const std::wstring path = longPath(entry.originalPath);
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
        return KeptReason::PlaceTaken;
    const DWORD error = GetLastError();
    if (error == ERROR_PATH_NOT_FOUND)
        return KeptReason::FolderGone;
    return error == ERROR_FILE_NOT_FOUND ? KeptReason::None : KeptReason::Unreadable;
}

/// One call of putBackFromTrash.
class PutBack
{
public:
    PutBack(const QVector<TrashEntry> &entries, const PutBackWatch &watch, QVector<PutBackOutcome> &outcomes)
        : m_entries(entries), m_watch(watch), m_outcomes(outcomes)
    {}

    void run()
    {
        m_itemOf.fill(-1, m_entries.size());
        if (!m_bin.bound) {
            for (int i = 0; i < m_entries.size(); ++i) {
                keep(i, KeptReason::Unreadable);
                settle(i);
            }
            return;
        }
        m_items = listBin(m_bin, foldersOf(m_entries));
        const QVector<int> found = findInBin();
        for (int i = 0; i < m_entries.size(); ++i) {
            if (m_itemOf.at(i) < 0)
                settle(i);
        }
        int callSize = kFirstCallSize;
        for (int start = 0; start < found.size();) {
            if (m_watch.stopRequested && m_watch.stopRequested()) {
                for (int k = start; k < found.size(); ++k) {
                    keep(found.at(k), KeptReason::Stopped);
                    settle(found.at(k));
                }
                break;
            }
            const int end = qMin(start + callSize, int(found.size()));
            const QVector<int> call = found.mid(start, end - start);
            QElapsedTimer took;
            took.start();
            restoreCall(call);
            for (const int i : call)
                settle(i);
            const int fitting = int(qint64(call.size()) * kCallMilliseconds / qMax<qint64>(took.elapsed(), 1));
            callSize = qBound(1, qMin(fitting, 2 * callSize), kMostPerCall);
            start = end;
        }
    }

private:
    void keep(int i, KeptReason reason) { m_outcomes[i].kept = reason; }

    void settle(int i)
    {
        if (m_watch.itemSettled)
            m_watch.itemSettled(i, m_outcomes.at(i));
        if (!m_outcomes.at(i).back())
            qCDebug(lcTrash, "%s stays in the bin: %s", qUtf8Printable(m_entries.at(i).originalPath),
                    keptReasonKey(m_outcomes.at(i).kept));
    }

    /// The bin item of each entry, found by what its run recorded; an
    /// entry of which the bin holds none, or several it cannot tell apart,
    /// or one another entry took already, is kept.
    QVector<int> findInBin()
    {
        const BinMatcher matcher(m_items.listings);
        QSet<int> taken;
        QVector<int> found;
        for (int i = 0; i < m_entries.size(); ++i) {
            KeptReason why = KeptReason::NoRestore;
            const int k = m_entries.at(i).isValid() ? matcher.itemOf(recordOf(m_entries.at(i)), &why) : -1;
            if (k >= 0 && taken.contains(k)) {
                keep(i, KeptReason::ChangedInTrash);
            } else if (k < 0) {
                keep(i, why);
            } else {
                taken.insert(k);
                m_itemOf[i] = k;
                found.append(i);
            }
        }
        return found;
    }

    /// Restores the entries `call` in one call of the shell, each whose
    /// place is free, and once the shell is done judges each by what is at
    /// its place.
    void restoreCall(const QVector<int> &call)
    {
        QVector<PCUITEMID_CHILD> ids;
        QVector<int> asked;
        for (const int i : call) {
            const KeptReason place = placeOf(m_entries.at(i));
            if (place != KeptReason::None) {
                keep(i, place);
                continue;
            }
            ids.append(m_items.ids.at(size_t(m_itemOf.at(i))).pidl);
            asked.append(i);
        }
        if (asked.isEmpty())
            return;
        const Restored restored = restore(m_bin.folder.get(), ids, true);
        for (const int i : qAsConst(asked)) {
            WIN32_FIND_DATAW now;
            const bool back =
                currentData(longPath(m_entries.at(i).originalPath), &now) && identityOf(now) == m_entries.at(i).item;
            keep(i, back                              ? KeptReason::None
                    : restored == Restored::NoCommand ? KeptReason::NoRestore
                                                      : KeptReason::RestoreFailed);
        }
    }

    const QVector<TrashEntry> &m_entries;
    const PutBackWatch &m_watch;
    QVector<PutBackOutcome> &m_outcomes;
    Apartment m_apartment;
    BoundBin m_bin;
    BinItems m_items;
    QVector<int> m_itemOf; ///< the bin item of each entry, or -1
};

} // namespace

void Windows::setBinMenuMakerForTesting(BinMenuMaker maker)
{
    menuMakerForTesting() = std::move(maker);
}

bool canPutBack(const TrashEntry &moved)
{
    if (!moved.isValid())
        return false;
    // Whether the bin's context menu names its restore: asked of the first
    // of its items, as every item of the bin has the same commands.
    Apartment apartment;
    const BoundBin bin;
    Com<IEnumIDList> listing;
    if (!bin.bound
        || FAILED(bin.folder->EnumObjects(nullptr, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN,
                                          listing.out()))
        || !listing)
        return false;
    PITEMID_CHILD child = nullptr;
    ULONG fetched = 0;
    if (listing->Next(1, &child, &fetched) != S_OK || fetched != 1)
        return false;
    const ChildId first(child);
    return restore(bin.folder.get(), {first.pidl}, false) == Restored::Called;
}

QVector<PutBackOutcome> putBackFromTrash(const QVector<TrashEntry> &entries, const PutBackWatch &watch)
{
    QVector<PutBackOutcome> outcomes(entries.size());
    PutBack(entries, watch, outcomes).run();
    return outcomes;
}

// An entry's text: its path, its call's span, its own times, its bin item
// ("-" where not told), and its size (-1 where not recorded). A line of
// six fields, without the size, is what builds before the size kept.
QByteArray entryText(const TrashEntry &entry)
{
    if (!entry.isValid())
        return QByteArray();
    QList<QByteArray> fields;
    fields << entry.originalPath.toUtf8().toPercentEncoding() << QByteArray::number(entry.movedAfter)
           << QByteArray::number(entry.movedBefore) << QByteArray::number(entry.item.created)
           << QByteArray::number(entry.item.written)
           << (entry.binItem.isEmpty() ? QByteArray("-") : entry.binItem.toUtf8().toPercentEncoding())
           << QByteArray::number(entry.size);
    return fields.join(' ');
}

QVector<TrashEntry> entriesFromText(const QVector<QByteArray> &texts)
{
    QVector<TrashEntry> entries(texts.size());
    for (int i = 0; i < texts.size(); ++i) {
        const QList<QByteArray> fields = texts.at(i).split(' ');
        if (fields.size() != 6 && fields.size() != 7)
            continue;
        bool ok[5] = {false, false, false, false, true};
        TrashEntry entry;
        entry.originalPath = QString::fromUtf8(QByteArray::fromPercentEncoding(fields.at(0)));
        entry.movedAfter = fields.at(1).toULongLong(&ok[0]);
        entry.movedBefore = fields.at(2).toULongLong(&ok[1]);
        entry.item.created = fields.at(3).toULongLong(&ok[2]);
        entry.item.written = fields.at(4).toULongLong(&ok[3]);
        if (fields.at(5) != "-")
            entry.binItem = QString::fromUtf8(QByteArray::fromPercentEncoding(fields.at(5)));
        if (fields.size() == 7) {
            entry.size = fields.at(6).toLongLong(&ok[4]);
            ok[4] = ok[4] && entry.size >= -1;
        }
        if (ok[0] && ok[1] && ok[2] && ok[3] && ok[4])
            entries[i] = entry;
    }
    return entries;
}

QVector<bool> stillInTrash(const QVector<TrashEntry> &entries)
{
    QVector<bool> still(entries.size());
    // Under Wine the bin is the host's trash: where its folders are not made
    // yet nothing is in it, and Wine's bin, asked before they are, stays
    // unusable for the rest of the process.
    if (underWine() && !wineTrashIsMade())
        return still;
    Apartment apartment;
    const BoundBin bin;
    if (!bin.bound)
        return still;
    const BinItems items = listBin(bin, foldersOf(entries));
    const BinMatcher matcher(items.listings);
    for (int i = 0; i < entries.size(); ++i) {
        KeptReason why = KeptReason::None;
        still[i] = entries.at(i).isValid() && matcher.itemOf(recordOf(entries.at(i)), &why) >= 0;
    }
    return still;
}

void waitForPutBackTidyUp()
{
    // The shell's restore leaves nothing of an entry to remove afterwards.
}

void setPutBackTidyUpHoldForTesting(std::function<void()>) {}

QString userTrashFolder()
{
    // The bin is a folder of the shell's own, reached from the desktop.
    return QString();
}

void openTrashView(QObject *context, const std::function<void(bool)> &done)
{
    // The shell's own view of the bin: its folder opened as Explorer opens it.
    PIDLIST_ABSOLUTE bin = nullptr;
    bool opened = false;
    if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_BITBUCKET, &bin))) {
        SHELLEXECUTEINFOW info = {};
        info.cbSize = sizeof info;
        info.fMask = SEE_MASK_IDLIST | SEE_MASK_FLAG_NO_UI;
        info.lpIDList = bin;
        info.nShow = SW_SHOWNORMAL;
        opened = ShellExecuteExW(&info);
        CoTaskMemFree(bin);
    }
    QTimer::singleShot(0, context, [done, opened] { done(opened); });
}
