#pragma once
// The folder walk: turns one folder and its file patterns into candidate files of a colFiles.
//
// Each folder is read once (one lstat per entry that may be a file); all patterns are matched
// in that one pass. A few worker threads list the folders ahead of the walk and measure the
// files of each folder while the walk goes on; the calling thread takes both in walk order and
// adds the files to the collection, so the result is the same as a walk on one thread. The files reach the collection in the order of one walk per pattern, in
// the order the patterns are given, where each walk lists a folder's sub-folders first (depth
// first, in listing order) and the folder's own files after them.
//
// A name is bytes: every folder is opened and every file measured by the bytes its folder's
// listing gave, and the texts the walk makes of them (for patterns, exclusions, the collection's
// folders) are the lossless text form of platform::fromNative, so a name that is not UTF-8 is a
// candidate like any other.
//
// Each folder that holds a collected file enters the collection with its (device, inode) as
// the walk opened it (FileTable::SetFolderIdentity): that of the handle it was listed through,
// opened relative to its parent without following a link (the row's own folder, which may be
// given through a link, is the folder the link reaches).
//
// The walk follows no symbolic link and collects only regular files (a FIFO, socket or device is
// never opened); a dot-name is hidden. A folder that the exclusion set excludes (its path
// followed by "*.*" matches a key, or it lies in a protected folder) is never entered, nor a
// pseudo file system, a trash met on the way, or a layer folder of an overlay whose merged
// folder the run reaches (overlaylayers.h); a row whose folder lies inside such a layer walks
// nothing. The pseudo file systems and overlay layers passed over are told through
// folderSkipped. When the
// row's folder is itself a link, a folder or file is excluded when either its path as the row
// spells it or its real path matches a key. The cancel
// request is tested after every directory entry.
//
// The walk keeps the chain of folders it is in on a stack of its own (memory grows with the
// depth of a tree, never the call stack), and only the deepest few of them hold an open handle:
// a folder is opened again, and checked to be the same folder, when the walk comes back to it.
// A folder that cannot be opened or listed is told through unreadableFolder.
//
// Worker threads list the sub-folders the walk will enter next ahead of it (folderlisting.h),
// each opened relative to its parent's handle without following a link, as the walk would open
// it; the walk takes each listing in its own order, so the result is that of a walk on one
// thread.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "search/filetable.h"
#include "search/overlaylayers.h"

class SharedText;
class CancelToken;
class colFiles;
class ExclusionSet;
class ProtectedFolders;
struct ScopeRow;

// What the walks of every row of one run share.
struct WalkScope {
    const ExclusionSet* exclusions = nullptr; // the run's exclusion set (may be none)
    bool anyExclusion = false;     // files are matched against the exclusion keys
    bool hidden = false;           // dot-names are walked and collected
    const CancelToken* cancel = nullptr;      // the run's cancel request; none: never cancelled
    // Tells of a failure that stops a walk (an error number and the caption "LoadFiles Error.");
    // may be empty.
    std::function<void(int number, const QString& caption)> report;
    // Tells of a folder that could not be opened or listed (its path with "/" and the error
    // number); the walk goes on without it. May be empty.
    std::function<void(const QString& folder, int err)> unreadableFolder;
    // Tells of a folder passed over on purpose that the user may look for (a pseudo file
    // system, an overlay's layer): its path with "/" and why, as text for the event log. May
    // be empty.
    std::function<void(const QString& folder, const QString& why)> folderSkipped;
    // The overlay layers the run keeps out (may be none).
    const OverlayLayerSet* overlays = nullptr;
    SharedText* progressText = nullptr;          // receives "Searching " and the walked patterns
    bool listAhead = true;         // worker threads list sub-folders ahead of the walk
};

// One row's walk: the row's filters and the shared scope.
struct WalkSettings {
    std::int64_t minBytes = 0;     // files shorter are left out
    std::int64_t maxBytes = std::numeric_limits<std::int64_t>::max(); // files longer are left out
    const ExclusionSet* ProtectDir = nullptr;
    bool AnyExclusion = false;     // files are matched against the exclusion keys
    bool bRecursive = false;
    bool anyDate = false;          // a date limit: files modified before minSecs are left out
    bool badDate = false;          // the row's date did not read: the walk reports and stops
    std::int64_t minSecs = 0;
    bool bHidden = false;
    bool bSrchTarget = false;
    SharedText* pb = nullptr;         // progress text, when given
    const CancelToken* cancel = nullptr;
    std::function<void(int number, const QString& caption)> report;
    std::function<void(const QString& folder, int err)> unreadableFolder;
    std::function<void(const QString& folder, const QString& why)> folderSkipped;
    const OverlayLayerSet* overlays = nullptr;
    bool listAhead = true;

    static WalkSettings Of(const ScopeRow& row, const WalkScope& scope);
};

