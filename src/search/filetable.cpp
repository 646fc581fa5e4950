#include "search/filetable.h"
#include "platform/nativepath.h"


#include <cstring>
#include <new>
#include <unistd.h>

namespace {

bool isAscii(const char* s, std::size_t len)
{
    for (std::size_t i = 0; i < len; ++i)
        if (static_cast<unsigned char>(s[i]) >= 0x80)
            return false;
    return true;
}

// Appends a name in the file system's bytes to text.
void appendName(QString& text, const char* s, std::size_t len)
{
    if (isAscii(s, len))
        text.append(QLatin1StringView(s, qsizetype(len)));
    else
        text.append(platform::fromNative(QByteArray::fromRawData(s, qsizetype(len))));
}

} // namespace

void FileTable::clear()
{
    std::vector<FileRec>().swap(m_recs);
    m_names.clear();
    std::vector<FolderEntry>().swap(m_folders);
    m_folderIndex = {};
    m_lastFolder = UINT32_MAX;
    m_otherDevices = {};
    m_changed = std::make_shared<ChangedSet>();
    m_handles = std::make_shared<FolderHandles>();
}

std::uint32_t FileTable::AddFolder(const QString& folder)
{
    // The files of one folder come together: try the last folder first.
    if (m_lastFolder < m_folders.size() && m_folders[m_lastFolder].text == folder)
        return m_lastFolder;
    const auto it = m_folderIndex.constFind(folder);
    if (it != m_folderIndex.cend())
        return m_lastFolder = it.value();
    if (m_folders.size() >= UINT32_MAX)
        throw std::bad_alloc();
    const auto index = static_cast<std::uint32_t>(m_folders.size());
    FolderEntry entry;
    entry.text = folder;
    entry.native = platform::toNative(folder);
    m_folders.push_back(std::move(entry));
    m_folderIndex.insert(folder, index);
    if (m_handles)
        m_handles->Grow(m_folders.size());
    return m_lastFolder = index;
}

FileRec& FileTable::Add(std::uint32_t folder, const char* name, std::size_t len,
                        std::int64_t size, bool srchTarget, const FileId* id)
{
    if (len > UINT16_MAX || !m_names.fits(len))
        throw std::bad_alloc();
    FileRec r;
    r.Size = size;
    r.Folder = folder;
    r.NameLen = static_cast<std::uint16_t>(len);
    r.SrchTarget = srchTarget;
    m_recs.push_back(r);
    FileRec& rec = m_recs.back();
    rec.NameOff = m_names.append(name, len);
    if (id) {
        rec.Ino = id->ino;
        rec.Identified = true;
        FolderEntry& f = m_folders[folder];
        if (!f.devKnown) {
            f.dev = id->dev;
            f.devKnown = true;
        } else if (f.dev != id->dev) {
            m_otherDevices.insert(rec.NameOff, id->dev);
        }
    }
    return rec;
}

void FileTable::SetFolderIdentity(std::uint32_t folder, const FileId& id)
{
    if (folder >= m_folders.size())
        return;
    FolderEntry& f = m_folders[folder];
    if (f.idState == 0) {
        f.id = id;
        f.idState = 1;
    } else if (f.idState == 1 && !(f.id == id)) {
        f.idState = 2;
        // Replaced while it was walked: a handle on one of the two would not reach the files
        // found in the other.
        if (m_handles)
            m_handles->Drop(folder);
    }
}

void FileTable::KeepFolderHandle(std::uint32_t folder, int fd)
{
    if (folder < m_folders.size() && m_folders[folder].idState == 1 && m_handles)
        m_handles->Keep(folder, fd);
    else if (fd >= 0)
        ::close(fd);
}

int FileTable::FolderHandle(const FileRec& r) const
{
    if (!m_handles || r.Folder >= m_folders.size())
        return -1;
    const FolderEntry& f = m_folders[r.Folder];
    return m_handles->Get(r.Folder, f.native, f.idState == 1 ? &f.id : nullptr);
}

void FileTable::CloseFolderHandles()
{
    if (m_handles)
        m_handles->CloseAll();
}

bool FileTable::FolderIdentity(const FileRec& r, FileId& id) const
{
    if (r.Folder >= m_folders.size() || m_folders[r.Folder].idState != 1)
        return false;
    id = m_folders[r.Folder].id;
    return true;
}

bool FileTable::Identity(const FileRec& r, FileId& id) const
{
    if (!r.Identified)
        return false;
    id.ino = r.Ino;
    const auto it = m_otherDevices.constFind(r.NameOff);
    id.dev = it != m_otherDevices.cend() ? it.value() : m_folders[r.Folder].dev;
    return true;
}

void FileTable::MarkChanged(const FileRec& r) const
{
    std::lock_guard<std::mutex> lock(m_changed->mutex);
    m_changed->names.insert(r.NameOff);
}

bool FileTable::Changed(const FileRec& r) const
{
    std::lock_guard<std::mutex> lock(m_changed->mutex);
    return m_changed->names.count(r.NameOff) != 0;
}

FileRec& FileTable::Add(const QString& path, std::int64_t size, bool srchTarget,
                        const FileId* id)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QByteArray name = platform::toNative(path.mid(slash + 1));
    return Add(AddFolder(path.left(slash + 1)), name.constData(), std::size_t(name.size()), size,
               srchTarget, id);
}

QString FileTable::Path(const FileRec& r) const
{
    const QString& folder = m_folders[r.Folder].text;
    QString path;
    path.reserve(folder.size() + r.NameLen);
    path.append(folder);
    appendName(path, m_names.at(r.NameOff), r.NameLen);
    return path;
}

QByteArray FileTable::NativePath(const FileRec& r) const
{
    const QByteArray& folder = m_folders[r.Folder].native;
    QByteArray path;
    path.reserve(folder.size() + r.NameLen);
    path.append(folder);
    path.append(m_names.at(r.NameOff), qsizetype(r.NameLen));
    return path;
}

QString FileTable::Name(const FileRec& r) const
{
    QString name;
    appendName(name, m_names.at(r.NameOff), r.NameLen);
    return name;
}

HeadBuffer::HeadBuffer(std::int64_t first, std::int64_t count, std::int64_t width)
    : m_first(first), m_width(width < kHeadLen ? kHeadLen : width),
      m_bytes(std::size_t(count > 0 ? count : 0) * std::size_t(m_width), ' ')
{
}

void HeadBuffer::blank(std::int64_t tableIndex)
{
    std::memset(head(tableIndex), ' ', std::size_t(m_width));
}
