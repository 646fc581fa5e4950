#pragma once
// Writing a file whole or not at all (session files, CSV exports).
//
// The bytes go to a temporary file beside the target; commit() syncs them to the disk and only
// then puts the new file in the target's place in one step, so a reader, a crash or a failure
// at any point sees either the old file, byte for byte, or the whole new one. A failed or
// abandoned write leaves no temporary file behind.
//
// Every write must be taken whole: a short write (a full disk, a file-size limit) fails the
// file at once, and a failed file can never be committed. A target that is a symbolic link is
// replaced through the link (the link stays), and an existing target keeps its permission bits.
// A target that exists and is not a regular file (a folder, a FIFO, a device) is refused.

#include <QByteArrayView>
#include <QFileDevice>
#include <QString>
#include <memory>

class QSaveFile;

namespace platform {

class AtomicFile {
public:
    explicit AtomicFile(const QString& path);
    // An uncommitted file is abandoned: its temporary file is removed.
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Starts the temporary file. False when it cannot be made (see error()).
    bool open();
    // Writes all of data. False, and the file is failed for good, when any byte was not taken.
    bool write(QByteArrayView data);
    // Syncs the data and puts the file in the target's place. False (target untouched, the
    // temporary file gone) when the file failed before or the sync or the replacing fails.
    bool commit();
    // Abandons the file: the temporary file is removed, the target stays as it was.
    void cancel();

    // The reason of the first failure: the errno of the failing call where one is known (0
    // otherwise), and the file device's error.
    int errnoValue() const { return m_errno; }
    QFileDevice::FileError fileError() const { return m_fileError; }
    QString errorString() const { return m_errorString; }

    // Tests: fail the write that would take the file beyond limit bytes, as a full disk would
    // (negative: no limit).
    void setFailAfter(qint64 limit) { m_failAfter = limit; }

private:
    void fail(int err, QFileDevice::FileError fileError, const QString& text);

    QString m_path;
    std::unique_ptr<QSaveFile> m_file;
    qint64 m_written = 0;
    qint64 m_failAfter = -1;
    bool m_failed = false;
    int m_errno = 0;
    QFileDevice::FileError m_fileError = QFileDevice::NoError;
    QString m_errorString;
};

} // namespace platform
