// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/trashinfo.h"

#include <QtTest>

#include <QRegularExpression>
#include <QSet>

#include <ctime>

using namespace Freedesktop;

// What the trash holds of an item besides the item, read byte for byte
// without a trash: the name it takes, its info file, and the line a run's
// record keeps of it. tst_trash holds the same through real runs and real
// clients; this pins the pieces down in milliseconds.
class tst_TrashInfo : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs each private slot as a test, but pairs a slot ending in _data with its namesake:
    // the test body then runs once per row, fetching the row's columns by name. A test added to
    // the class must be declared among these slots, or it never runs.
    void trashName_data();
    void trashName();
    void cutNamesDifferByAttempt();
    void infoFileContent_data();
    void infoFileContent();
    void pathEncodingOfEveryByte();
    void deletionDateIsLocalTime();
    void recordedPath_data();
    void recordedPath();
    void infoFileOrItsStart_data();
    void infoFileOrItsStart();
    void digest_data();
    void digest();
    void recordLine_data();
    void recordLine();
    void recordLinesAppend();
    void reservationLine_data();
    void reservationLine();
    void notAReservationLine_data();
    void notAReservationLine();
};

// The count is in copies, not bytes: the text is taken up to its terminating zero, so
// repeated("图", 82) gives 82 × 3 = 246 bytes. The size rows below depend on that difference.
static QByteArray repeated(const char *utf8, int times)
{
    return QByteArray(utf8).repeated(times);
}

/// Whether the bytes are whole UTF-8 characters: they come back unchanged
/// through QString.
static bool isWholeUtf8(const QByteArray &bytes)
{
    // Decoding replaces a malformed sequence with U+FFFD, which encodes as EF BF BD. A character
    // cut in half, such as a lone B0, therefore comes back as other bytes and the comparison
    // fails.
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

// The sizes follow from one sum. The info file's suffix takes 10 bytes of the limit, so with 255
// the trash name may have 245. A cut name spends another 10 on its unique part, '~', eight hex
// digits and '~', which leaves 235 for the start and the extension together.
void tst_TrashInfo::trashName_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("attempt");
    // Longest file name allowed, in bytes. The info file's name has to fit it as well, not just
    // the trash name.
    QTest::addColumn<int>("nameMax");
    // The whole trash name when it is the item's name or a numbered one;
    // else the start kept before the unique part.
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<bool>("cut");
    // Includes its dot; empty when the cut name ends with the unique part.
    QTest::addColumn<QByteArray>("extension");

    const QByteArray a235 = QByteArray(235, 'a');
    QTest::newRow("free name") << QByteArray("photo.jpg") << 1 << 255 << QByteArray("photo.jpg") << false
                               << QByteArray();
    QTest::newRow("second try numbered") << QByteArray("photo.jpg") << 2 << 255 << QByteArray("photo.jpg.2") << false
                                         << QByteArray();
    QTest::newRow("tenth try numbered") << QByteArray("Img") << 10 << 255 << QByteArray("Img.10") << false
                                        << QByteArray();
    QTest::newRow("name with blanks and percent")
        << QByteArray("a b%20.jpg") << 1 << 255 << QByteArray("a b%20.jpg") << false << QByteArray();
    QTest::newRow("245 bytes fit beside the suffix")
        << QByteArray(245, 'a') << 1 << 255 << QByteArray(245, 'a') << false << QByteArray();
    // 243 bytes and ".2" make exactly 245. One byte more, in the row with 244, and the numbered
    // form no longer fits, so the name is cut although the item's own name would still have
    // fitted.
    QTest::newRow("numbered name just fits")
        << QByteArray(243, 'a') << 2 << 255 << QByteArray(243, 'a') + ".2" << false << QByteArray();
    QTest::newRow("246 bytes are cut") << QByteArray(246, 'a') << 1 << 255 << a235 << true << QByteArray();
    QTest::newRow("numbered name one byte over") << QByteArray(244, 'a') << 2 << 255 << a235 << true << QByteArray();
    QTest::newRow("extension kept") << QByteArray(250, 'a') + ".jpg" << 1 << 255 << QByteArray(231, 'a') << true
                                    << QByteArray(".jpg");
    // The limit of 16 counts the dot: '.' and 15 letters are kept, and the start shrinks to 245 -
    // 10 - 16 = 219. With 16 letters, as in the next row, the tail is dropped and the start gets
    // the full 235.
    QTest::newRow("extension of 16 bytes kept") << QByteArray(250, 'a') + '.' + QByteArray(15, 'e') << 1 << 255
                                                << QByteArray(219, 'a') << true << '.' + QByteArray(15, 'e');
    QTest::newRow("17 bytes are no extension")
        << QByteArray(240, 'a') + '.' + QByteArray(16, 'e') << 1 << 255 << QByteArray(235, 'a') << true << QByteArray();
    QTest::newRow("leading dot is no extension")
        << '.' + QByteArray(250, 'a') << 1 << 255 << '.' + QByteArray(234, 'a') << true << QByteArray();
    // 78 characters of three bytes are 234 bytes: the 79th would pass 235.
    QTest::newRow("three-byte characters not split")
        << repeated("图", 82) << 1 << 255 << repeated("图", 78) << true << QByteArray();
    // The extension leaves 245 - 10 - 4 = 231 bytes. 57 characters of four bytes take 228 and a
    // 58th would reach 232, so three bytes stay unused rather than holding part of a character.
    QTest::newRow("four-byte characters not split")
        << repeated("😀", 70) + ".jpg" << 1 << 255 << repeated("😀", 57) << true << QByteArray(".jpg");
    QTest::newRow("two-byte characters not split")
        << repeated("é", 130) << 1 << 255 << repeated("é", 117) << true << QByteArray();
    // One byte of the 235 is still free after the 234 letters, but the next character needs three,
    // so the start ends before it.
    QTest::newRow("characters on the cut kept whole")
        << QByteArray(234, 'a') + repeated("图", 5) << 1 << 255 << QByteArray(234, 'a') << true << QByteArray();
    // Bytes that are no UTF-8 (a GBK name: 啊 is B0 A1, both in the range of
    // UTF-8's continuation bytes) are cut where they fall, never to nothing.
    QTest::newRow("GBK bytes cut where they fall")
        << repeated("\xb0\xa1", 130) << 1 << 255 << repeated("\xb0\xa1", 117) + "\xb0" << true << QByteArray();
    QTest::newRow("bytes that are no UTF-8")
        << QByteArray(250, '\xff') << 1 << 255 << QByteArray(235, '\xff') << true << QByteArray();
    // The limit is the caller's to give, not fixed at 255: here 143 - 10 - 10 - 4 = 119 bytes
    // remain for the start.
    QTest::newRow("smaller name limit") << QByteArray(200, 'b') + ".mp4" << 1 << 143 << QByteArray(119, 'b') << true
                                        << QByteArray(".mp4");
}

