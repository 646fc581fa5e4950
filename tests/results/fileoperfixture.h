#pragma once
// Fixtures of the file-operation tests: rows for real files, and file contents.

#include "platform/nativepath.h"
#include "results/resultmodel.h"
#include "results/rowtext.h"

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

namespace fileoper_test {

// Appends a row for the file at path as the search lists it (size, time, device and inode).
inline int addRow(ResultModel& m, const QString& path, std::int64_t group, bool marked)
{
    struct stat st {};
    const bool ok = ::stat(platform::toNative(path).constData(), &st) == 0;
    m.appendFile(path, ok ? st.st_size : -1, group, ok ? st.st_mtim.tv_sec : kNoDate, nullptr,
                 ok ? st.st_dev : 0, ok ? st.st_ino : 0);
    const int r = m.count() - 1;
    m.setMarked(r, marked);
    return r;
}

inline QByteArray content(int seed, int size = 3000)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 13 + seed * 101 + i / 97) & 0xff);
    return b;
}

} // namespace fileoper_test
