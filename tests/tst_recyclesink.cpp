// SPDX-License-Identifier: GPL-3.0-or-later
// The recycle bin's calls through IFileOperation, against a stand-in
// operation that calls the progress sink as Microsoft's documentation says
// the shell does: PreDeleteItem before anything happens to an item, with
// TSF_DELETE_RECYCLE_IF_POSSIBLE where it would recycle it, and for each
// item inside a folder it would take apart; a failure returned there
// cancelling that item and every one still pending; PostDeleteItem after,
// with the result and the new item in the bin, none where the item was
// deleted outright. Wine implements no IFileOperation, so what the shell
// itself does there is for a real Windows to show (docs/windows.md); here
// the stand-in moves an item it "recycles" into a folder of the test's, and
// through the trash, under Wine, into Wine's bin with SHFileOperationW.

#include "platform/putback.h"
#include "platform/systemdisk.h"
#include "platform/recyclebin_win.h"
#include "platform/recyclesink_win.h"

#include "standinbinmenu.h"
#include "windowsupport.h"

#include <QtTest>

#include <windows.h>
#include <sherrors.h>
#include <shobjidl.h>

using namespace TestSupport;
using Windows::RecycleReport;

namespace {

/// What the stand-in does with an item, told by its name.
enum class Fate {
    Recycle,     ///< into the stand-in's bin, told with its new item there
    Destroy,     ///< deleted outright, told done with no new item
    Fail,        ///< left in place, told failed
    WouldDelete, ///< offered without TSF_DELETE_RECYCLE_IF_POSSIBLE first
    TakeApart,   ///< its first entry inside offered first, as a folder taken apart
    Silent,      ///< nothing done and nothing told
};

/// Where the stand-in fails as a shell that implements nothing of it does.
enum class Unimplemented {
    Nothing,
    Creation,
    Flags,
    Advise,
    DeleteItem,
    Perform,
};

/// What the stand-in operations of one call are told and do, round by round.
struct Script
{
    QHash<QString, Fate> fates; ///< by file name
    Unimplemented unimplemented = Unimplemented::Nothing;
    /// Where a recycled item goes: a folder of the test's, or, where empty,
    /// the real bin through SHFileOperationW (under Wine).
    QString bin;
    QStringList rounds;          ///< the names handed to each operation, in order, one line a round
    QVector<DWORD> flags;        ///< each operation's flags
    QStringList newItems;        ///< the new items in the bin the sink was told of
    bool askedSomething = false; ///< whether anything asked what the stand-in cannot tell
};

QString pathOf(IShellItem *item)
{
    wchar_t *name = nullptr;
    if (!item || FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &name)))
        return QString();
    const QString path = QString::fromWCharArray(name);
    CoTaskMemFree(name);
    return path;
}

IShellItem *itemAt(const QString &path)
{
    IShellItem *item = nullptr;
    return SUCCEEDED(SHCreateItemFromParsingName(wide(path).c_str(), nullptr, IID_IShellItem,
                                                 reinterpret_cast<void **>(&item)))
               ? item
               : nullptr;
}

