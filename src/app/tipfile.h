#pragma once
// The tip file "TIPOFDAY.TXT" beside the program and the draw of a tip, without a window.
//
// File format: plain text, one tip per line. UTF-8, or Latin-1 when the file is not valid
// UTF-8; a byte-order mark at the start is dropped. A line ends at CR LF, CR or LF, so a file
// saved on any system reads the same. An empty line is a tip too (an empty one); a line end at
// the very end of the file does not start another tip.

#include <QString>
#include <QStringList>
#include <random>

namespace tipfile {

inline constexpr const char* kTipFileName = "TIPOFDAY.TXT";

// The tips in a file's bytes, in file order.
QStringList ParseTips(const QByteArray& data);

// Reads the tip file at path into tips. False, with tips untouched, when the path is empty or
// names no regular file (missing, a folder, a FIFO, a link to nothing) or cannot be read; the
// file is opened without blocking, so a FIFO named like the tip file never waits for a writer.
bool ReadTipFile(const QString& path, QStringList& tips);

// The instructions shown where there is no tip file: entries 1297, the file name, 1298, a blank
// line, 1299, the file name, 1300 and 1301. Throws StringTableError for a missing entry.
QString MissingFileInstructions();

// A tip position drawn from 1 to count, every one equally likely (the one shown may come again);
// 1 when count is below 1.
int DrawTip(std::mt19937& generator, int count);

} // namespace tipfile
