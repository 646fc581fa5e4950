#pragma once
// The file table: one compact record per candidate file of a search run. Filled by the run,
// sorted in place by the phases, grouped by the content comparison and read by the listing.
//
// A record holds no text: its file's folder is an index into the table's folder list, and its
// name is a slice of one byte buffer shared by all records, in the bytes the file system gave
// (so a name that cannot be shown still opens). Full paths are made on demand. Records move
// freely when the table is sorted; the folders and names they point to never do.
//
// Heads (the first bytes of a file) are not kept here: the head-run comparison reads them into
// a side buffer (HeadBuffer) for the range that needs them and frees it afterwards.

#include "foundation/chunkedbuffer.h"
#include "search/folderhandles.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_set>
#include <utility>
#include <vector>

// Values of FileRec::DupNo. 0 or more is the file-table index of the group's leader.
enum DupNoCode : std::int32_t {
    dnNone = -1,      // in no group
    dnDropped = -2,   // set aside during one comparison chunk; never survives the chunk
    dnReadError = -3, // could not be opened or read
};

// A record holds neither its folder nor the length of its name: the table finds both from
// NameOff (the files of one folder are added together, so the table keeps one entry per run of
// them, and each name starts with its length).
struct FileRec {
    std::int64_t Size = -1;       // bytes; -1 when the file had vanished when it was measured
    // The inode number the walk saw (when Identified); the highest values are held beside the
    // table (FileTable::Identity).
    std::uint64_t Ino : 62 = 0;
    bool Identified : 1 = false;  // the walk's (device, inode) is known (FileTable::Identity)
    bool SrchTarget : 1 = false;  // found under a path-list row that is a search target
    std::uint32_t NameOff = 0;    // where the name's entry starts in the table's name bytes
    std::int32_t DupNo = dnNone;
};
static_assert(sizeof(FileRec) == 24, "a record stays small: a search may hold millions");

// One file on the disk: its device and inode number.
struct FileId {
    std::uint64_t dev = 0;
    std::uint64_t ino = 0;
    bool operator==(const FileId&) const = default;
};

class FileTable {
public:
    FileTable() { m_names.takePagesAhead(true); }

    // The records, as in a vector.
    std::size_t size() const { return m_recs.size(); }
    bool empty() const { return m_recs.empty(); }
    FileRec& operator[](std::size_t i) { return m_recs[i]; }
    const FileRec& operator[](std::size_t i) const { return m_recs[i]; }
    FileRec* data() { return m_recs.data(); }
    const FileRec* data() const { return m_recs.data(); }
    FileRec* begin() { return m_recs.data(); }
    FileRec* end() { return m_recs.data() + m_recs.size(); }
    const FileRec* begin() const { return m_recs.data(); }
    const FileRec* end() const { return m_recs.data() + m_recs.size(); }
    // Drops the records, folders and names and frees their memory.
    void clear();

    // The index of a folder (its path with the trailing "/"), added when new.
    std::uint32_t AddFolder(const QString& folder);
    // Frees the index of the folders by their text once the adding is over (AddFolder makes
    // it again when it is called after all).
    void DropFolderIndex();
    // Appends a record of size bytes for the name (bytes as the file system gave them) in a
    // folder from AddFolder. The record is in no group. Throws std::bad_alloc when the names
    // outgrow the buffer.
    // With an identity (the walk's device and inode), the comparison opens only that file.
    FileRec& Add(std::uint32_t folder, const char* name, std::size_t len, std::int64_t size,
                 bool srchTarget, const FileId* id = nullptr);
    // The same for a full path: its folder is the part up to the last "/".
    FileRec& Add(const QString& path, std::int64_t size = -1, bool srchTarget = false,
                 const FileId* id = nullptr);

