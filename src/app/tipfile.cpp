/*
 * Turns the tip file's bytes into one string per line and draws a tip position. ReadTipFile loads
 * the whole file with FileReadAll and hands the bytes to ParseTips, MissingFileInstructions builds
 * the text shown when there is no file, and DrawTip picks a 1-based index.
 */
#include "app/tipfile.h"

#include "foundation/stringtable.h"
#include "app/filereadall.h"

#include <QStringDecoder>

namespace tipfile {

QStringList ParseTips(const QByteArray& data)
{
    QByteArray bytes = data;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    // One invalid sequence anywhere makes the whole file Latin-1.
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);

    QStringList tips;
    QString line;
    bool open = false; // a line has begun that no line end has closed yet
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            // CR LF counts as one line end, so CR CR gives an empty tip between them.
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
            tips << line;
            line.clear();
            open = false;
        } else {
            line += c;
            open = true;
        }
    }
    // Example: a, LF, b gives tips a and b; a followed by LF gives only a.
    if (open)
        tips << line;
    return tips;
}

bool ReadTipFile(const QString& path, QStringList& tips)
{
    QByteArray data;
    int err = 0;
    // tips is assigned only after a successful read, so a failure leaves it as it was.
    if (path.isEmpty() || !FileReadAll(path, data, err))
        return false;
    tips = ParseTips(data);
    return true;
}

QString MissingFileInstructions()
{
    const QString file = QString::fromLatin1(kTipFileName);
    return LoadResString(1297) + file + LoadResString(1298) + QStringLiteral("\n\n") +
        LoadResString(1299) + file + LoadResString(1300) + LoadResString(1301);
}

int DrawTip(std::mt19937& generator, int count)
{
    if (count < 1)
        return 1;
    std::uniform_int_distribution<int> d(1, count);
    return d(generator);
}

} // namespace tipfile
