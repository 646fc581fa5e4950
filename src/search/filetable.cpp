#include "search/filetable.h"
#include "platform/nativepath.h"
#include "foundation/takepages.h"


#include <algorithm>
#include <atomic>
#include <cstring>
#include <cstdint>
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

// Makes room in v for one more element, doubling its room as push_back would.
template <typename T>
void growFor(std::vector<T>& v)
{
    if (v.size() == v.capacity())
        v.reserve(std::max<std::size_t>(64, v.size() * 2));
}

} // namespace

void FileTable::growRecs()
{
    // A small table grows as a vector does (its few pages fault in as they are written, and it
    // takes no more than it uses); a large one takes a quarter of the records it holds ahead,
    // at most 65,536 (1.5 MB).
    constexpr std::size_t kSmall = 65536;
    if (m_recs.size() < kSmall) {
        growFor(m_recs);
        return;
    }
    const std::size_t ahead = std::min<std::size_t>(m_recs.size() / 4, 65536);
    if (m_recs.size() == m_recs.capacity()) {
        // As push_back would grow it, but the new room's pages that the records take (those
        // moved and the next ones) are taken before the records are moved into it.
        std::vector<FileRec> bigger;
        bigger.reserve(std::max<std::size_t>(64, m_recs.size() * 2));
        const std::size_t taken = std::min(bigger.capacity(), m_recs.size() + ahead);
        TakePages(bigger.data(), taken * sizeof(FileRec));
        bigger.insert(bigger.end(), m_recs.begin(), m_recs.end());
        m_recs.swap(bigger);
        m_recsTaken = taken;
    } else if (m_recs.size() >= m_recsTaken) {
        const std::size_t taken = std::min(m_recs.capacity(), m_recs.size() + ahead);
        TakePages(m_recs.data() + m_recs.size(), (taken - m_recs.size()) * sizeof(FileRec));
        m_recsTaken = taken;
    }
}

void FileTable::clear()
{
    std::vector<FileRec>().swap(m_recs);
    m_recsTaken = 0;
    m_names.clear();
    std::vector<FolderEntry>().swap(m_folders);
    std::vector<Run>().swap(m_runs);
    std::vector<std::uint32_t>().swap(m_runAt);
    m_namesEnd = 0;
    m_bigInodes = {};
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
    if (m_folderIndex.isEmpty() && !m_folders.empty()) {
        m_folderIndex.reserve(qsizetype(m_folders.size()));
        for (std::size_t k = 0; k < m_folders.size(); ++k)
            m_folderIndex.insert(m_folders[k].text, std::uint32_t(k));
    }
    const auto it = m_folderIndex.constFind(folder);
    if (it != m_folderIndex.cend())
        return m_lastFolder = it.value();
    if (m_folders.size() >= UINT32_MAX)
        throw std::bad_alloc();
    const auto index = static_cast<std::uint32_t>(m_folders.size());
    // Held for the whole run, once per folder: in their own memory, of their own length (the
    // walk's text has room to grow, the encoder's bytes room for the longest encoding).
    FolderEntry entry;
    entry.text = folder;
    entry.text.squeeze();
    entry.native = platform::toNative(folder);
    entry.native.squeeze();
    m_folders.push_back(std::move(entry));
    m_folderIndex.insert(m_folders.back().text, index);
    if (m_handles)
        m_handles->Grow(m_folders.size());
    return m_lastFolder = index;
}

void FileTable::DropFolderIndex()
{
    m_folderIndex = {};
}