void tst_TrashInfo::trashName()
{
    QFETCH(QByteArray, name);
    QFETCH(int, attempt);
    QFETCH(int, nameMax);
    QFETCH(QByteArray, start);
    QFETCH(bool, cut);
    QFETCH(QByteArray, extension);

    // The rows are judged in two ways: an uncut name is compared whole, while a cut one is checked
    // piece by piece, because its hex digits are not foretold by the table.
    const QByteArray trashName = trashNameFor(name, attempt, nameMax);
    QVERIFY2(trashName.size() + kInfoSuffixLength <= nameMax, trashName.constData());
    QVERIFY(!trashName.contains('/'));
    if (!cut) {
        QCOMPARE(trashName, start);
        return;
    }
    QVERIFY2(trashName.startsWith(start), trashName.constData());
    QVERIFY(trashName.endsWith(extension));
    // Taking out the expected start and extension must leave the unique part alone, for "extension
    // kept" 245 - 231 - 4 = 10 bytes. This also pins the length of the start: a name that kept
    // more than expected would pass startsWith(), but its surplus bytes would land here and fail
    // the pattern.
    const QByteArray unique = trashName.mid(start.size(), trashName.size() - start.size() - extension.size());
    // Latin-1 turns each byte into one character, so stray bytes reach the pattern instead of
    // being merged or replaced. \z, unlike $, does not let a trailing newline pass.
    QVERIFY2(QRegularExpression(QStringLiteral("\\A~[0-9a-f]{8}~\\z")).match(QString::fromLatin1(unique)).hasMatch(),
             unique.constData());
    // Names that were not UTF-8 to begin with are exempt, since they have no character bounds to
    // keep; the GBK row even ends its start on half a pair.
    if (isWholeUtf8(name))
        QVERIFY(isWholeUtf8(trashName));
}

