/*
 * Wraps QSaveFile: open checks the final target and starts the temporary file, write passes each
 * buffer through and fails the whole file on any shortfall, and commit or cancel ends it. The
 * reason for the first failure is stored once, and m_failed then refuses every later call.
 */
#include "platform/atomicfile.h"
#include "platform/nativepath.h"

#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The file a write to path lands in: the end of its chain of symbolic links.
QString finalTarget(const QString& path)
{
    QFileInfo fi(path);
    // At most 64 links are followed, so a loop of links ends.
    for (int depth = 0; depth < 64 && fi.isSymLink(); ++depth)
        fi.setFile(fi.symLinkTarget());
    return fi.filePath();
}

// Syncs the folder that holds path, so that the new name itself survives a crash.
void syncFolderOf(const QString& path)
{
    const QByteArray dir = toNative(QFileInfo(path).absolutePath());
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened is skipped; the new file is already in place.
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

AtomicFile::AtomicFile(const QString& path) : m_path(path) {}

AtomicFile::~AtomicFile() { cancel(); }

void AtomicFile::fail(int err, QFileDevice::FileError fileError, const QString& text)
{
    // Only the first failure is recorded, so the error accessors keep its reason.
    if (!m_failed) {
        m_failed = true;
        m_errno = err;
        m_fileError = fileError;
        m_errorString = text;
    }
    cancel();
}

bool AtomicFile::open()
{
    if (m_file || m_failed)
        return false;
    const QByteArray target = toNative(finalTarget(m_path));
    struct stat st {};
    // A target that does not exist passes, since stat fails; an existing folder gives EISDIR and
    // any other file that is not regular gives EINVAL.
    if (::stat(target.constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        m_failed = true;
        m_errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        m_fileError = QFileDevice::OpenError;
        m_errorString = QStringLiteral("not a regular file");
        return false;
    }
    m_file = std::make_unique<QSaveFile>(m_path);
    // Unbuffered: every write reaches the file descriptor at once, so that a short write is
    // seen by the write that caused it.
    errno = 0;
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        // errno was zeroed before open, so 0 here means the failing call set none.
        const int err = errno;
        const QFileDevice::FileError fe = m_file->error();
        const QString text = m_file->errorString();
        m_file.reset();
        m_failed = true;
        m_errno = err;
        m_fileError = fe;
        m_errorString = text;
        return false;
    }
    return true;
}

bool AtomicFile::write(QByteArrayView data)
{
    if (!m_file || m_failed)
        return false;
    if (data.isEmpty())
        return true;
    // With a limit of 10, 6 bytes written and 8 more given, room is 4: those 4 bytes go out, then
    // the file fails with ENOSPC.
    if (m_failAfter >= 0 && m_written + data.size() > m_failAfter) {
        const qint64 room = m_failAfter - m_written;
        if (room > 0)
            m_file->write(data.data(), room);
        fail(ENOSPC, QFileDevice::ResourceError, QStringLiteral("No space left on device"));
        return false;
    }
    errno = 0;
    const qint64 n = m_file->write(data.data(), data.size());
    if (n != data.size()) {
        const int err = errno;
        // A short write that set no errno counts as EIO, and one for which the device reports no
        // error counts as a WriteError.
        fail(err == 0 ? EIO : err,
             m_file->error() == QFileDevice::NoError ? QFileDevice::WriteError : m_file->error(),
             m_file->errorString());
        return false;
    }
    m_written += n;
    return true;
}

bool AtomicFile::commit()
{
    if (!m_file || m_failed) {
        cancel();
        return false;
    }
    // An error left on the device by an earlier write stops the commit, so that file is never put
    // in place.
    if (m_file->error() != QFileDevice::NoError) {
        fail(EIO, m_file->error(), m_file->errorString());
        return false;
    }
    errno = 0;
    const bool ok = m_file->commit();
    if (!ok) {
        const int err = errno;
        m_failed = true;
        m_errno = err == 0 ? EIO : err;
        m_fileError = m_file->error();
        m_errorString = m_file->errorString();
        m_file.reset();
        return false;
    }
    m_file.reset();
    // The folder synced is that of the end of the link chain, not that of m_path when m_path is a
    // link.
    syncFolderOf(finalTarget(m_path));
    return true;
}

void AtomicFile::cancel()
{
    if (!m_file)
        return;
    m_file->cancelWriting();
    m_file->commit(); // after cancelWriting this only removes the temporary file
    m_file.reset();
}

} // namespace platform
