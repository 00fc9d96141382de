// SPDX-License-Identifier: GPL-3.0-or-later
// Where the chat client keeps each kind of its data, in both of its layouts,
// written out here as literal paths: a run with one kind ticked moves
// exactly that kind's old items from exactly those folders, and everything
// else the client keeps stays. A folder name misspelt anywhere in the
// cleaning code fails a row here.

#include "testsupport.h"

#include <QtTest>

using namespace TestSupport;

namespace {

// A chat of the current layout, as the client names its folders.
const char kChat[] = "msg/attach/9e20f478899dc29eb19741386f9343c8";

/// Every old item of the classic layout that some kind moves, by kind.
QMap<QString, QStringList> classicMoves()
{
    return {
        {QStringLiteral("piccache"),
         {QStringLiteral("Attachment/cache.dat"), QStringLiteral("FileStorage/Cache/2019-05")}},
        {QStringLiteral("file"), {QStringLiteral("Files/report.pdf"), QStringLiteral("FileStorage/File/2019-05")}},
        {QStringLiteral("pic"), {QStringLiteral("Image/Image/photo.jpg"), QStringLiteral("FileStorage/Image/2019-05")}},
        {QStringLiteral("video"), {QStringLiteral("Video/clip.mp4"), QStringLiteral("FileStorage/Video/2019-05")}},
    };
}

/// What the classic layout keeps that no kind moves, old as it is.
QStringList classicStays()
{
    return {
        QStringLiteral("Image/outside.jpg"),
        QStringLiteral("Files/sub/in-subfolder.pdf"),
        QStringLiteral("FileStorage/File/Backup/old.pdf"),
        QStringLiteral("FileStorage/MsgAttach/9e20f478899dc29eb19741386f9343c8/Image/2019-05/a.dat"),
        QStringLiteral("FileStorage/Sns/Cache/2019-05/c.jpg"),
        QStringLiteral("FileStorage/Fav/Data/d.dat"),
        QStringLiteral("Msg/MicroMsg.db"),
        QStringLiteral("config/AccInfo.dat"),
    };
}

/// Every old item of the current layout that some kind moves, by kind.
QMap<QString, QStringList> currentMoves()
{
    return {
        {QStringLiteral("piccache"), {QStringLiteral("cache/2019-05"), QStringLiteral("temp/RWTemp/2019-05")}},
        {QStringLiteral("file"), {QStringLiteral("msg/file/2019-05")}},
        {QStringLiteral("pic"), {QLatin1String(kChat) + QStringLiteral("/2019-05/Img")}},
        {QStringLiteral("video"), {QStringLiteral("msg/video/2019-05")}},
    };
}

/// What the current layout keeps that no kind moves, old as it is.
QStringList currentStays()
{
    return {
        QLatin1String(kChat) + QStringLiteral("/2019-05/Rec/2b1e/F/1.dat"),
        QLatin1String(kChat) + QStringLiteral("/loose.dat"),
        QStringLiteral("db_storage/message/message_0.db"),
        QStringLiteral("msg/migrate/2019-05/migrate.dat"),
        QStringLiteral("msg/file/loose.pdf"),
        QStringLiteral("temp/other/2019-05/t.dat"),
        QStringLiteral("config/2019-05/config.ini"),
        QStringLiteral("business/favorite/2019-05/fav.dat"),
    };
}

/// Writes an old file at `relative` under `root`, or in it when it names a
/// folder to be (no extension in its last part).
bool makeOld(const QString &root, const QString &relative)
{
    const QString path = root + QLatin1Char('/') + relative;
    const bool isFolder = !QFileInfo(relative).fileName().contains(QLatin1Char('.'));
    return TestHome::writeFile(isFolder ? path + QLatin1String("/inside.dat") : path, ancient, relative.toUtf8());
}

} // namespace

Q_DECLARE_METATYPE(ClientLayout)

class tst_ClientFolders : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void oneKind_data();
    void oneKind();
};

void tst_ClientFolders::initTestCase()
{
#ifdef Q_OS_WIN
    if (!underWine())
        QSKIP(kWineOnly);
#endif
    QVERIFY2(TestHome::prepare(), "the test must run in its own home (through ctest)");
}

void tst_ClientFolders::oneKind_data()
{
    QTest::addColumn<ClientLayout>("layout");
    QTest::addColumn<QString>("kind");
    for (const ClientLayout layout : {ClientLayout::Classic, ClientLayout::Current}) {
        for (const char *kind : {"piccache", "file", "pic", "video"})
            QTest::addRow("%s, %s", layout == ClientLayout::Classic ? "WeChat Files" : "xwechat_files", kind)
                << layout << QString::fromLatin1(kind);
    }
}

void tst_ClientFolders::oneKind()
{
    QFETCH(ClientLayout, layout);
    QFETCH(QString, kind);
    const QMap<QString, QStringList> moves = layout == ClientLayout::Classic ? classicMoves() : currentMoves();
    const QStringList stays = layout == ClientLayout::Classic ? classicStays() : currentStays();

    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString root = base.filePath(QStringLiteral("wxid_k2m7q9x4ab12_3f1c"));
    for (const QStringList &items : moves)
        for (const QString &item : items)
            QVERIFY(makeOld(root, item));
    for (const QString &item : stays)
        QVERIFY(makeOld(root, item));

    RunRequest request;
    request.rootText = root;
    request.kinds = {findCategory(kind)};
    QVERIFY(request.kinds.constFirst());
    const RunResult result = runCleaning(request);

    const QMap<QString, TestHome::TrashEntry> trash = TestHome::entries();
    int files = 0, folders = 0;
    for (auto it = moves.cbegin(); it != moves.cend(); ++it) {
        for (const QString &item : it.value()) {
            const QString path = root + QLatin1Char('/') + item;
            const bool moved = it.key() == kind;
            QVERIFY2(QFileInfo::exists(path) != moved, qPrintable(item));
            QCOMPARE(trash.contains(TestHome::recordedPath(path)), moved);
            if (moved)
                ++(QFileInfo(item).fileName().contains(QLatin1Char('.')) ? files : folders);
        }
    }
    for (const QString &item : stays)
        QVERIFY2(QFileInfo::exists(root + QLatin1Char('/') + item), qPrintable(item));
    if (layout == ClientLayout::Current)
        QVERIFY2(QFileInfo(root + QLatin1Char('/') + QLatin1String(kChat) + QLatin1String("/2019-05")).isDir(),
                 "a chat's month folder went with its pictures");
    QCOMPARE(result.files, files);
    QCOMPARE(result.folders, folders);
    QCOMPARE(result.stayed.total(), 0);
}

QTEST_MAIN(tst_ClientFolders)
#include "tst_clientfolders.moc"
