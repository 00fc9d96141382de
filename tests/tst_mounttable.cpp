// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mounttable.h"

#include <QtTest>

// The reading of a Linux mount table (/proc/self/mountinfo, or the host's
// through Wine's Z: drive): the mount points with the kernel's octal
// escapes undone, the mount a path lies on, and the mounts an item holds.
class tst_MountTable : public QObject
{
    Q_OBJECT

private slots:
    void mountPointField_data();
    void mountPointField();
    void malformedLinesIgnored();
    void deepestMount_data();
    void deepestMount();
    void inside_data();
    void inside();
    void holdsMount_data();
    void holdsMount();
};

/// A line of mountinfo with `point` as its mount point field, as the kernel
/// writes it.
static QByteArray mountLine(int id, const QByteArray &point, const QByteArray &type = "ext4")
{
    // The mount point is the fifth field, after the root of the mount and before its options. It
    // goes in as given, so a blank in it must already be written as \040, or it would shift the
    // fields behind it.
    return QByteArray::number(id) + " 1 8:1 / " + point + " rw,relatime shared:1 - " + type + " /dev/sda1 rw\n";
}

// Takes the points already escaped and keeps their order, with ids counting up from 20.
static QByteArray tableOf(const QList<QByteArray> &escapedPoints)
{
    QByteArray table;
    int id = 20;
    for (const QByteArray &point : escapedPoints)
        table += mountLine(id++, point);
    return table;
}

void tst_MountTable::mountPointField_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QByteArray>("point");

    QTest::newRow("root") << QByteArray("/") << QByteArray("/");
    QTest::newRow("plain") << QByteArray("/media/me/disk") << QByteArray("/media/me/disk");
    // Octal 040 is 4 * 8 = 32, the blank. The doubled backslash is C++ spelling: the field itself
    // holds one.
    QTest::newRow("blank") << QByteArray("/media/me/My\\040Disk") << QByteArray("/media/me/My Disk");
    QTest::newRow("blank at the end") << QByteArray("/media/a\\040") << QByteArray("/media/a ");
    QTest::newRow("two blanks in a row") << QByteArray("/m/a\\040\\040b") << QByteArray("/m/a  b");
    QTest::newRow("tab") << QByteArray("/m/a\\011b") << QByteArray("/m/a\tb");
    // The table has to be cut into lines before escapes are undone: a newline decoded first would
    // break this mount's line in two.
    QTest::newRow("newline") << QByteArray("/m/a\\012b") << QByteArray("/m/a\nb");
    QTest::newRow("backslash") << QByteArray("/m/a\\134b") << QByteArray("/m/a\\b");
    // \134 gives a backslash, and reading goes on behind it. A second pass over the result would
    // take that backslash and the 040 for another escape and give a blank.
    QTest::newRow("backslash then digits") << QByteArray("/m/\\134040") << QByteArray("/m/\\040");
    QTest::newRow("hash") << QByteArray("/m/\\043x") << QByteArray("/m/#x");
    QTest::newRow("UTF-8 as it is") << QByteArray("/media/我的盘") << QByteArray("/media/我的盘");
    // Nothing the kernel writes, read as it stands rather than guessed at.
    QTest::newRow("escape cut short at the end") << QByteArray("/m/a\\04") << QByteArray("/m/a\\04");
    QTest::newRow("backslash at the end") << QByteArray("/m/a\\") << QByteArray("/m/a\\");
    QTest::newRow("not octal") << QByteArray("/m/\\089") << QByteArray("/m/\\089");
    // A number parser that accepts a sign would read these three characters, and +12 in the next
    // row would come out as 10, a newline. Each of the three must be an octal digit.
    QTest::newRow("sign after the backslash") << QByteArray("/m/\\-12") << QByteArray("/m/\\-12");
    QTest::newRow("plus after the backslash") << QByteArray("/m/\\+12") << QByteArray("/m/\\+12");
    // Octal 777 is 7 * 64 + 7 * 8 + 7 = 511, more than the 255 a byte can hold, so the text is
    // kept instead of being cut to fit.
    QTest::newRow("beyond a byte") << QByteArray("/m/\\777") << QByteArray("/m/\\777");
}

void tst_MountTable::mountPointField()
{
    QFETCH(QByteArray, field);
    QFETCH(QByteArray, point);
    // The root's line comes first, so the comparison also checks that the points keep the order of
    // the table.
    const QByteArray table = mountLine(1, "/") + mountLine(22, field);
    QCOMPARE(mountPoints(table), QVector<QByteArray>({"/", point}));
}

void tst_MountTable::malformedLinesIgnored()
{
    // Between and after the two good lines stand an empty line, a line that ends after its fourth
    // field, before any mount point, and a last word with no newline. Each is skipped without
    // ending the reading.
    const QByteArray table = mountLine(1, "/") + "\n" + "22 1 8:1 /\n" + mountLine(23, "/home") + "garbage";
    QCOMPARE(mountPoints(table), QVector<QByteArray>({"/", "/home"}));
    QVERIFY(mountPoints(QByteArray()).isEmpty());
}

