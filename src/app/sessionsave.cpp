/*
 * Saves a session through platform::AtomicFile and turns a failure into an error number.
 * SaveSessionFile opens the file, streams WriteSession's bytes into it, and commits only when
 * neither the sink nor a path row failed. Every failing path cancels the file. The test write
 * limit is kept in an atomic and read once per save.
 */
#include "app/sessionsave.h"

#include "foundation/errors.h"
#include "platform/atomicfile.h"

#include <atomic>

namespace {

std::atomic<qint64> g_writeLimit{-1};

} // namespace

void SetSessionWriteLimit(qint64 bytes) { g_writeLimit.store(bytes); }

int AtomicFileFailureNumber(const platform::AtomicFile& f)
{
    if (f.errnoValue() != 0)
        return ErrNumberFromErrno(f.errnoValue());
    const int n = ErrNumberFromFileError(f.fileError());
    return n != 0 ? n : errDeviceIO;
}

SessionSave SaveSessionFile(const QString& path, const SessionScope& scope,
                            const std::array<const ResultModel*, kSessionLists>& lists)
{
    SessionSave save;
    platform::AtomicFile file(path);
    file.setFailAfter(g_writeLimit.load());
    save.ok = file.open();
    if (save.ok) {
        save.report = WriteSession(scope, lists, [&file](QByteArrayView b) { return file.write(b); });
        // This return comes before failureNumber is set, so it stays 0: no file error caused the
        // failure.
        if (save.report.badPathRow >= 0) {
            file.cancel();
            save.ok = false;
            return save;
        }
        save.ok = save.report.ok() && file.commit();
    }
    if (!save.ok) {
        file.cancel();
        save.failureNumber = AtomicFileFailureNumber(file);
    }
    return save;
}