// Each try of a long name must reach a name of its own, or an item whose
// name is taken could never move.
void tst_TrashInfo::cutNamesDifferByAttempt()
{
    // 90 × 3 + 4 = 274 bytes, over the 245 available, so even the first attempt is cut. The
    // attempts share their start and ".jpg"; only the eight hex digits can tell them apart.
    const QByteArray name = repeated("图", 90) + ".jpg";
    QSet<QByteArray> names;
    for (int attempt = 1; attempt <= 1000; ++attempt)
        names.insert(trashNameFor(name, attempt, 255));
    // The set drops duplicates, so a single collision among the attempts would make it smaller
    // than 1000.
    QCOMPARE(names.size(), 1000);
    QVERIFY(trashNameFor(name, 1, 255) != trashNameFor(name + "x", 1, 255));
}

void tst_TrashInfo::infoFileContent_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("pathLine");

    QTest::newRow("plain") << QByteArray("/home/me/Files/a.jpg") << QByteArray("Path=/home/me/Files/a.jpg");
    QTest::newRow("relative to a mount's top")
        << QByteArray("wxid_1/Files/a.jpg") << QByteArray("Path=wxid_1/Files/a.jpg");
    QTest::newRow("unreserved kept") << QByteArray("/a-b.c_d~e/AZaz09") << QByteArray("Path=/a-b.c_d~e/AZaz09");
    QTest::newRow("blank") << QByteArray("/WeChat Files/x") << QByteArray("Path=/WeChat%20Files/x");
    QTest::newRow("percent") << QByteArray("/100%.jpg") << QByteArray("Path=/100%25.jpg");
    QTest::newRow("reserved") << QByteArray("/a+b=c&d?e#f;g:h@i,j")
                              << QByteArray("Path=/a%2Bb%3Dc%26d%3Fe%23f%3Bg%3Ah%40i%2Cj");
    QTest::newRow("backslash") << QByteArray("/a\\b") << QByteArray("Path=/a%5Cb");
    QTest::newRow("newline") << QByteArray("/a\nb") << QByteArray("Path=/a%0Ab");
    QTest::newRow("Chinese") << QByteArray("/图片") << QByteArray("Path=/%E5%9B%BE%E7%89%87");
    QTest::newRow("not UTF-8") << QByteArray("/a\xff.jpg") << QByteArray("Path=/a%FF.jpg");
    QTest::newRow("control bytes") << QByteArray("/\x01\x1f\x7f", 4) << QByteArray("Path=/%01%1F%7F");
}

void tst_TrashInfo::infoFileContent()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, pathLine);
    // The namespace has to be spelled out: inside the class the plain name finds the test slot
    // infoFileContent() first and hides the function under test. The same holds wherever this call
    // appears in the other tests.
    const QByteArray content = Freedesktop::infoFileContent(path, "2021-03-15T10:00:00");
    // The whole content is compared, so the order of the lines and the final newline count too.
    // The reader depends on both: it gives no path for a file with the date first or cut off.
    QCOMPARE(content, "[Trash Info]\n" + pathLine + "\nDeletionDate=2021-03-15T10:00:00\n");
    QCOMPARE(recordedPathIn(content), path);
    QVERIFY(isInfoFileOrItsStart(content));
}

// The encoder claims to write what Qt's own encoder writes with '/' kept,
// for every byte, and to give back every byte when read.
void tst_TrashInfo::pathEncodingOfEveryByte()
{
    for (int byte = 0; byte < 256; ++byte) {
        const QByteArray path = "/x" + QByteArray(1, char(byte)) + 'y';
        const QByteArray content = Freedesktop::infoFileContent(path, "2021-03-15T10:00:00");
        // Space, for instance, gives "Path=/x%20y". The key in front and the newline behind make
        // contains() match the entire line, so nothing extra can follow the path unnoticed.
        const QByteArray expected = "Path=" + path.toPercentEncoding("/") + '\n';
        QVERIFY2(content.contains(expected), qPrintable(QString::number(byte)));
        // Covers byte 10 as well: a newline in the path is written as %0A and so cannot end the
        // Path line early.
        QCOMPARE(recordedPathIn(content), path);
    }
}

