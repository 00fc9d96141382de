// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/keptreason.h"
#include "platform/stayreason.h"

#include <QtTest>

// The words of each reason an item stays or is kept: the log prints them,
// and programs that read what a run reports tell the reasons by their keys,
// so none may be empty or shared by two reasons. The compiler already holds
// each table to its enum's length and order.
class tst_Reasons : public QObject
{
    Q_OBJECT

private slots:
    void wordsSet_data();
    void wordsSet();
};

/// The words `words` has for each of an enum's `count` reasons, in its order.
template <typename Reason> static QStringList wordsOf(int count, const char *(*words)(Reason))
{
    QStringList all;
    for (int reason = 0; reason < count; ++reason)
        all << QString::fromLatin1(words(Reason(reason)));
    return all;
}

void tst_Reasons::wordsSet_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<bool>("keys");

    QTest::newRow("stay reasons' keys") << wordsOf(kStayReasonCount, stayReasonKey) << true;
    QTest::newRow("stay reasons' texts") << wordsOf(kStayReasonCount, stayReasonText) << false;
    QTest::newRow("kept reasons' keys") << wordsOf(kKeptReasonCount, keptReasonKey) << true;
}

void tst_Reasons::wordsSet()
{
    QFETCH(QStringList, words);
    QFETCH(bool, keys);

    // Keys as the log shows them: lower-case words joined by hyphens.
    static const QRegularExpression keyForm(QStringLiteral("^[a-z]+(-[a-z]+)*$"));
    QSet<QString> seen;
    for (int reason = 0; reason < words.size(); ++reason) {
        const QString &word = words.at(reason);
        QVERIFY2(!word.isEmpty(), qPrintable(QStringLiteral("reason %1 has none").arg(reason)));
        if (keys)
            QVERIFY2(keyForm.match(word).hasMatch(), qPrintable(word));
        QVERIFY2(!seen.contains(word), qPrintable(QStringLiteral("reason %1 repeats \"%2\"").arg(reason).arg(word)));
        seen.insert(word);
    }
}

QTEST_APPLESS_MAIN(tst_Reasons)
#include "tst_reasons.moc"
