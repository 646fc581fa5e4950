/*
 * Reads the tips file, splits it into one tip per line and picks a tip number at random.
 * ReadTipFile opens the path without blocking, accepts only a regular file, reads it whole and
 * hands the bytes to ParseTips. MissingFileInstructions builds the message shown when the file is
 * absent, and DrawTip chooses among the tips.
 */
#include "shell/tipfile.h"

#include "foundation/stringtable.h"

#include <QFile>
#include <QStringDecoder>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tipfile {

QStringList ParseTips(const QByteArray& data)
{
    QByteArray bytes = data;
    // A UTF-8 byte-order mark is dropped; bytes that are not valid UTF-8 are read again as
    // Latin-1, one character per byte.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);

    QStringList tips;
    QString line;
    bool open = false; // a line has begun that no line end has closed yet
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // CR, LF and CRLF each end one line, and empty lines stay as empty tips; e.g. "a\r\n\r\nb"
        // gives "a", "", "b".
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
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
    // A last line with no line end is kept; a file that ends in a line end adds no empty tip.
    if (open)
        tips << line;
    return tips;
}

bool ReadTipFile(const QString& path, QStringList& tips)
{
    if (path.isEmpty())
        return false;
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK keeps open from waiting on a FIFO; the fstat check below then turns away anything
    // that is not a regular file.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    QByteArray data;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            data.append(buf, n);
            continue;
        }
        // A read cut short by a signal is retried; any other error drops what was read, and tips
        // stays unchanged.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return false;
        }
        // A read of 0 bytes is the end of the file.
        break;
    }
    ::close(fd);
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
    // A count below 1 gives 1; otherwise every number from 1 to count is equally likely, both ends
    // included.
    if (count < 1)
        return 1;
    std::uniform_int_distribution<int> d(1, count);
    return d(generator);
}

} // namespace tipfile