// DeletionDate is the local time, without a zone, as clients read it. A
// zone eight hours from UTC without summer time tells local from UTC.
void tst_TrashInfo::deletionDateIsLocalTime()
{
    const QByteArray oldZone = qgetenv("TZ");
    // POSIX counts zones westward, so "CST-8" means eight hours ahead of UTC. The C library takes
    // up a changed TZ through tzset(), hence a call after setting it and another after putting it
    // back.
    qputenv("TZ", "CST-8");
    ::tzset();
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const QByteArray date = deletionDate();
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    // The zone is restored before anything is checked, because a failing QVERIFY2 returns from the
    // function at once and would leave the changed zone to the tests after it. A null value means
    // TZ was not set, which differs from set but empty.
    if (oldZone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldZone);
    ::tzset();

    const QRegularExpressionMatch parts =
        QRegularExpression(QStringLiteral("\\A(\\d{4}-\\d\\d-\\d\\d)T(\\d\\d:\\d\\d:\\d\\d)\\z"))
            .match(QString::fromLatin1(date));
    QVERIFY2(parts.hasMatch(), date.constData());
    // Reads the text as a time at a fixed offset of +8 hours, whatever zone the process is in by
    // now. Had deletionDate() written UTC, the result would lie 28800 seconds before the clock
    // reading and fail the lower bound.
    const QDateTime wall(QDate::fromString(parts.captured(1), Qt::ISODate),
                         QTime::fromString(parts.captured(2), Qt::ISODate), Qt::OffsetFromUTC, 8 * 3600);
    QVERIFY2(wall.isValid(), date.constData());
    // time() may read a coarser clock than Qt's, a tick behind it.
    QVERIFY2(wall.toSecsSinceEpoch() >= before - 1, date.constData());
    QVERIFY2(wall.toSecsSinceEpoch() <= after, date.constData());
}

void tst_TrashInfo::recordedPath_data()
{
    QTest::addColumn<QByteArray>("info");
    QTest::addColumn<QByteArray>("path");

    QTest::newRow("complete") << QByteArray("[Trash Info]\nPath=/a/b.jpg\nDeletionDate=2021-03-15T10:00:00\n")
                              << QByteArray("/a/b.jpg");
    QTest::newRow("relative") << QByteArray("[Trash Info]\nPath=wxid_1/b.jpg\nDeletionDate=2021-03-15T10:00:00\n")
                              << QByteArray("wxid_1/b.jpg");
    // Lower-case hex digits are accepted when reading, though the writer produces upper-case ones.
    QTest::newRow("encoded bytes decoded")
        << QByteArray("[Trash Info]\nPath=/a%20b%0A%FF%e5%9b%be\nDeletionDate=2021-03-15T10:00:00\n")
        << QByteArray("/a b\n\xff\xe5\x9b\xbe");
    // A path is given only when the date line is complete too. Here the path itself is intact, yet
    // the result is empty, so a half-written file never names a place.
    QTest::newRow("cut inside the date") << QByteArray("[Trash Info]\nPath=/a/b.jpg\nDeletionDate=2021-03")
                                         << QByteArray();
    QTest::newRow("cut before the date") << QByteArray("[Trash Info]\nPath=/a/b.jpg\n") << QByteArray();
    QTest::newRow("cut inside the path") << QByteArray("[Trash Info]\nPath=/a/b") << QByteArray();
    QTest::newRow("header only") << QByteArray("[Trash Info]\n") << QByteArray();
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("the date first, as a run never writes it")
        << QByteArray("[Trash Info]\nDeletionDate=2021-03-15T10:00:00\nPath=/a/b.jpg\n") << QByteArray();
    QTest::newRow("a user's text") << QByteArray("Path=/a/b.jpg\nDeletionDate=x\n") << QByteArray();
}

void tst_TrashInfo::recordedPath()
{
    QFETCH(QByteArray, info);
    QFETCH(QByteArray, path);
    // QByteArray compares null and empty as equal, so the rows without a path ask only for an
    // empty result, not for a null one.
    QCOMPARE(recordedPathIn(info), path);
}

