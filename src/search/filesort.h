#pragma once
// Ordering of the file table: the one comparator that every sort and run detection of the
// search uses (CompFileProp), the sort (QuickSort) and the file-name comparison (CompFileName),
// which the result lists use too.

#include "search/filetable.h"

#include <QString>
#include <QStringView>
#include <cstdint>

// Sort and comparison keys.
enum CompFilePropType : int {
    cfpSize = 0,     // Size ascending
    cfpName = 1,     // file name by its SameNameKey (with extension), in the user's locale's order
    cfpHead = 2,     // head bytes (unsigned byte order), then Size ascending
    cfpSizeName = 3, // Size ascending, then file name as cfpName
    cfpBaseName = 4, // file name without its extension, by its SameNameKey, as cfpName
};

// Compares two records of table t under a key: -1 when a sorts before b, 0 when they are equal
// under the key, 1 when a sorts after b. cfpHead needs the two heads (HeadBuffer::kHeadLen bytes
// each); without them the heads count as equal. An unknown key gives 0.
int CompFileProp(const FileTable& t, const FileRec& a, const FileRec& b, int xCompFilePropType,
                 const char* headA = nullptr, const char* headB = nullptr);

// Sorts t[l..r] in place by the key. The resulting order, equal records included, is the one
// of the program's partition sort: pivot the record at (l + r) / 2 rounded half to even, scan
// from both ends, swap, then sort l..j and i..r. It recurses at most log2(n) deep (the smaller
// side first, the larger side in a loop), and falls back to an n log n sort of a part whose
// partitions keep degenerating (only crafted orders do that; keys stay ordered, ties may then
// stand differently). cfpHead needs heads covering l..r; they move with their records. An empty
// or one-record range, or l > r, changes nothing. A range of 100,000 records or more is sorted
// on several threads (the parts of a partition side by side), in exactly that order; a smaller
// one on the calling thread alone.
void QuickSort(FileTable& t, std::int64_t l, std::int64_t r, int xCompFilePropType,
               HeadBuffer* heads = nullptr);

// The identity of a file name for the same-name search, the same under every locale: the name
// (without the part from its last "." when withExt is false; a name without "." is its own base
// name) in Unicode normal form C, then fully case folded ("Straße" and "STRASSE" are one name).
// Every other character counts: names that differ by a control character, a soft hyphen or a
// zero-width space are different names.
QString SameNameKey(QStringView name, bool withExt);

// Compares the file names (the part after the last "/") of two paths by their SameNameKey: 0
// exactly when the keys are equal; otherwise -1 or 1, in the user's locale's order of the keys
// (ties broken by the keys' code units, so that equal names always sort together).
int CompFileName(const QString& Path1, const QString& Path2, bool WithExt);