/// An IFileOperation that deletes as the script says, and calls its sinks
/// as the shell is documented to.
class StandInOperation final : public IFileOperation
{
public:
    explicit StandInOperation(Script &script) : m_script(script) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **object) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IFileOperation)) {
            *object = static_cast<IFileOperation *>(this);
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

    HRESULT STDMETHODCALLTYPE Advise(IFileOperationProgressSink *sink, DWORD *cookie) override
    {
        if (m_script.unimplemented == Unimplemented::Advise)
            return E_NOTIMPL;
        sink->AddRef();
        m_sinks.append(sink);
        *cookie = DWORD(m_sinks.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override
    {
        if (cookie == 0 || int(cookie) > m_sinks.size() || !m_sinks.at(int(cookie) - 1))
            return E_INVALIDARG;
        m_sinks[int(cookie) - 1]->Release();
        m_sinks[int(cookie) - 1] = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetOperationFlags(DWORD flags) override
    {
        if (m_script.unimplemented == Unimplemented::Flags)
            return E_NOTIMPL;
        m_script.flags.append(flags);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetOwnerWindow(HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE DeleteItem(IShellItem *item, IFileOperationProgressSink *sink) override
    {
        if (m_script.unimplemented == Unimplemented::DeleteItem)
            return E_NOTIMPL;
        if (sink)
            m_script.askedSomething = true;
        item->AddRef();
        m_items.append(item);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PerformOperations() override
    {
        if (m_script.unimplemented == Unimplemented::Perform)
            return E_NOTIMPL;
        QStringList names;
        for (IShellItem *item : qAsConst(m_items))
            names << QFileInfo(pathOf(item)).fileName();
        m_script.rounds << names.join(QLatin1Char(' '));
        tellAll([](IFileOperationProgressSink *sink) { return sink->StartOperations(); });
        for (IShellItem *item : qAsConst(m_items)) {
            if (!perform(item)) {
                m_aborted = true;
                break;
            }
        }
        const HRESULT finished = m_aborted ? COPYENGINE_E_USER_CANCELLED : S_OK;
        tellAll([finished](IFileOperationProgressSink *sink) { return sink->FinishOperations(finished); });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetAnyOperationsAborted(WINBOOL *aborted) override
    {
        *aborted = m_aborted;
        return S_OK;
    }

    // What a deletion needs none of.
    HRESULT STDMETHODCALLTYPE SetProgressMessage(LPCWSTR) override { return asked(); }
    HRESULT STDMETHODCALLTYPE SetProgressDialog(IOperationsProgressDialog *) override { return asked(); }
    HRESULT STDMETHODCALLTYPE SetProperties(IPropertyChangeArray *) override { return asked(); }
    HRESULT STDMETHODCALLTYPE ApplyPropertiesToItem(IShellItem *) override { return asked(); }
    HRESULT STDMETHODCALLTYPE ApplyPropertiesToItems(IUnknown *) override { return asked(); }
    HRESULT STDMETHODCALLTYPE RenameItem(IShellItem *, LPCWSTR, IFileOperationProgressSink *) override
    {
        return asked();
    }
    HRESULT STDMETHODCALLTYPE RenameItems(IUnknown *, LPCWSTR) override { return asked(); }
    HRESULT STDMETHODCALLTYPE MoveItem(IShellItem *, IShellItem *, LPCWSTR, IFileOperationProgressSink *) override
    {
        return asked();
    }
    HRESULT STDMETHODCALLTYPE MoveItems(IUnknown *, IShellItem *) override { return asked(); }
    HRESULT STDMETHODCALLTYPE CopyItem(IShellItem *, IShellItem *, LPCWSTR, IFileOperationProgressSink *) override
    {
        return asked();
    }
    HRESULT STDMETHODCALLTYPE CopyItems(IUnknown *, IShellItem *) override { return asked(); }
    HRESULT STDMETHODCALLTYPE DeleteItems(IUnknown *) override { return asked(); }
    HRESULT STDMETHODCALLTYPE NewItem(IShellItem *, DWORD, LPCWSTR, LPCWSTR, IFileOperationProgressSink *) override
    {
        return asked();
    }

private:
    ~StandInOperation()
    {
        for (IShellItem *item : qAsConst(m_items))
            item->Release();
        for (IFileOperationProgressSink *sink : qAsConst(m_sinks)) {
            if (sink)
                sink->Release();
        }
    }

    HRESULT asked()
    {
        m_script.askedSomething = true;
        return E_NOTIMPL;
    }

    /// Calls `call` on every sink; the first failure, or S_OK.
    template <typename Call> HRESULT tellAll(Call call)
    {
        HRESULT result = S_OK;
        for (IFileOperationProgressSink *sink : qAsConst(m_sinks)) {
            if (sink && FAILED(call(sink)) && SUCCEEDED(result))
                result = E_FAIL;
        }
        return result;
    }

    /// One item, as the script says; false where a sink cancelled the rest.
    bool perform(IShellItem *item)
    {
        const QString path = pathOf(item);
        const Fate fate = m_script.fates.value(QFileInfo(path).fileName(), Fate::Recycle);
        if (fate == Fate::Silent)
            return true;
        const DWORD recycling = TSF_DELETE_RECYCLE_IF_POSSIBLE;
        if (fate == Fate::TakeApart) {
            const QStringList inside =
                QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
            IShellItem *first = inside.isEmpty() ? nullptr : itemAt(path + QLatin1Char('/') + inside.first());
            const HRESULT before =
                first ? tellAll([&](IFileOperationProgressSink *sink) { return sink->PreDeleteItem(recycling, first); })
                      : S_OK;
            if (first)
                first->Release();
            if (FAILED(before))
                return false;
        }
        const DWORD flags = fate == Fate::WouldDelete ? DWORD(TSF_NORMAL) : recycling;
        if (FAILED(tellAll([&](IFileOperationProgressSink *sink) { return sink->PreDeleteItem(flags, item); })))
            return false;
        HRESULT result = S_OK;
        IShellItem *created = nullptr;
        switch (fate) {
        case Fate::Recycle:
        case Fate::TakeApart:
        case Fate::WouldDelete:
            created = recycle(path);
            result = created ? S_OK : E_FAIL;
            break;
        case Fate::Destroy:
            result = (QFileInfo(path).isDir() ? QDir(path).removeRecursively() : QFile::remove(path)) ? S_OK : E_FAIL;
            break;
        case Fate::Fail:
            result = HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION);
            break;
        case Fate::Silent:
            break;
        }
        const HRESULT after = tellAll(
            [&](IFileOperationProgressSink *sink) { return sink->PostDeleteItem(flags, item, result, created); });
        if (created)
            created->Release();
        return SUCCEEDED(after);
    }

    /// The item at `path` moved into the script's bin: its new item there.
    IShellItem *recycle(const QString &path)
    {
        const QString name = QFileInfo(path).fileName();
        QString landed;
        if (!m_script.bin.isEmpty()) {
            landed = m_script.bin + QLatin1Char('/') + name;
            if (!MoveFileExW(wide(path).c_str(), wide(landed).c_str(), 0))
                return nullptr;
        } else {
            // Wine's bin, the host trash of the test.
            std::wstring from = wide(path);
            from.push_back(L'\0');
            SHFILEOPSTRUCTW operation = {};
            operation.wFunc = FO_DELETE;
            operation.pFrom = from.c_str();
            operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
            if (SHFileOperationW(&operation) != 0 || QFileInfo::exists(path))
                return nullptr;
            landed = TestHome::trashDir() + QLatin1String("/files/") + name;
        }
        IShellItem *created = itemAt(landed);
        if (created) {
            wchar_t *parsing = nullptr;
            if (SUCCEEDED(created->GetDisplayName(SIGDN_DESKTOPABSOLUTEPARSING, &parsing))) {
                m_script.newItems << QString::fromWCharArray(parsing);
                CoTaskMemFree(parsing);
            }
        }
        return created;
    }

    Script &m_script;
    ULONG m_references = 1;
    QVector<IFileOperationProgressSink *> m_sinks;
    QVector<IShellItem *> m_items;
    WINBOOL m_aborted = FALSE;
};

Windows::FileOperationMaker standInsOf(Script &script)
{
    return [&script](IFileOperation **operation) -> HRESULT {
        if (script.unimplemented == Unimplemented::Creation) {
            *operation = nullptr;
            return REGDB_E_CLASSNOTREG;
        }
        *operation = new StandInOperation(script);
        return S_OK;
    };
}

QString toldKey(RecycleReport::Told told)
{
    switch (told) {
    case RecycleReport::Told::Nothing:
        return QStringLiteral("nothing");
    case RecycleReport::Told::Recycled:
        return QStringLiteral("recycled");
    case RecycleReport::Told::Destroyed:
        return QStringLiteral("destroyed");
    case RecycleReport::Told::Failed:
        return QStringLiteral("failed");
    case RecycleReport::Told::WouldDelete:
        return QStringLiteral("would-delete");
    case RecycleReport::Told::TakenApart:
        return QStringLiteral("taken-apart");
    }
    return QString();
}

Fate fateOf(const QString &word)
{
    static const QHash<QString, Fate> fates = {
        {QStringLiteral("recycle"), Fate::Recycle},
        {QStringLiteral("destroy"), Fate::Destroy},
        {QStringLiteral("fail"), Fate::Fail},
        {QStringLiteral("would-delete"), Fate::WouldDelete},
        {QStringLiteral("take-apart"), Fate::TakeApart},
        {QStringLiteral("silent"), Fate::Silent},
    };
    return fates.value(word, Fate::Recycle);
}

/// Makes the items "NAME:FATE" in `folder`: a name ending in "/" a folder
/// holding two files; the fates into `script`.
QStringList makeItems(const QString &folder, const QStringList &items, Script *script)
{
    QStringList paths;
    for (const QString &item : items) {
        QString name = item.section(QLatin1Char(':'), 0, 0);
        const bool isFolder = name.endsWith(QLatin1Char('/'));
        if (isFolder)
            name.chop(1);
        const QString path = folder + QLatin1Char('/') + name;
        if (isFolder) {
            TestHome::writeFile(path + QLatin1String("/inside-1.jpg"), ancient, QByteArray(3000, '1'));
            TestHome::writeFile(path + QLatin1String("/inside-2.jpg"), ancient, QByteArray(2000, '2'));
        } else {
            TestHome::writeFile(path, ancient, QByteArray(4000, 'f'));
        }
        script->fates.insert(name, fateOf(item.section(QLatin1Char(':'), 1)));
        paths << path;
    }
    return paths;
}

} // namespace

Q_DECLARE_METATYPE(Unimplemented)

class tst_RecycleSink : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rounds_data();
    void rounds();
    void notImplemented_data();
    void notImplemented();
    void throughTheTrash_data();
    void throughTheTrash();
    void destroyedThroughTheWindow();

private:
    // The shell's items want the apartment a run's thread joins.
    Windows::ShellApartment m_apartment;
};

void tst_RecycleSink::initTestCase()
{
    QVERIFY(QFileInfo::exists(QDir::tempPath()));
}

void tst_RecycleSink::rounds_data()
{
    QTest::addColumn<QStringList>("items");  // NAME:FATE, a folder where NAME ends in "/"
    QTest::addColumn<QStringList>("told");   // of each item
    QTest::addColumn<QStringList>("rounds"); // the names each operation was handed

    QTest::newRow("every item recycled, a folder among them")
        << QStringList{"a.jpg:recycle", "b.jpg:recycle", "2019-05/:recycle"}
        << QStringList{"recycled", "recycled", "recycled"} << QStringList{"a.jpg b.jpg 2019-05"};
    QTest::newRow("the first refused: the shell would delete it; the rest handed over again")
        << QStringList{"a.jpg:would-delete", "b.jpg:recycle", "c.jpg:recycle"}
        << QStringList{"would-delete", "recycled", "recycled"} << QStringList{"a.jpg b.jpg c.jpg", "b.jpg c.jpg"};
    QTest::newRow("one refused in the middle")
        << QStringList{"a.jpg:recycle", "b.jpg:would-delete", "c.jpg:recycle", "d.jpg:recycle"}
        << QStringList{"recycled", "would-delete", "recycled", "recycled"}
        << QStringList{"a.jpg b.jpg c.jpg d.jpg", "c.jpg d.jpg"};
    QTest::newRow("two refused, three rounds")
        << QStringList{"a.jpg:would-delete", "b.jpg:would-delete", "c.jpg:recycle"}
        << QStringList{"would-delete", "would-delete", "recycled"}
        << QStringList{"a.jpg b.jpg c.jpg", "b.jpg c.jpg", "c.jpg"};
    QTest::newRow("a folder the shell would take apart stays whole")
        << QStringList{"a.jpg:recycle", "2019-05/:take-apart", "c.jpg:recycle"}
        << QStringList{"recycled", "taken-apart", "recycled"} << QStringList{"a.jpg 2019-05 c.jpg", "c.jpg"};
    QTest::newRow("one the shell could not delete, the others recycled in the same round")
        << QStringList{"a.jpg:fail", "b.jpg:recycle"} << QStringList{"failed", "recycled"}
        << QStringList{"a.jpg b.jpg"};
    QTest::newRow("one destroyed: the rest cancelled and never handed over again")
        << QStringList{"a.jpg:recycle", "b.jpg:destroy", "c.jpg:recycle", "d.jpg:recycle"}
        << QStringList{"recycled", "destroyed", "nothing", "nothing"} << QStringList{"a.jpg b.jpg c.jpg d.jpg"};
    QTest::newRow("an operation that tells nothing is not performed again")
        << QStringList{"a.jpg:silent", "b.jpg:silent"} << QStringList{"nothing", "nothing"}
        << QStringList{"a.jpg b.jpg"};
}

// The sink's logic on its own: what each item was told, what each round
// was handed, and where each item is afterwards.
void tst_RecycleSink::rounds()
{
    QFETCH(QStringList, items);
    QFETCH(QStringList, told);
    QFETCH(QStringList, rounds);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Script script;
    script.bin = dir.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(script.bin));
    const QString folder = dir.filePath(QStringLiteral("FileStorage/File"));
    const QStringList paths = makeItems(folder, items, &script);
    QVector<std::wstring> shellPaths;
    for (const QString &path : paths)
        shellPaths.append(wide(path));

    QVector<RecycleReport> reports;
    int performed = 0;
    QCOMPARE(Windows::recycleThroughOperation(standInsOf(script), shellPaths, nullptr, &reports, &performed),
             Windows::OperationCall::Made);
    QCOMPARE(reports.size(), paths.size());
    QStringList toldNow;
    for (const RecycleReport &report : qAsConst(reports))
        toldNow << toldKey(report.told);
    QCOMPARE(toldNow, told);
    QCOMPARE(script.rounds, rounds);
    QCOMPARE(performed, rounds.size());
    for (const DWORD flags : qAsConst(script.flags))
        QCOMPARE(flags, Windows::kOperationFlags);
    QVERIFY(Windows::kOperationFlags & FOF_ALLOWUNDO);
    QVERIFY(!script.askedSomething);

    int recycled = 0;
    for (int i = 0; i < paths.size(); ++i) {
        const QString &path = paths.at(i);
        const QString inBin = script.bin + QLatin1Char('/') + QFileInfo(path).fileName();
        const QString &was = told.at(i);
        if (was == QLatin1String("recycled")) {
            // Where the shell said it put it, it is, and nowhere else.
            QVERIFY2(!QFileInfo::exists(path) && QFileInfo::exists(inBin), qPrintable(path));
            QCOMPARE(reports.at(i).binItem, script.newItems.at(recycled++));
            QVERIFY(!reports.at(i).binItem.isEmpty());
        } else if (was == QLatin1String("destroyed")) {
            QVERIFY(!QFileInfo::exists(path) && !QFileInfo::exists(inBin));
            QVERIFY(reports.at(i).binItem.isEmpty());
        } else {
            // Nothing happened to it, nor to anything inside it.
            QVERIFY2(QFileInfo::exists(path) && !QFileInfo::exists(inBin), qPrintable(path));
            if (QFileInfo(path).isDir())
                QCOMPARE(QDir(path).entryList(QDir::Files).size(), 2);
            QVERIFY(reports.at(i).binItem.isEmpty());
        }
    }
    QCOMPARE(recycled, script.newItems.size());
    if (told.contains(QStringLiteral("failed")))
        QCOMPARE(reports.at(told.indexOf(QStringLiteral("failed"))).result,
                 HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION));
}

void tst_RecycleSink::notImplemented_data()
{
    QTest::addColumn<Unimplemented>("unimplemented");
    QTest::addColumn<bool>("shellsOwn"); // Wine's own IFileOperation, not the stand-in

    QTest::newRow("no operation can be made") << Unimplemented::Creation << false;
    QTest::newRow("its flags cannot be set") << Unimplemented::Flags << false;
    QTest::newRow("no sink can be told") << Unimplemented::Advise << false;
    QTest::newRow("it takes no item to delete") << Unimplemented::DeleteItem << false;
    QTest::newRow("it performs nothing") << Unimplemented::Perform << false;
    QTest::newRow("Wine's own") << Unimplemented::Nothing << true;
}

// Where the shell implements no part of what a call needs, the call is
// not made, nothing happens to any item, and the bin is called the other
// way (SHFileOperationW).
void tst_RecycleSink::notImplemented()
{
    QFETCH(Unimplemented, unimplemented);
    QFETCH(bool, shellsOwn);
    if (shellsOwn && !underWine())
        QSKIP("the shell's own operation would recycle the test's files into this account's bin: under Wine only");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Script script;
    script.unimplemented = unimplemented;
    script.bin = dir.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(script.bin));
    const QStringList paths = makeItems(dir.filePath(QStringLiteral("Files")), {"a.jpg", "2019-05/"}, &script);
    QVector<std::wstring> shellPaths;
    for (const QString &path : paths)
        shellPaths.append(wide(path));

    QVector<RecycleReport> reports;
    const Windows::FileOperationMaker make =
        shellsOwn ? Windows::FileOperationMaker(Windows::makeShellFileOperation) : standInsOf(script);
    QCOMPARE(Windows::recycleThroughOperation(make, shellPaths, nullptr, &reports),
             Windows::OperationCall::NotImplemented);
    QCOMPARE(reports.size(), paths.size());
    for (const RecycleReport &report : qAsConst(reports))
        QCOMPARE(toldKey(report.told), QStringLiteral("nothing"));
    for (const QString &path : paths)
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
    QCOMPARE(QDir(script.bin).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    QCOMPARE(script.rounds, QStringList());
}

void tst_RecycleSink::throughTheTrash_data()
{
    QTest::addColumn<QStringList>("items");  // NAME:FATE of the items of one call, a folder where NAME ends in "/"
    QTest::addColumn<QStringList>("stayed"); // each item's reason's key, "moved" where it moved
    QTest::addColumn<QString>("halt");       // the run's halt: "", or "destroyed" with how many
    QTest::addColumn<int>("rounds");         // the operations performed

    QTest::newRow("refused where the shell would delete, and where it would take a folder apart")
        << QStringList{"a.pdf:recycle", "b.pdf:would-delete", "2019-05/:take-apart", "c.pdf:recycle"}
        << QStringList{"moved", "bin-would-delete", "bin-refused", "moved"} << QString() << 3;
    QTest::newRow("one destroyed halts the run, and the rest stays")
        << QStringList{"a.pdf:recycle", "b.pdf:destroy", "c.pdf:recycle"}
        << QStringList{"moved", "trash-halted", "trash-halted"} << QStringLiteral("destroyed 1") << 1;
    QTest::newRow("one the shell could not delete stays")
        << QStringList{"a.pdf:fail", "b.pdf:recycle"} << QStringList{"bin-refused", "moved"} << QString() << 1;
}

// The sink's word through a run's trash: what stays and why, the halt, the
// bin item each moved entry records for its put-back, and the bin's count,
// which the stand-in's items land in for real.
void tst_RecycleSink::throughTheTrash()
{
    QFETCH(QStringList, items);
    QFETCH(QStringList, stayed);
    QFETCH(QString, halt);
    QFETCH(int, rounds);
    if (!underWine())
        QSKIP(kWineOnly);
    QVERIFY2(TestHome::prepare(), "the test must run with a trash of its own (through ctest)");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Script script;
    const QString folderPath = dir.filePath(QStringLiteral("Files"));
    const QStringList paths = makeItems(folderPath, items, &script);
    Windows::setFileOperationMakerForTesting(standInsOf(script));
    const auto unhook = qScopeGuard([] { Windows::setFileOperationMakerForTesting({}); });

    SystemFolder folder(folderPath);
    QVERIFY(folder.isOpen());
    QVector<TrashItem> trashItems;
    for (const QString &path : paths)
        trashItems.append({&folder, folder.entry(QFileInfo(path).fileName().toUtf8())});
    SystemTrash trash;
    const QVector<MoveOutcome> outcomes = trash.moveToTrash(trashItems);
    QCOMPARE(outcomes.size(), paths.size());
    QStringList stayedNow;
    for (const MoveOutcome &outcome : outcomes)
        stayedNow << QString::fromLatin1(stayReasonKey(outcome.stayed));
    QCOMPARE(stayedNow, stayed);
    QCOMPARE(script.rounds.size(), rounds);
    int recycled = 0;
    for (int i = 0; i < outcomes.size(); ++i) {
        const bool moved = stayed.at(i) == QLatin1String("moved");
        const bool destroyed = script.fates.value(QFileInfo(paths.at(i)).fileName()) == Fate::Destroy;
        QCOMPARE(QFileInfo::exists(paths.at(i)), !moved && !destroyed);
        if (!moved) {
            QVERIFY(!outcomes.at(i).entry.isValid());
            continue;
        }
        // What the shell told of its new item, the entry keeps, and the
        // file's own size, by which the bin shows it too.
        QCOMPARE(outcomes.at(i).entry.binItem, script.newItems.at(recycled++));
        QCOMPARE(outcomes.at(i).entry.originalPath, QDir::toNativeSeparators(paths.at(i)));
        QCOMPARE(outcomes.at(i).entry.size, qint64(4000));
        QVERIFY(QFileInfo::exists(TestHome::trashDir() + QLatin1String("/files/") + QFileInfo(paths.at(i)).fileName()));
    }
    // Each moved entry is found in Wine's real bin as the entry keeps it,
    // the shell's word about its new item with it, and comes back through
    // a restore as the shell's does it.
    QVector<TrashEntry> entries;
    QStringList movedPaths;
    for (int i = 0; i < outcomes.size(); ++i) {
        if (outcomes.at(i).moved()) {
            entries << outcomes.at(i).entry;
            movedPaths << paths.at(i);
        }
    }
    QCOMPARE(stillInTrash(entries), QVector<bool>(entries.size(), true));
    StandIn::Record asked;
    const StandIn::Installed menu(StandIn::Menu::NamesRestore, &asked);
    const QVector<PutBackOutcome> back = putBackFromTrash(entries);
    QCOMPARE(back.size(), entries.size());
    for (int k = 0; k < back.size(); ++k) {
        QCOMPARE(QString::fromLatin1(keptReasonKey(back.at(k).kept)), QStringLiteral("back"));
        QCOMPARE(TestHome::readAll(movedPaths.at(k)), QByteArray(4000, 'f'));
    }
    const TrashHalt stopped = trash.halt();
    if (halt.isEmpty()) {
        QCOMPARE(stopped.why, TrashHalt::Why::None);
    } else {
        QCOMPARE(stopped.why, TrashHalt::Why::Destroyed);
        QCOMPARE(QStringLiteral("destroyed %1").arg(stopped.lost), halt);
        QCOMPARE(stopped.place, paths.first().left(2).toUpper());
    }
}

// The user is told what the bin did: nothing counted as moved that is not
// in the bin, the run halted, the rest in its place.
void tst_RecycleSink::destroyedThroughTheWindow()
{
    if (!underWine())
        QSKIP(kWineOnly);
    QVERIFY2(TestHome::prepare(), "the test must run with a trash of its own (through ctest)");

    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString root = base.filePath(QStringLiteral("wxid_destroyed"));
    const QString lost = root + QLatin1String("/Files/old.pdf");
    const QString month = root + QLatin1String("/FileStorage/File/2019-05");
    QVERIFY(TestHome::writeFile(lost, ancient, QByteArray(5000, 'o')));
    QVERIFY(TestHome::writeFile(month + QLatin1String("/a.pdf"), ancient, QByteArray(5000, 'a')));
    Script script;
    script.fates.insert(QStringLiteral("old.pdf"), Fate::Destroy);
    Windows::setFileOperationMakerForTesting(standInsOf(script));
    const auto unhook = qScopeGuard([] { Windows::setFileOperationMakerForTesting({}); });

    const RunReport run = runInWindow(root);
    QCOMPARE(run.fileNum, 0);
    QCOMPARE(run.dirNum, 0);
    QCOMPARE(run.summary, s("本次共清理文件0个，文件夹0个。请前往回收站检查并清空。\n"
                            "%1 的回收站没有保留交给它的1项，而是把它们直接删除了，回收站里找不回它们。"
                            "清理已在此停止，其余的文件和文件夹仍在原处。")
                              .arg(root.left(2).toUpper()));
    QVERIFY(!QFileInfo::exists(lost));
    QVERIFY(QFileInfo(month + QLatin1String("/a.pdf")).isFile());
    QCOMPARE(script.rounds, QStringList{QStringLiteral("old.pdf")});
}

QTEST_MAIN(tst_RecycleSink)
#include "tst_recyclesink.moc"