// The counterpart to recordedPathIn(), and looser: any leading piece of an info file counts, even
// where no path can be read from it yet.
void tst_TrashInfo::infoFileOrItsStart_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("infoFile");

    const QByteArray whole = Freedesktop::infoFileContent("/a/b.jpg", "2021-03-15T10:00:00");
    QTest::newRow("complete") << whole << true;
    // 13 bytes of header line, 5 of "Path=" and the first 4 of the path: the content ends at
    // "/a/b".
    QTest::newRow("cut inside the path") << whole.left(22) << true;
    QTest::newRow("cut inside the header") << QByteArray("[Trash") << true;
    // No bytes at all are the start of every info file, so an empty file counts as one.
    QTest::newRow("cut to nothing") << QByteArray() << true;
    QTest::newRow("header and Path= only") << QByteArray("[Trash Info]\nPath=") << true;
    QTest::newRow("the date first") << QByteArray("[Trash Info]\nDeletionDate=2021-03-15T10:00:00\n") << false;
    // The header's text matches, but '\r' stands where the newline must follow.
    QTest::newRow("line ends of Windows") << QByteArray("[Trash Info]\r\nPath=/a\r\n") << false;
    QTest::newRow("a user's text") << QByteArray("notes\n") << false;
    QTest::newRow("a digit alone") << QByteArray("1") << false;
}

void tst_TrashInfo::infoFileOrItsStart()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, infoFile);
    QCOMPARE(isInfoFileOrItsStart(content), infoFile);
}

// The published test vectors of 64-bit FNV-1a.
void tst_TrashInfo::digest_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("digest");

    // With no bytes to mix in, the digest is the algorithm's starting value. "a" then tells FNV-1a
    // from FNV-1, which multiplies before the XOR and gives another result.
    QTest::newRow("empty") << QByteArray() << QByteArray("cbf29ce484222325");
    QTest::newRow("a") << QByteArray("a") << QByteArray("af63dc4c8601ec8c");
    QTest::newRow("foobar") << QByteArray("foobar") << QByteArray("85944171f73967e8");
}

void tst_TrashInfo::digest()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, digest);
    QCOMPARE(infoDigest(content), digest);
}

void tst_TrashInfo::recordLine_data()
{
    QTest::addColumn<QByteArray>("trashName");
    QTest::addColumn<QByteArray>("written");

    QTest::newRow("plain") << QByteArray("a.jpg") << QByteArray("a.jpg");
    QTest::newRow("numbered") << QByteArray("Img.12") << QByteArray("Img.12");
    // Only bytes that would disturb the line are escaped. Bytes of 0x80 and above stay as they
    // are, whether or not they form UTF-8.
    QTest::newRow("Chinese kept as bytes") << QByteArray("图片.jpg") << QByteArray("图片.jpg");
    QTest::newRow("not UTF-8 kept as bytes") << QByteArray("a\xff") << QByteArray("a\xff");
    QTest::newRow("blank") << QByteArray("a b.jpg") << QByteArray("a%20b.jpg");
    QTest::newRow("percent") << QByteArray("100%") << QByteArray("100%25");
    QTest::newRow("newline") << QByteArray("a\nb") << QByteArray("a%0Ab");
    QTest::newRow("tab and DEL") << QByteArray("a\t\x7f") << QByteArray("a%09%7F");
}

// A line is the trash name, encoded where it could pass for the record's
// blank, line end or escape, a blank and the content's digest; read back as
// a later run reads it, it gives the name again.
void tst_TrashInfo::recordLine()
{
    QFETCH(QByteArray, trashName);
    QFETCH(QByteArray, written);
    const QByteArray content = Freedesktop::infoFileContent("/x/" + trashName, "2021-03-15T10:00:00");
    QByteArray record;
    appendRecordLine(&record, trashName, content);
    QCOMPARE(record, written + ' ' + infoDigest(content) + '\n');

    // The newline ends the line and is not part of the digest, so it is taken off before the line
    // is split.
    const QByteArray line = record.left(record.size() - 1);
    // A blank in the name is written as %20, which leaves the separator as the line's only blank;
    // the split at the first one below relies on it.
    QCOMPARE(line.count(' '), 1);
    const int space = line.indexOf(' ');
    QCOMPARE(QByteArray::fromPercentEncoding(line.left(space)), trashName);
    QCOMPARE(line.mid(space + 1), infoDigest(content));
}

