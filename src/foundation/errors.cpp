/*
 * Maps errno values and Qt file errors to the program's error numbers and gives each number a
 * description. It also shows the two failure boxes: ReportError for a failed operation, with an
 * offer to open the support page on Yes, and AskReadError for an unreadable file, which asks
 * Abort, Retry or Ignore. Each call is counted in an atomic counter, readable through
 * ReportErrorCount and AskReadErrorCount. In batch mode each writes a note to the batch log, and
 * AskReadError then answers Ignore without a box. Both catch every exception, so reporting a
 * failure never throws.
 */
#include "foundation/errors.h"
#include "platform/nativepath.h"

#include <atomic>
#include <new>

#include "foundation/lib.h"
#include "foundation/navigate.h"
#include "foundation/stringtable.h"
#include "platform/ui.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// True while ReportError handles a Yes answer: a failure to open the support page is then
// reported once more, but that second box does not try to open the page again.
bool g_openingSupportPage = false;

// Incremented first, so a call is counted even when its box fails; atomic, so calls from any
// thread count.
std::atomic<long long> g_reportErrors{0};
std::atomic<long long> g_readErrors{0};

} // namespace

// what() is the description of number, with ": " and detail added only when detail is non-empty;
// e.g. 53 with detail x gives "File not found: x".
AppError::AppError(int number, const QString& detail)
    : std::runtime_error((detail.isEmpty() ? ErrDescription(number)
                                           : ErrDescription(number) + QStringLiteral(": ") + detail)
                             .toStdString()),
      m_number(number), m_detail(detail)
{
}

// Several errno values share a number: EACCES, EPERM and EROFS all become permission denied. Any
// value not listed becomes the general path/file access error.
int ErrNumberFromErrno(int err)
{
    switch (err) {
    case ENOENT: return errFileNotFound;
    case EACCES:
    case EPERM:
    case EROFS: return errPermissionDenied;
    case ENOTDIR: return errPathNotFound;
    case EEXIST: return errFileExists;
    case ENOSPC:
    case EDQUOT: return errDiskFull;
    case EIO: return errDeviceIO;
    case ENOMEM: return errOutOfMemory;
    case EMFILE:
    case ENFILE: return errTooManyFiles;
    default: return errPathFileAccess;
    }
}

// NoError gives 0 whatever err is; otherwise a nonzero err decides through ErrNumberFromErrno
// before the Qt error kind is looked at.
int ErrNumberFromFileError(QFileDevice::FileError error, int err)
{
    if (error == QFileDevice::NoError)
        return 0;
    if (err != 0)
        return ErrNumberFromErrno(err);
    switch (error) {
    case QFileDevice::NoError: return 0;
    case QFileDevice::ReadError:
    case QFileDevice::WriteError:
    case QFileDevice::FatalError:
    case QFileDevice::PositionError:
    case QFileDevice::TimeOutError: return errDeviceIO;
    case QFileDevice::ResourceError: return errDiskFull;
    case QFileDevice::PermissionsError: return errPermissionDenied;
    case QFileDevice::OpenError:
    case QFileDevice::AbortError:
    case QFileDevice::RemoveError:
    case QFileDevice::RenameError:
    case QFileDevice::ResizeError:
    case QFileDevice::UnspecifiedError:
    case QFileDevice::CopyError: return errPathFileAccess;
    }
    // Reached only for a value outside the listed enumerators.
    return errPathFileAccess;
}

int ErrNumberFromFile(const QFileDevice& file)
{
    const QFileDevice::FileError error = file.error();
    if (error == QFileDevice::OpenError) {
        // Look the path up as the open did (following links): a link to nothing is a missing
        // file, a loop of links or a folder that may not be searched says so through errno.
        const QByteArray name = platform::toNative(file.fileName());
        struct stat st {};
        if (::stat(name.constData(), &st) != 0) {
            const int err = errno;
            if (err != ENOENT)
                return ErrNumberFromErrno(err);
            const QFileInfo info(file.fileName());
            // The parent folder decides: if it exists, the file itself is missing; if not, the
            // path is. E.g. /a/b.txt with /a present gives file not found.
            return QFileInfo(info.absolutePath()).isDir() ? errFileNotFound : errPathNotFound;
        }
        // The file exists but cannot be read by this process. When both stat and access succeed,
        // the Qt error decides below.
        if (::access(name.constData(), R_OK) != 0)
            return errPermissionDenied;
    }
    return ErrNumberFromFileError(error);
}

