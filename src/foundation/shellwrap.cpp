/*
 * Forwards each desktop request to platform::ui(), platform::shell() or the platform folder, mount
 * and version readers; the owner widgets go unused. Routines that call throwing helpers catch
 * std::exception, report it through ReportFailure with their own caption and return an empty or
 * false result. ShowFileProperties and ShowFileDialog let exceptions pass, and ShellOpen swallows
 * everything without reporting. The text form of ShowFileDialog converts its NUL-separated filter
 * into FileFilter pairs before calling the list form.
 */
#include "foundation/shellwrap.h"

#include "foundation/pathutil.h"
#include "platform/mounttable.h"
#include "platform/peversion.h"
#include "platform/shell.h"
#include "platform/systemfolders.h"

QString GetSpecialPath(int folderNumber)
{
    try {
        return platform::specialFolderPath(folderNumber);
    } catch (const std::exception& e) {
        ReportFailure(e, 2091, QStringLiteral("GetSpecialPath error."));
        return {};
    }
}

QString BrowseForFolderByPath(QWidget* /*owner: the Ui parents its boxes to the active window*/,
                              const QString& title, const QString& startFolder)
{
    try {
        return platform::ui().browseForFolder(title, startFolder);
    } catch (const std::exception& e) {
        ReportFailure(e, -1, QStringLiteral("BrowseForFolderByPath error."));
        return {};
    }
}

QString GetFileVersion(const QString& path)
{
    try {
        const auto version = platform::readPeFileVersion(path);
        // A file without a readable version resource yields no value, and therefore an empty
        // string.
        return version ? platform::formatFileVersion(*version) : QString();
    } catch (const std::exception& e) {
        ReportFailure(e, 2076, QStringLiteral("GetFileVersion error."));
        return {};
    }
}

void ShowFileProperties(QWidget* /*owner*/, const QString& path)
{
    platform::shell().showProperties(path);
}

QString ShowFileDialog(const QList<platform::FileFilter>& filters, QWidget* /*owner*/,
                       bool openExisting, const QString& title, const QString& fileName,
                       const QString& defaultExt, const QString& initialFolder)
{
    // The chosen path comes back exactly as chosen: Linux names may begin or end in blanks.
    if (openExisting)
        return platform::ui().openFileDialog(title, filters, initialFolder, fileName);
    return platform::ui().saveFileDialog(title, filters, initialFolder, fileName, defaultExt);
}

QString ShowFileDialog(const QString& filter, QWidget* owner, bool openExisting,
                       const QString& title, const QString& fileName, const QString& defaultExt,
                       const QString& initialFolder)
{
    // "A\0*.a\0B\0*.*\0\0" splits into six parts. The trailing empty ones are dropped, leaving two
    // pairs. An empty filter leaves no parts and so no filters.
    QStringList parts = filter.split(QChar(0));
    while (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    QList<platform::FileFilter> filters;
    for (qsizetype i = 0; i < parts.size(); i += 2)
        filters.append({parts[i], i + 1 < parts.size() ? parts[i + 1] : QString()});
    return ShowFileDialog(filters, owner, openExisting, title, fileName, defaultExt, initialFolder);
}

QString SplitFirstItem(QString& list, const QString& delimiter)
{
    // An empty delimiter would match at index 0, so it is refused outright. With "a,b,c" and ",",
    // the result is "a" and list becomes "b,c". A last item with no delimiter after it stays in
    // list and "" is returned.
    const qsizetype at = delimiter.isEmpty() ? -1 : list.indexOf(delimiter, 0, Qt::CaseSensitive);
    if (at < 0)
        return {};
    const QString item = list.left(at);
    list = list.mid(at + delimiter.size());
    return item;
}

bool IsHardDrive(const QString& root)
{
    try {
        return platform::isLocalDiskRoot(root);
    } catch (const std::exception& e) {
        ReportFailure(e, -1, QStringLiteral("IsHardDrive error."));
        return false;
    }
}

QString GetRegKeyValue(RegRoot /*root*/, const QString& /*keyPath*/, const QString& /*valueName*/,
                       long& resultCode)
{
    // Linux has no registry: every key is missing. 2 is the "not found" status.
    resultCode = 2;
    return {};
}

QString GetProgramFilesFolder()
{
    try {
        return platform::programFilesFolder();
    } catch (const std::exception& e) {
        ReportFailure(e, 2090, QStringLiteral("GetProgramFilesFolder error."));
        return {};
    }
}

void ShellOpen(const QString& path, QWidget* /*owner*/, const QString& parameters)
{
    try {
        // Without parameters the path is opened as a document; otherwise the parameters go to the
        // program as a single argument.
        if (parameters.isEmpty())
            platform::shell().openPath(path);
        else
            platform::shell().startProgram(path, QStringList{parameters});
    } catch (...) {
        // Opening is best effort: a failure is not reported.
    }
}
