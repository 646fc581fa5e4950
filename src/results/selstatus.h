#pragma once
// The selection status of a result list: how many rows are marked and selected, and their total
// sizes, as the status line tells them ("3 files (1.20 MB) marked, 1 files (300 Bytes) selected,
// out of 120 files.").

#include <QString>
#include <cstdint>

class QItemSelection;
class ResultModel;

struct SelStats {
    std::int32_t SelCount = 0;
    std::int64_t SelSize = 0;
    std::int32_t MarkCount = 0;
    std::int64_t MarkSize = 0;
};

// Counts the marked rows of model and the rows covered by selection (its ranges; a row covered
// by several ranges counts once), in one pass without letting events run. Sizes add up as
// max(size, 0), so a vanished file (-1) adds nothing.
SelStats CountSelStats(const ResultModel& model, const QItemSelection& selection);

// A total size as the status line shows it: FormatSize, and above 1024 GB still in GB with two
// decimals.
QString StatusSizeText(std::int64_t bytes);

// A number of files with their total size, in the status line's words: "3 files (1.20 MB)",
// and "1 file (300 Bytes)" for one.
QString FilesAndSizeText(std::int64_t count, std::int64_t bytes);

// The status-line text for stats on a list of rowCount rows.
QString SelStatusText(const SelStats& stats, int rowCount);