// Any number not listed, 0 included, gets the generic text, so every number has a description.
QString ErrDescription(int number)
{
    switch (number) {
    case 3: return QStringLiteral("Return without GoSub");
    case 5: return QStringLiteral("Invalid procedure call or argument");
    case 6: return QStringLiteral("Overflow");
    case 7: return QStringLiteral("Out of memory");
    case 9: return QStringLiteral("Subscript out of range");
    case 11: return QStringLiteral("Division by zero");
    case 13: return QStringLiteral("Type mismatch");
    case 52: return QStringLiteral("Bad file name or number");
    case 53: return QStringLiteral("File not found");
    case 54: return QStringLiteral("Bad file mode");
    case 55: return QStringLiteral("File already open");
    case 57: return QStringLiteral("Device I/O error");
    case 58: return QStringLiteral("File already exists");
    case 61: return QStringLiteral("Disk full");
    case 62: return QStringLiteral("Input past end of file");
    case 67: return QStringLiteral("Too many files");
    case 68: return QStringLiteral("Device unavailable");
    case 70: return QStringLiteral("Permission denied");
    case 71: return QStringLiteral("Disk not ready");
    case 75: return QStringLiteral("Path/File access error");
    case 76: return QStringLiteral("Path not found");
    case 91: return QStringLiteral("Object variable or With block variable not set");
    case 93: return QStringLiteral("Invalid pattern string");
    case 429: return QStringLiteral("ActiveX component can't create object");
    default: return QStringLiteral("Application-defined or object-defined error");
    }
}

QString ReportErrorText(int number, const QString& caption)
{
    // The number appears twice: as its description and as digits, between entries 4006 and 4008.
    return caption + kCrLf + LoadResStringOr(1324) + ErrDescription(number) + LoadResStringOr(4007) +
           LoadResStringOr(4006) + QString::number(number) + LoadResStringOr(4008) + kCrLf +
           LoadResStringOr(1325) + LoadResStringOr(5004) + LoadResStringOr(1326) + kCrLf +
           LoadResStringOr(1327);
}

QString AskReadErrorText(int number, const QString& path)
{
    return LoadResStringOr(2000) + QLatin1Char(' ') + QString::number(number) + LoadResStringOr(4003) +
           QLatin1Char(' ') + ErrDescription(number) + kCrLf + path + kCrLf + LoadResStringOr(1323);
}

long long ReportErrorCount() { return g_reportErrors.load(); }
long long AskReadErrorCount() { return g_readErrors.load(); }

void ReportError(int number, const QString& caption)
{
    ++g_reportErrors;
    try {
        if (InBatch())
            lib().gBatch->note(QStringLiteral("failure: ") + caption + QStringLiteral(" ")
                               + ErrDescription(number) + QStringLiteral(" (") + QString::number(number)
                               + QLatin1Char(')'));
        const int answer = platform::ui().messageBox(ReportErrorText(number, caption), platform::MsgButtons::YesNo,
                                                     platform::MsgIcon::Exclamation, LoadResStringOr(2000));
        if (answer != platform::ansYes || g_openingSupportPage)
            return;
        // If NavigateURL throws, the catch clears the flag, so a later report may offer to open
        // the page again.
        g_openingSupportPage = true;
        NavigateURL(LoadResStringOr(5002));
        g_openingSupportPage = false;
    } catch (...) {
        // Telling the user about a failure must never fail itself.
        g_openingSupportPage = false;
    }
}

int AskReadError(int number, const QString& path)
{
    ++g_readErrors;
    try {
        // In batch mode no box is shown: the answer is Ignore, and the note says the file joins no
        // group.
        if (InBatch()) {
            lib().gBatch->note(QStringLiteral("read error ") + QString::number(number) + QStringLiteral(" (")
                               + ErrDescription(number) + QStringLiteral("): ") + path
                               + QStringLiteral(" - answered Ignore: the file joins no group"));
            return platform::ansIgnore;
        }
        return platform::ui().messageBox(AskReadErrorText(number, path), platform::MsgButtons::AbortRetryIgnore,
                                         platform::MsgIcon::Critical, platform::programTitle());
    } catch (...) {
        // A failing box gives ansNone, which is none of Abort, Retry or Ignore.
        return platform::ansNone;
    }
}

// An AppError keeps its own number, std::bad_alloc becomes out of memory, and any other exception
// the general path/file access error.
int ErrNumberOf(const std::exception& e)
{
    if (const auto* app = dynamic_cast<const AppError*>(&e))
        return app->number();
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return errOutOfMemory;
    return errPathFileAccess;
}