class FolderWalk {
public:
    FolderWalk(colFiles& files, const WalkSettings& settings);
    ~FolderWalk();
    FolderWalk(const FolderWalk&) = delete;
    FolderWalk& operator=(const FolderWalk&) = delete;

    // Walks folder (with or without its trailing "/") for patterns. Returns the number of
    // readable files in the collection when the walk ends, 0 when it was cancelled or stopped by
    // a failure (reported as "LoadFiles Error."). An empty pattern matches nothing. A folder
    // that cannot be listed adds nothing and reports nothing.
    std::int64_t Walk(const QString& folder, const QStringList& patterns);

    // The size in whole KB: bytes / 1024 to the nearest whole number, a half going to the even
    // neighbour (512 -> 0, 513 -> 1, 1536 -> 2, 2560 -> 2).
    static std::int64_t SizeInKB(std::int64_t bytes);

    // Reads a row's date text as the walk does (ParseUserDate: the user's date forms, ISO and
    // "yyyy/mm/dd", with or without a time; midnight when the text holds no time). Invalid for a
    // text that is no date.
    static QDateTime ParseModDate(const QString& text);

    // True when a file name matches a file pattern (platform::WildcardPattern: without regard
    // to case, "*" any run, "?" one character, a pattern ending in ".*" also matching names
    // without that extension, so "*.*" matches every name). An empty pattern matches nothing.
    static bool MatchFileName(const QString& name, const QString& pattern);

private:
    struct Pattern;
    // A file that passed, its name in its job's names.
    struct Found {
        std::uint64_t dev, ino;
        std::int64_t size;
        std::uint32_t name; // offset of the name
        std::uint16_t len;
        std::uint32_t pattern; // the first pattern that matches the name
    };
    // A file of a later pattern, kept until the walk ends: its folder in the collection (its
    // name in the pattern's names).
    struct Later {
        Found found;
        std::uint32_t folder;
    };
    struct LaterFiles {
        std::vector<Later> files;
        std::string names;
    };
    struct Job;
    class Pool;
    struct Entry;
    struct AheadParent;
    struct AheadPlan;
    struct Listing;
    struct Ahead;

    bool cancelled() const;
    void failure(int number) const;
    struct Frame;
    bool walkTree(int rootFd, const QString& folder, const QByteArray& canonical);
    bool pushFolder(int fd, const QString& name, const char* native, std::size_t len,
                    Listing* ready, std::vector<std::uint32_t> key);
    void examine(Listing& l, const char* native, std::size_t len, const QString& path,
                 bool root) const;
    static bool readFolder(int dirFd, std::string& names, std::vector<Entry>& entries);
    bool excludedFolder(const QString& sub, const QByteArray& parentCanon, const char* name,
                        std::size_t len) const;
    bool aheadOn() const;
    void planAhead(AheadPlan& plan, int fd, const QString& path, const QByteArray& canon,
                   const std::vector<std::uint32_t>& key, const std::string& names,
                   const std::vector<Entry>& entries) const;
    void listAhead(Ahead& folder) const;
    bool takeAhead(Frame& f, std::size_t index, Listing& out);
    void dropAhead(AheadPlan& plan);
    void folderSkipped(const QString& folder, const QString& why) const;
    static QString layerReason(const OverlayLayerSet::Layer& layer);
    bool insideLayer(int fd, const QString& folder) const;
    int reopenTop(int childFd);
    void folderUnreadable(const QString& folder, int err) const;
    void submit(std::unique_ptr<Job> job);
    bool drain(bool all);
    void consume(Job& job);
    void statJob(Job& job) const;

    colFiles& m_files;
    WalkSettings m_set;
    std::vector<Pattern> m_patterns;
    QString m_patternText; // the patterns as the progress text shows them
    std::vector<LaterFiles> m_later; // files of the second and later patterns, in order
    std::unique_ptr<Pool> m_pool;
    std::deque<std::unique_ptr<Job>> m_pending; // folders whose files are being measured, in order
    // The chain of folders from the row's folder down to the one being walked, and its path as
    // text, in the file system's bytes and canonical (for the protected folders).
    std::vector<Frame> m_frames;
    QString m_path;
    QByteArray m_native, m_canon;
    bool m_failed = false;
    std::vector<std::uint64_t> m_pseudoDevices; // devices of pseudo file systems, sorted
    bool m_homeTrashKnown = false;               // the home trash exists: its (device, inode)
    std::uint64_t m_homeTrashDev = 0, m_homeTrashIno = 0;
    const ProtectedFolders* m_protected = nullptr; // when protection is on
    bool m_checkProtected = false;
    // When the row's folder is reached through a link: the folder as given and its real
    // location (both with a trailing "/"), so that exclusion keys are matched on either spelling.
    QString m_root, m_realRoot;
    QString realSpelling(const QString& path) const;
    bool m_anyDate = false;
    std::int64_t m_minSecs = 0;
};
