#pragma once
// Small helpers to build test fixtures on real files in a temporary folder.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace testing_support {

class TempTree {
public:
    TempTree();
    // Removes the folder and everything in it by their bytes (names that are not UTF-8, which
    // Qt's own removal cannot name, included).
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;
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
    // Writes a file whose relative name is given as bytes (they need not be UTF-8), making its
    // folders; returns its absolute path in the program's lossless text form (fromNative).
    QString writeBytes(const QByteArray& rel, const QByteArray& content);

private:
    QTemporaryDir m_dir;
};

} // namespace testing_support
