#pragma once
// Unexpected failures: their numbers, their standard descriptions, and the two boxes that tell
// the user about them.
//
// Every failure carries a signed 32-bit number in the numbering the program has always used
// (53 file not found, 70 permission denied, ...), so that callers can test for a number and the
// failure box shows the number the user may quote to support. Linux failures (errno values, Qt
// file errors) are mapped onto that numbering here.

#include <QFileDevice>
#include <QString>
#include <stdexcept>

enum ErrNumber : int {
    errInvalidCall = 5,
    errOutOfMemory = 7,
    errBadFileNameOrNumber = 52,
    errFileNotFound = 53,
    errDeviceIO = 57,
    errFileExists = 58,
    errDiskFull = 61,
    errTooManyFiles = 67,
    errPermissionDenied = 70,
    errPathFileAccess = 75,
    errPathNotFound = 76,
    errObjectNotSet = 91,
    errInvalidPattern = 93,
    errCantCreateObject = 429,
};

// An unexpected failure on its way to a procedure's failure path. what() gives the standard
// description of the number, followed by the detail when there is one.
class AppError : public std::runtime_error {
public:
    explicit AppError(int number, const QString& detail = QString());
    int number() const { return m_number; }
    QString detail() const { return m_detail; }
private:
    int m_number;
    QString m_detail;
};

// The number for an errno value (ENOENT 53, EACCES/EPERM 70, ENOTDIR 76, EEXIST 58, ENOSPC 61,
// EIO 57, ENOMEM 7, EMFILE/ENFILE 67, anything else 75).
int ErrNumberFromErrno(int err);
// The number for a Qt file error, with errno as the file device left it where that tells more
// (a non-zero err wins over the Qt error). NoError gives 0.
int ErrNumberFromFileError(QFileDevice::FileError error, int err = 0);
// The number for the last failure of a file device. An open failure is told more precisely by
// looking the path up again: a missing file (also a link to nothing) is 53, 76 when its folder
// is missing too; an existing one that cannot be read 70; a loop of links 75. The lookup
// knows nothing of the open mode: a file that could not be created is better told by the
// errno of the failing call (ErrNumberFromErrno). NoError gives 0.
int ErrNumberFromFile(const QFileDevice& file);

// The number of a failure caught as an exception: an AppError's own number, 7 for memory
// exhaustion, 75 for anything else.
int ErrNumberOf(const std::exception& e);

// The standard description of an error number ("File not found" for 53, ...); numbers without a
// description of their own give "Application-defined or object-defined error".
QString ErrDescription(int number);

// The texts of the two boxes, built as ReportError and AskReadError show them. Missing string
// table entries leave their piece empty.
QString ReportErrorText(int number, const QString& caption);
QString AskReadErrorText(int number, const QString& path);

// Tells the user about an unexpected failure: a Yes/No box titled "Error" with the caption, the
// description and number, the support address and the question whether to visit the support
// page; Yes opens that page (string 5002) through NavigateURL. A page that cannot be opened is
// reported once more under "NavigateURL Error"; a Yes in that second box opens nothing, so the
// two boxes cannot chase each other. Missing string-table entries leave their piece empty.
// Never throws.
void ReportError(int number, const QString& caption);

// Asks what to do about a file that cannot be read during a content comparison. Returns
// platform::ansAbort, ansRetry or ansIgnore; 0 when the box could not be shown. In a batch run
// nothing is shown: the question is logged and answered Ignore (the file joins no group).
int AskReadError(int number, const QString& path);

// How many times ReportError and AskReadError were called since the program started. A batch
// run reads them around each step: a failure box means the step may be incomplete.
long long ReportErrorCount();
long long AskReadErrorCount();