void tst_TrashInfo::reservationLine_data()
{
    QTest::addColumn<QByteArray>("trashName");
    // Where the empty item is held: 'f' for files/, 'p' for the item's own place. It is written
    // after a '+'.
    QTest::addColumn<char>("where");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<int>("nanoseconds");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("a file's name in files/") << QByteArray("a.pdf") << 'f' << false << qint64(1799003800) << 0
                                             << QByteArray("a.pdf +f f 1799003800.000000000\n");
    QTest::newRow("a month folder's place") << QByteArray("2018-03.2") << 'p' << true << qint64(1799003800) << 123456789
                                            << QByteArray("2018-03.2 +p d 1799003800.123456789\n");
    // Nanoseconds are padded to nine digits: 7 becomes .000000007. Written as "5.7" it would read
    // as a fraction of seven tenths. The name is escaped as in an info file's line, so the blanks
    // still separate the fields.
    QTest::newRow("a name with a blank and a line end, encoded")
        << QByteArray("a b\nc") << 'f' << false << qint64(5) << 7 << QByteArray("a%20b%0Ac +f f 5.000000007\n");
}

// The line that tells of an empty file or folder held for a rename reads
// back as it was written.
void tst_TrashInfo::reservationLine()
{
    QFETCH(QByteArray, trashName);
    QFETCH(char, where);
    QFETCH(bool, folder);
    QFETCH(qint64, seconds);
    QFETCH(int, nanoseconds);
    QFETCH(QByteArray, written);
    Freedesktop::RecordedReservation reservation;
    reservation.trashName = trashName;
    reservation.where = Freedesktop::ReservedAt(where);
    reservation.folder = folder;
    reservation.modified = {time_t(seconds), long(nanoseconds)};
    QByteArray record;
    Freedesktop::appendReservationLine(&record, reservation);
    QCOMPARE(record, written);

    // The reader is given the line without its newline.
    const std::optional<Freedesktop::RecordedReservation> read =
        Freedesktop::readReservationLine(record.left(record.size() - 1));
    // Must come before the fields are used: a failed QVERIFY leaves the function, so an empty
    // optional is never dereferenced below.
    QVERIFY(read);
    QCOMPARE(read->trashName, trashName);
    QCOMPARE(char(read->where), where);
    QCOMPARE(read->folder, folder);
    QCOMPARE(qint64(read->modified.tv_sec), seconds);
    QCOMPARE(int(read->modified.tv_nsec), nanoseconds);
}

// Apart from the empty line and the info file's line, each row spoils one part of an otherwise
// valid line. The info file's line has a digest of hex digits after the blank, where a reservation
// has '+', which keeps the two kinds apart.
void tst_TrashInfo::notAReservationLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("an info file's line") << QByteArray("a.pdf 0123456789abcdef");
    QTest::newRow("another place than files/ or the item's") << QByteArray("a.pdf +x f 5.000000000");
    QTest::newRow("neither a file nor a folder") << QByteArray("a.pdf +f l 5.000000000");
    QTest::newRow("a time without its nanoseconds") << QByteArray("a.pdf +f f 5");
    QTest::newRow("a time that is no number") << QByteArray("a.pdf +f f five.000000000");
    QTest::newRow("cut short") << QByteArray("a.pdf +f f");
    QTest::newRow("empty") << QByteArray();
}

void tst_TrashInfo::notAReservationLine()
{
    QFETCH(QByteArray, line);
    QVERIFY(!Freedesktop::readReservationLine(line));
}

void tst_TrashInfo::recordLinesAppend()
{
    // The two contents differ by one second in the date and nothing else, as when the same path is
    // trashed twice. Their digests must still differ, since the digest covers the whole content
    // and not just the path.
    const QByteArray first = Freedesktop::infoFileContent("/x/a", "2021-03-15T10:00:00");
    const QByteArray second = Freedesktop::infoFileContent("/x/a", "2021-03-15T10:00:01");
    QByteArray record;
    appendRecordLine(&record, "a", first);
    // The second call must add to the record and leave the first line in place; the comparison
    // below would show an overwritten or reordered one.
    appendRecordLine(&record, "a.2", second);
    QCOMPARE(record, "a " + infoDigest(first) + "\na.2 " + infoDigest(second) + '\n');
    QVERIFY(infoDigest(first) != infoDigest(second));
}

// Supplies main() without creating an application object, as these tests need no event loop. The
// .moc include below is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_APPLESS_MAIN(tst_TrashInfo)
#include "tst_trashinfo.moc"
