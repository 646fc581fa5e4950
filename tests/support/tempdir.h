#pragma once
// Small helpers to build test fixtures on real files in a temporary folder.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace testing_support {

class TempTree {
public:
    TempTree();
    bool isValid() const { return m_dir.isValid(); }
    // The folder, without a trailing "/".
    QString path() const { return m_dir.path(); }
    // Absolute path of a relative name inside the folder.
    QString abs(const QString& rel) const;
    // Writes a file (making its folders), returns its absolute path.
    QString write(const QString& rel, const QByteArray& content);
    // A file of size bytes whose content is derived from seed; two calls with the same size and
    // seed give identical files.
    QString writePattern(const QString& rel, qint64 size, quint32 seed = 1);
    // Makes a folder (and its parents), returns its absolute path.
    QString mkdir(const QString& rel);

private:
    QTemporaryDir m_dir;
};

} // namespace testing_support