    // The (device, inode) the walk saw for a record; false when it was added without one.
    bool Identity(const FileRec& r, FileId& id) const { return Identity(r, FolderOf(r), id); }
    // The same for a record whose folder (FolderOf) is known already.
    bool Identity(const FileRec& r, std::uint32_t folder, FileId& id) const;
    // The (device, inode) of a folder as the walk opened it (the file operations act only in
    // that folder). A folder given two identities in one run (replaced while it was walked)
    // keeps none. FolderIdentity is false when none is known.
    void SetFolderIdentity(std::uint32_t folder, const FileId& id);
    bool FolderIdentity(const FileRec& r, FileId& id) const;
    // Keeps fd, the handle the walk listed a folder by, for the reads of the run (taken over;
    // closed at once unless the folder has one identity, SetFolderIdentity, and room is left).
    void KeepFolderHandle(std::uint32_t folder, int fd);
    // A handle on a record's folder to open its file relative to (FolderHandles), or -1: then
    // its path is used. Safe from any thread.
    int FolderHandle(const FileRec& r) const { return FolderHandle(FolderOf(r)); }
    // The same by the folder's index (FolderOf).
    int FolderHandle(std::uint32_t folder) const;
    // Closes the folder handles (the reads are over).
    void CloseFolderHandles();
    // Marks a record whose file was found replaced or altered while the run compared it (safe
    // from any thread); Changed tells whether it was.
    void MarkChanged(const FileRec& r) const;
    bool Changed(const FileRec& r) const;
    // Notes the modification time (seconds since the epoch) of a record's file as the reads
    // found it when they opened it, the file checked to be the one the walk measured (safe from
    // any thread). ReadModified gives it back: false when no read noted one, or when it lay
    // outside 1970 to 2106. The listing then shows what was compared without looking again.
    void NoteReadModified(const FileRec& r, std::int64_t secs) const;
    bool ReadModified(const FileRec& r, std::int64_t& secs) const;

    // The full path of a record of this table.
    QString Path(const FileRec& r) const;
    QString Path(std::size_t i) const { return Path(m_recs[i]); }
    // The full path in the file system's bytes, to open the file with.
    QByteArray NativePath(const FileRec& r) const;
    // The file name (the part after the last "/").
    QString Name(const FileRec& r) const;
    QByteArrayView NameBytes(const FileRec& r) const
    {
        const char* entry = m_names.at(r.NameOff);
        const auto first = static_cast<unsigned char>(entry[0]);
        if (first != kLongName)
            return QByteArrayView(entry + 1, first);
        return QByteArrayView(entry + 3, static_cast<unsigned char>(entry[1])
                                             | static_cast<unsigned char>(entry[2]) << 8);
    }
    // The folder, with its trailing "/".
    const QString& Folder(const FileRec& r) const { return m_folders[FolderOf(r)].text; }
    // The folder in the file system's bytes, with its trailing "/".
    const QByteArray& NativeFolder(const FileRec& r) const { return NativeFolder(FolderOf(r)); }
    const QByteArray& NativeFolder(std::uint32_t folder) const { return m_folders[folder].native; }
    std::size_t FolderCount() const { return m_folders.size(); }
    // The index of a record's folder (0 .. FolderCount() - 1). A lookup in a small table by
    // the name's offset and, where that leaves more than one run, a search among those few.
    std::uint32_t FolderOf(const FileRec& r) const;

private:
    // A name's entry in m_names: its length in one byte, or kLongName and the length in two
    // bytes (low byte first), then its bytes, then kStampLen bytes of the modification time the
    // reads noted (NoteReadModified; kNoStamp until then).
    static constexpr unsigned char kLongName = 0xFF;
    static constexpr std::size_t kStampLen = 4;
    static constexpr std::uint32_t kNoStamp = UINT32_MAX;
    // Where a record's stamp lies in its entry.
    char* stampOf(const FileRec& r) const;
    // Ino of a record whose inode number is held in m_bigInodes.
    static constexpr std::uint64_t kInoHeld = (std::uint64_t(1) << 62) - 1;

    struct FolderEntry {
        QString text;      // with its trailing "/"
        QByteArray native; // the same in the file system's bytes
        std::uint64_t dev = 0; // the device of its identified files (of nearly all of them)
        bool devKnown = false;
        FileId id;             // the folder's own (device, inode) when idState is 1
        std::uint8_t idState = 0; // 0 unknown, 1 known, 2 two identities seen: none kept
    };
    // Records changed during the run, by name offset (unique per record).
    struct ChangedSet {
        std::mutex mutex;
        std::unordered_set<std::uint32_t> names;
    };
    // Makes room for one more record; the pages of the records to come are taken a stretch at
    // a time (TakePages) rather than one fault each.
    void growRecs();

