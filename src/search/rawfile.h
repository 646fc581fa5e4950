#pragma once
// Raw reading of candidate files for the comparisons: regular files only, by positioned reads.

#include <QByteArray>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>

class FileTable;
struct FileRec;

namespace rawfile {

// Opens a record's file for reading its content: relative to its folder, so that a path of any
// length opens; never through a symbolic link; a FIFO or device that took the file's place is
// never waited on. The file must still be the one the walk measured: a regular file of the
// record's size and, when the walk's (device, inode) is known, that very file. Otherwise -1,
// and a file found replaced or altered is marked changed in the table (Changed). Running out of
// file handles is waited out and retried.
int OpenRecord(const FileTable& t, const FileRec& r);

// True when a record's file is found replaced or altered since the walk measured it (checked
// without opening it, as OpenRecord checks); it is then marked changed. A file that cannot be
// looked at (gone) is not found changed.
bool FoundChanged(const FileTable& t, const FileRec& r);

// Opens a folder (its path in the file system's bytes, of any length; relative to the folder
// handle base when not absolute) for use with openat and fstatat; -1 with errno set when it
// cannot be opened. Links on the way are followed, as by a plain open of the path.
int OpenFolderPath(const QByteArray& folder, int base = AT_FDCWD);

// lstat of a path of any length: 0, or -1 with errno set.
int StatPath(const QByteArray& path, struct stat& st);

// Opens a regular file (path in the file system's encoding) for reading; -1 when it cannot be
// opened or is not a regular file (a folder or a FIFO that took the file's place is never read).
// With expectedSize 0 or more, also -1 when the file's length is no longer that size: a file
// that grew or shrank since it was measured is never compared as if it were the file measured.
int OpenRegular(const QByteArray& path, std::int64_t expectedSize = -1);

// Reads exactly len bytes at offset. False on an error and when the file ends before, so a file
// that shrank since it was measured never compares as if it were padded. A file OpenRecord
// opened on a disk flagged rotating is read from the page cache at once by any number of
// threads; reads that wait for the disk go two at a time while the disk is found to seek
// (diskpace.h), so that readers side by side do not make it move its head between files.
// ReadUpTo does the same. Read only descriptors that OpenRecord or OpenRegular gave: the
// disk a descriptor's file lies on is noted by its number when it is opened.
bool ReadExactly(int fd, std::int64_t offset, char* buf, std::int64_t len);

// Reads up to len bytes at offset and fills the rest of the buffer with zero bytes. Returns the
// number of bytes read (fewer at the end of the file), or -1 on an error.
std::int64_t ReadUpTo(int fd, std::int64_t offset, char* buf, std::int64_t len);

void Close(int fd);

// A function called before every read of ReadExactly and ReadUpTo, on the reading thread, with
// the read's length: lets a test slow the reads down or follow them. nullptr (the default):
// none. Set it only while no search runs.
using ReadHook = void (*)(std::int64_t len);
void SetReadHook(ReadHook hook);

// Answers whether a device (stat's st_dev) is flagged rotating, in place of its sysfs flag, for
// the files opened from now on (nullptr: the sysfs flag). Lets a test take the path of reads
// from a rotating disk on any disk. Set it only while no search runs.
using RotatingProbe = bool (*)(std::uint64_t dev);
void SetRotatingProbe(RotatingProbe probe);

// Bytes read by this process through ReadExactly and ReadUpTo so far (a statistic: a run's
// stage figures take the difference across a stage).
std::int64_t BytesRead();

} // namespace rawfile