FileRec& FileTable::Add(std::uint32_t folder, const char* name, std::size_t len,
                        std::int64_t size, bool srchTarget, const FileId* id)
{
    const std::size_t prefix = len < kLongName ? 1 : 3;
    const std::size_t entryLen = prefix + len + kStampLen;
    if (len > UINT16_MAX || folder >= m_folders.size() || !m_names.fits(entryLen))
        throw std::bad_alloc();
    // The entry: the length, the name, no stamp yet (a piece of the buffer never straddles two
    // chunks).
    char shortEntry[3 + 255 + kStampLen];
    std::vector<char> longEntry;
    char* entry = shortEntry;
    if (entryLen > sizeof shortEntry) {
        longEntry.resize(entryLen);
        entry = longEntry.data();
    }
    if (prefix == 1) {
        entry[0] = static_cast<char>(len);
    } else {
        entry[0] = static_cast<char>(kLongName);
        entry[1] = static_cast<char>(len & 0xFF);
        entry[2] = static_cast<char>(len >> 8);
    }
    if (len > 0)
        std::memcpy(entry + prefix, name, len);
    std::memcpy(entry + prefix + len, &kNoStamp, kStampLen);
    // Room first, so that nothing fails once the name is in.
    const bool newRun = m_runs.empty() || m_runs.back().folder != folder;
    growRecs();
    if (newRun)
        growFor(m_runs);
    // The name starts where the last one ended or at the next chunk: the run index covers both.
    constexpr std::uint64_t kChunk = decltype(m_names)::kChunk;
    const std::size_t bucketsAfter = std::size_t((((m_namesEnd / kChunk) + 1) * kChunk) >> kRunBucketBits) + 1;
    if (m_runAt.capacity() < bucketsAfter)
        m_runAt.reserve(std::max(bucketsAfter, m_runAt.capacity() * 2));
    FileRec r;
    r.Size = size;
    r.SrchTarget = srchTarget;
    r.NameOff = m_names.append(entry, entryLen);
    m_namesEnd = std::uint64_t(r.NameOff) + entryLen;
    if (newRun) {
        m_runs.push_back({r.NameOff, folder});
    }
    // The buckets up to this name's: each earlier offset not yet covered lies after the last
    // name before this one, so in this name's run or, when that starts with this name, in the
    // run before.
    const auto run = std::uint32_t(m_runs.size() - 1);
    for (std::size_t b = m_runAt.size(); b <= std::size_t(r.NameOff >> kRunBucketBits); ++b)
        m_runAt.push_back(std::uint64_t(b) << kRunBucketBits >= m_runs[run].start || run == 0 ? run : run - 1);
    if (id) {
        r.Identified = true;
        if (id->ino < kInoHeld) {
            r.Ino = id->ino;
        } else {
            r.Ino = kInoHeld;
            m_bigInodes.insert(r.NameOff, id->ino);
        }
        FolderEntry& f = m_folders[folder];
        if (!f.devKnown) {
            f.dev = id->dev;
            f.devKnown = true;
        } else if (f.dev != id->dev) {
            m_otherDevices.insert(r.NameOff, id->dev);
        }
    }
    m_recs.push_back(r);
    return m_recs.back();
}