void tst_MountTable::deepestMount_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("mount");

    const QByteArray table = tableOf({"/", "/home", "/home/me/data", "/media/me/My\\040Disk", "/mnt", "/mnt/a"});
    QTest::newRow("on the root") << table << QByteArray("/usr/share") << QByteArray("/");
    QTest::newRow("the root itself") << table << QByteArray("/") << QByteArray("/");
    QTest::newRow("on a mount") << table << QByteArray("/home/me/x") << QByteArray("/home");
    QTest::newRow("the mount point itself") << table << QByteArray("/home") << QByteArray("/home");
    // The path lies in "/", "/home" and "/home/me/data" alike; the longest of them is the answer.
    QTest::newRow("deepest of nested mounts")
        << table << QByteArray("/home/me/data/WeChat Files/wxid_1") << QByteArray("/home/me/data");
    // "/home/me/data" is a prefix of this path as text, but the next character is 'b' and not a
    // slash, so the answer falls back to "/home".
    QTest::newRow("a name that only starts like a mount")
        << table << QByteArray("/home/me/database") << QByteArray("/home");
    QTest::newRow("a sibling of a mount") << table << QByteArray("/homework") << QByteArray("/");
    QTest::newRow("a mount point with a blank")
        << table << QByteArray("/media/me/My Disk/wxid_1") << QByteArray("/media/me/My Disk");
    // Paths are compared with decoded points and are not decoded themselves: a folder whose real
    // name contains \040 is not the mount with the blank, which leaves only the root.
    QTest::newRow("the escaped name is not the point")
        << table << QByteArray("/media/me/My\\040Disk/x") << QByteArray("/");
    QTest::newRow("a table without the root") << tableOf({"/home"}) << QByteArray("/usr") << QByteArray();
    QTest::newRow("an empty table") << QByteArray() << QByteArray("/home/me") << QByteArray();
}

void tst_MountTable::deepestMount()
{
    QFETCH(QByteArray, table);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, mount);
    // No mount found is expected as an empty QByteArray, and QByteArray compares null and empty as
    // equal, so this does not tell the two apart.
    QCOMPARE(deepestMountPoint(table, path), mount);
}

void tst_MountTable::inside_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("folder");
    QTest::addColumn<bool>("inside");

    QTest::newRow("below") << QByteArray("/a/b") << QByteArray("/a") << true;
    QTest::newRow("deep below") << QByteArray("/a/b/c/d") << QByteArray("/a/b") << true;
    QTest::newRow("the folder itself") << QByteArray("/a") << QByteArray("/a") << true;
    // The root already ends in a slash. A check that appends one to the folder would look for "//"
    // here and miss the path.
    QTest::newRow("anything under the root") << QByteArray("/a") << QByteArray("/") << true;
    QTest::newRow("the root under the root") << QByteArray("/") << QByteArray("/") << true;
    QTest::newRow("same start, other name") << QByteArray("/ab") << QByteArray("/a") << false;
    QTest::newRow("above") << QByteArray("/a") << QByteArray("/a/b") << false;
    QTest::newRow("beside") << QByteArray("/b/a") << QByteArray("/a") << false;
    QTest::newRow("a relative path under the root") << QByteArray("a") << QByteArray("/") << false;
}

void tst_MountTable::inside()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, folder);
    QFETCH(bool, inside);
    QCOMPARE(isInside(path, folder), inside);
}

// The item is the folder joined with the name by a slash, and it holds a mount that lies on it or
// below it. Mounts above the item do not count, which is why "/" in the lists gives no true by
// itself.
void tst_MountTable::holdsMount_data()
{
    QTest::addColumn<QByteArray>("folder");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QVector<QByteArray>>("mounts");
    QTest::addColumn<bool>("holds");

    const QByteArray files = "/data/Files";
    QTest::newRow("a mount on the item") << files << QByteArray("2019-05")
                                         << QVector<QByteArray>{"/", "/data/Files/2019-05"} << true;
    QTest::newRow("a mount deep inside it")
        << files << QByteArray("2019-05") << QVector<QByteArray>{"/", "/data/Files/2019-05/a/b"} << true;
    QTest::newRow("a mount on a sibling")
        << files << QByteArray("2019-05") << QVector<QByteArray>{"/", "/data/Files/2019-050"} << false;
    QTest::newRow("the folder itself a mount")
        << files << QByteArray("2019-05") << QVector<QByteArray>{"/", "/data/Files"} << false;
    QTest::newRow("mounts elsewhere") << files << QByteArray("2019-05")
                                      << QVector<QByteArray>{"/", "/home", "/data/Video/2019-05"} << false;
    QTest::newRow("a name with a blank") << files << QByteArray("2019-05 x")
                                         << QVector<QByteArray>{"/data/Files/2019-05 x/m"} << true;
    // The join must give "/mnt" and not "//mnt", or the mount would not be found.
    QTest::newRow("an item of the root") << QByteArray("/") << QByteArray("mnt") << QVector<QByteArray>{"/", "/mnt"}
                                         << true;
    QTest::newRow("no mounts") << files << QByteArray("2019-05") << QVector<QByteArray>() << false;
    // Joining an empty folder with the name would give "/2019-05", which is in the list. The
    // expected false shows that an empty folder needs an answer of its own before the join.
    QTest::newRow("a folder with no path")
        << QByteArray() << QByteArray("2019-05") << QVector<QByteArray>{"/", "/2019-05"} << false;
}

void tst_MountTable::holdsMount()
{
    QFETCH(QByteArray, folder);
    QFETCH(QByteArray, name);
    QFETCH(QVector<QByteArray>, mounts);
    QFETCH(bool, holds);
    QCOMPARE(holdsMountPoint(folder, name, mounts), holds);
}

// This main creates no application object, which suits tests that only pass byte arrays to
// functions; a test that needs an event loop needs another of Qt Test's main macros.
QTEST_APPLESS_MAIN(tst_MountTable)
#include "tst_mounttable.moc"
