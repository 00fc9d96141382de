// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/storageplaces.h"

#include <QTextCodec>

QString folderOfClientSettings(const QByteArray &content, const QString &documents)
{
    QString text;
    if (content.startsWith("\xff\xfe")) {
        text =
            QString::fromUtf16(reinterpret_cast<const char16_t *>(content.constData() + 2), (content.size() - 2) / 2);
    } else {
        // The client writes it in UTF-8 or in the system's own code page.
        QTextCodec::ConverterState state;
        text = QTextCodec::codecForName("UTF-8")->toUnicode(content.constData(), content.size(), &state);
        if (state.invalidChars > 0)
            text = QString::fromLocal8Bit(content);
        if (text.startsWith(QChar(0xfeff)))
            text.remove(0, 1);
    }
    text = text.section(QLatin1Char('\n'), 0, 0).remove(QChar()).trimmed();
    if (text.compare(QLatin1String("MyDocument:"), Qt::CaseInsensitive) == 0)
        return documents;
    // A folder with a drive letter or on a share; anything else is not one.
    const bool drive = text.size() >= 3 && text.at(0).isLetter() && text.at(1) == QLatin1Char(':')
                       && (text.at(2) == QLatin1Char('\\') || text.at(2) == QLatin1Char('/'));
    const bool share = text.startsWith(QLatin1String("\\\\"));
    return drive || share ? text : QString();
}