std::uint32_t FileTable::FolderOf(const FileRec& r) const
{
    // The last run that starts at or before the record's name: no earlier than the run of its
    // bucket's first offset, no later than the run of the next bucket's.
    const std::size_t bucket = r.NameOff >> kRunBucketBits;
    const std::size_t lo = m_runAt[bucket];
    const std::size_t hi = bucket + 1 < m_runAt.size() ? m_runAt[bucket + 1] : m_runs.size() - 1;
    if (lo == hi)
        return m_runs[lo].folder;
    const auto first = m_runs.begin() + std::ptrdiff_t(lo) + 1;
    const auto it = std::upper_bound(first, m_runs.begin() + std::ptrdiff_t(hi) + 1, r.NameOff,
                                     [](std::uint32_t off, const Run& run) { return off < run.start; });
    return (it - 1)->folder;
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

int FileTable::FolderHandle(std::uint32_t folder) const
{
    if (!m_handles)
        return -1;
    const FolderEntry& f = m_folders[folder];
    return m_handles->Get(folder, f.native, f.idState == 1 ? &f.id : nullptr);
}

void FileTable::CloseFolderHandles()
{
    if (m_handles)
        m_handles->CloseAll();
}

bool FileTable::FolderIdentity(const FileRec& r, FileId& id) const
{
    const FolderEntry& f = m_folders[FolderOf(r)];
    if (f.idState != 1)
        return false;
    id = f.id;
    return true;
}

bool FileTable::Identity(const FileRec& r, std::uint32_t folder, FileId& id) const
{
    if (!r.Identified)
        return false;
    id.ino = r.Ino != kInoHeld ? std::uint64_t(r.Ino) : m_bigInodes.value(r.NameOff);
    id.dev = m_folders[folder].dev;
    if (!m_otherDevices.isEmpty()) {
        const auto it = m_otherDevices.constFind(r.NameOff);
        if (it != m_otherDevices.cend())
            id.dev = it.value();
    }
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

char* FileTable::stampOf(const FileRec& r) const
{
    const QByteArrayView name = NameBytes(r);
    // The one part of an entry written after it was added: the table is const to the reads.
    return const_cast<char*>(name.data() + name.size());
}

void FileTable::NoteReadModified(const FileRec& r, std::int64_t secs) const
{
    const std::uint32_t stamp =
        secs >= 0 && secs < std::int64_t(kNoStamp) ? std::uint32_t(secs) : kNoStamp;
    char bytes[kStampLen];
    std::memcpy(bytes, &stamp, kStampLen);
    // Byte by byte, so that a stamp may sit anywhere in the names and two reads of one file
    // never race (they would note the same time).
    char* at = stampOf(r);
    for (std::size_t k = 0; k < kStampLen; ++k)
        std::atomic_ref<char>(at[k]).store(bytes[k], std::memory_order_relaxed);
}

bool FileTable::ReadModified(const FileRec& r, std::int64_t& secs) const
{
    char bytes[kStampLen];
    char* at = stampOf(r);
    for (std::size_t k = 0; k < kStampLen; ++k)
        bytes[k] = std::atomic_ref<char>(at[k]).load(std::memory_order_relaxed);
    std::uint32_t stamp;
    std::memcpy(&stamp, bytes, kStampLen);
    if (stamp == kNoStamp)
        return false;
    secs = std::int64_t(stamp);
    return true;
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
    const QString& folder = Folder(r);
    const QByteArrayView name = NameBytes(r);
    QString path;
    path.reserve(folder.size() + name.size());
    path.append(folder);
    appendName(path, name.data(), std::size_t(name.size()));
    return path;
}

QByteArray FileTable::NativePath(const FileRec& r) const
{
    const QByteArray& folder = NativeFolder(r);
    const QByteArrayView name = NameBytes(r);
    QByteArray path;
    path.reserve(folder.size() + name.size());
    path.append(folder);
    path.append(name);
    return path;
}

QString FileTable::Name(const FileRec& r) const
{
    const QByteArrayView name = NameBytes(r);
    QString text;
    appendName(text, name.data(), std::size_t(name.size()));
    return text;
}

HeadBuffer::HeadBuffer(std::int64_t first, std::int64_t count, std::int64_t width)
    : m_first(first), m_width(width < kHeadLen ? kHeadLen : width),
      m_bytes(std::size_t(count > 0 ? count : 0) * std::size_t(m_width), ' ')
{
}

HeadBuffer::HeadBuffer(std::int64_t first, std::int64_t count, std::int64_t width, Unfilled)
    : m_first(first), m_width(width < kHeadLen ? kHeadLen : width),
      m_bytes(std::size_t(count > 0 ? count : 0) * std::size_t(m_width))
{
    // The pages of a large buffer are taken at once, in one call, rather than one fault at a
    // time by the readers that write into them. Where the system cannot, the readers' faults
    // take them as before.
    if (m_bytes.size() >= 16 * 4096)
        TakePages(m_bytes.data(), m_bytes.size());
}

void HeadBuffer::blank(std::int64_t tableIndex)
{
    std::memset(head(tableIndex), ' ', std::size_t(m_width));
}