    std::vector<FileRec> m_recs;
    std::size_t m_recsTaken = 0; // records of m_recs' room whose pages are taken
    ChunkedBuffer<char, 20> m_names;
    std::vector<FolderEntry> m_folders;
    // The runs of records of one folder, in the order they were added: run k holds the records
    // whose NameOff is at least m_runs[k].start (and below the next run's), in m_runs[k].folder
    // (side by side, so that a lookup reads one place).
    struct Run {
        std::uint32_t start;
        std::uint32_t folder;
    };
    std::vector<Run> m_runs;
    // The runs by name offset, for FolderOf: entry b is the run that holds the offset
    // b << kRunBucketBits (so a record's run lies between the entries of its bucket and the
    // next). One entry per KiB of names: about 50 KB at a million short names.
    static constexpr unsigned kRunBucketBits = 10;
    std::vector<std::uint32_t> m_runAt;
    // The end of the names appended so far (where the next may start, or the next chunk).
    std::uint64_t m_namesEnd = 0;
    // Inode numbers of kInoHeld or more, by name offset.
    QHash<std::uint32_t, std::uint64_t> m_bigInodes;
    QHash<QString, std::uint32_t> m_folderIndex;
    std::uint32_t m_lastFolder = UINT32_MAX;
    // Devices of identified files that differ from their folder's (a file mounted on its own),
    // by name offset.
    QHash<std::uint32_t, std::uint64_t> m_otherDevices;
    std::shared_ptr<ChangedSet> m_changed = std::make_shared<ChangedSet>();
    std::shared_ptr<FolderHandles> m_handles = std::make_shared<FolderHandles>();
};

// The first kHeadLen bytes of each file of one range of the table, kept beside the table while
// the head-run comparison needs them. A file shorter than kHeadLen bytes has its head filled
// up with zero bytes, so heads of equal-size files compare by their content alone; a head that
// could not be read holds blanks. Sorting the range with a HeadBuffer moves the heads with
// their records.
class HeadBuffer {
public:
    static constexpr int kHeadLen = 400;

    HeadBuffer() = default;
    // Covers the table indexes first .. first + count - 1, every head blank. A width above
    // kHeadLen keeps that many first bytes per file (the head is the first kHeadLen of them).
    HeadBuffer(std::int64_t first, std::int64_t count, std::int64_t width = kHeadLen);
    // The same without blanking: for a range whose every head is read or blanked before it is
    // looked at (the head reads), so that no byte is written twice.
    struct Unfilled {};
    HeadBuffer(std::int64_t first, std::int64_t count, std::int64_t width, Unfilled);

    std::int64_t first() const { return m_first; }
    std::int64_t width() const { return m_width; }
    std::int64_t count() const { return std::int64_t(m_bytes.size()) / m_width; }
    // True when the table index lies in the covered range.
    bool covers(std::int64_t tableIndex) const
    { return tableIndex >= m_first && tableIndex < m_first + count(); }
    // The head of a covered table index (kHeadLen bytes).
    const char* head(std::int64_t tableIndex) const
    { return m_bytes.data() + (tableIndex - m_first) * m_width; }
    char* head(std::int64_t tableIndex) { return m_bytes.data() + (tableIndex - m_first) * m_width; }
    // Sets a covered head (its whole width) to blanks.
    void blank(std::int64_t tableIndex);
    // Frees the memory.
    void clear() { m_bytes.clear(); m_bytes.shrink_to_fit(); m_first = 0; }

private:
    // Leaves the bytes of a vector grown without a value as the memory held them.
    template <class T>
    struct NoFill : std::allocator<T> {
        template <class U>
        struct rebind {
            using other = NoFill<U>;
        };
        NoFill() = default;
        template <class U>
        NoFill(const NoFill<U>&) noexcept {}
        template <class U>
        void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
        template <class U, class... Args>
        void construct(U* p, Args&&... args) { ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...); }
    };

    std::int64_t m_first = 0;
    std::int64_t m_width = kHeadLen;
    std::vector<char, NoFill<char>> m_bytes;
};
