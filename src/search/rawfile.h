#pragma once
// Raw reading of candidate files for the comparisons: regular files only, by positioned reads.

#include <QByteArray>
#include <cstdint>

namespace rawfile {

// Opens a regular file (path in the file system's encoding) for reading; -1 when it cannot be
// opened or is not a regular file (a folder or a FIFO that took the file's place is never read).
// With expectedSize 0 or more, also -1 when the file's length is no longer that size: a file
// that grew or shrank since it was measured is never compared as if it were the file measured.
int OpenRegular(const QByteArray& path, std::int64_t expectedSize = -1);

// Reads exactly len bytes at offset. False on an error and when the file ends before, so a file
// that shrank since it was measured never compares as if it were padded.
bool ReadExactly(int fd, std::int64_t offset, char* buf, std::int64_t len);

// Reads up to len bytes at offset and fills the rest of the buffer with zero bytes. Returns the
// number of bytes read (fewer at the end of the file), or -1 on an error.
std::int64_t ReadUpTo(int fd, std::int64_t offset, char* buf, std::int64_t len);

void Close(int fd);

// Bytes read by this process through ReadExactly and ReadUpTo so far (a statistic: a run's
// stage figures take the difference across a stage).
std::int64_t BytesRead();

} // namespace rawfile
