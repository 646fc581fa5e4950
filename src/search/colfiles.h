#pragma once
// The candidate files of one search run, in the order the folder walk found them.
//
// One file is one (device, inode): the collection holds each at most once, under the first path
// that reached it, with the search-target flag of the walk that added it (the first row that
// finds a file decides). So the same path met twice, a hard link, a bind mount or two
// overlapping rows never make a file its own duplicate (an overlay's merged folder and its
// layers, which give one stored file two devices, are kept apart by the walk: overlaylayers.h).
//
// Names are held as the bytes the folder listing gave, whether or not they are UTF-8; their
// text is the lossless form of platform::fromNative.

#include "search/filetable.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

struct ScopeRow;
struct WalkScope;

class colFiles {
public:
    colFiles() { Clear(); }

    // Empties the collection (files and identities).
    void Clear();

    // The index of a folder (with its trailing "/") for Add.
    std::uint32_t AddFolder(const QString& folder) { return m_files.AddFolder(folder); }
    // Records a folder's (device, inode) as the walk listed it (FileTable::SetFolderIdentity).
    void SetFolderIdentity(std::uint32_t folder, const FileId& id)
    { m_files.SetFolderIdentity(folder, id); }
    // Keeps the handle the walk listed a folder by, for the reads of the run (taken over;
    // FileTable::KeepFolderHandle).
    void KeepFolderHandle(std::uint32_t folder, int fd) { m_files.KeepFolderHandle(folder, fd); }
    // Adds a file, its name in the file system's bytes, unless one with the same identity is
    // held already. True when added.
    bool Add(std::uint32_t folder, const char* name, std::size_t len, std::uint64_t dev,
             std::uint64_t ino, std::int64_t size, bool srchTarget);
    // The same for a full path (its lossless text form).
    bool Add(const QString& path, std::uint64_t dev, std::uint64_t ino, std::int64_t size,
             bool srchTarget);
    bool Contains(std::uint64_t dev, std::uint64_t ino) const;
    // Asks the processor to fetch the place of an identity ahead of an Add (a hint only).
    void Prefetch(std::uint64_t dev, std::uint64_t ino) const;

    // Number of files held.
    std::int64_t Count() const { return std::int64_t(m_files.size()); }
    // The files in collection order (each in no group, with the length the walk saw).
    const FileTable& Files() const { return m_files; }
    // Hands the files over as a file table; the collection keeps none of them.
    FileTable TakeFiles();

    // Walks one row (its folder, all its patterns in one pass, its size and date limits,
    // sub-folders when it is recursive) into the collection; each added file carries the row's
    // search-target flag. The files are added in the order that one walk per pattern, in the
    // row's order, would add them. Returns the number of files held when the walk
    // ends; 0 when the walk was cancelled or stopped by a failure (told through scope.report).
    // What was added before stays.
    std::int64_t LoadFiles(const ScopeRow& row, const WalkScope& scope);

    // Frees everything once the run has taken the files (the identities and Count() are
    // dropped too).
    void ReleaseItems();

private:
    bool addIdentity(std::uint64_t dev, std::uint64_t ino);

    FileTable m_files;
    // The identities held: per device (a search rarely meets more than a few), an
    // open-addressing set of inode numbers where 0 marks a free slot (inode 0 is held apart).
    struct Device {
        std::uint64_t dev = 0;
        std::vector<std::uint64_t> inodes;
        std::size_t count = 0;
        bool zero = false;
    };
    std::vector<Device> m_devices;
    std::size_t m_lastDevice = 0;
};
