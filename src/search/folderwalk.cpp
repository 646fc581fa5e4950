#include "search/folderwalk.h"

#include "foundation/errors.h"
#include "foundation/lib.h"
#include "foundation/pathutil.h"
#include "platform/wildcard.h"
#include "platform/events.h"
#include "search/colfiles.h"
#include "search/exclusionset.h"
#include "search/protectedfolders.h"

#include <QFile>
#include <QLocale>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int errTypeMismatch = 13; // a text that is no date

bool isAscii(const char* s, std::size_t len)
{
    for (std::size_t i = 0; i < len; ++i)
        if (static_cast<unsigned char>(s[i]) >= 0x80)
            return false;
    return true;
}

// Decodes a file name; ok is false when the bytes do not survive the round trip.
QString decodeName(const char* s, std::size_t len, bool& ok)
{
    const QByteArray bytes = QByteArray::fromRawData(s, qsizetype(len));
    if (isAscii(s, len)) {
        ok = true;
        return QString::fromLatin1(s, qsizetype(len));
    }
    QString name = QFile::decodeName(bytes);
    ok = QFile::encodeName(name) == bytes;
    return name;
}

bool isDot(const char* s) { return s[0] == '.' && (s[1] == 0 || (s[1] == '.' && s[2] == 0)); }

} // namespace

struct FolderWalk::Pattern {
    enum Kind { Nothing, All, Wild } kind = Nothing;
    platform::WildcardPattern wild;

    explicit Pattern(const QString& text)
    {
        if (text.isEmpty())
            return;
        if (text == QLatin1String("*") || text == QLatin1String("*.*")) {
            kind = All;
            return;
        }
        kind = Wild;
        wild = platform::WildcardPattern(text);
    }

    bool matches(QStringView name) const
    {
        return kind == All || (kind == Wild && wild.matches(name));
    }
};

FolderWalk::FolderWalk(colFiles& files, const WalkSettings& settings)
    : m_files(files), m_set(settings)
{
}

FolderWalk::~FolderWalk() = default;

std::int64_t FolderWalk::SizeInKB(std::int64_t bytes)
{
    if (bytes <= 0)
        return 0;
    const std::int64_t q = bytes / 1024, r = bytes % 1024;
    if (r > 512 || (r == 512 && (q % 2) == 1))
        return q + 1;
    return q;
}

QDateTime FolderWalk::ParseModDate(const QString& text)
{
    // The program's date reader first; then the system's own forms, since a row's date was
    // written under the user's regional settings.
    if (const QDateTime dt = ParseUserDate(text); dt.isValid())
        return dt;
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    const QLocale locales[] = {QLocale::system(), QLocale()};
    auto fixYear = [](QDate d, const QString& fmt) {
        // A two-digit year reads as 1900-1999; dates of files are later than 1950.
        if (d.isValid() && !fmt.contains(QLatin1String("yyyy")) && d.year() < 1950)
            d = d.addYears(100);
        return d;
    };
    for (const QLocale& loc : locales) {
        for (QLocale::FormatType ft : {QLocale::ShortFormat, QLocale::LongFormat}) {
            const QString dtf = loc.dateTimeFormat(ft);
            QDateTime dt = loc.toDateTime(t, dtf);
            if (dt.isValid())
                return QDateTime(fixYear(dt.date(), dtf), dt.time());
            const QString df = loc.dateFormat(ft);
            const QDate d = loc.toDate(t, df);
            if (d.isValid())
                return QDateTime(fixYear(d, df), QTime(0, 0));
        }
    }
    if (const QDateTime dt = QDateTime::fromString(t, Qt::ISODate); dt.isValid())
        return dt;
    for (const char* f : {"yyyy-MM-dd", "yyyy/MM/dd", "d MMM yyyy", "d/M/yyyy", "M/d/yyyy"}) {
        const QDate d = QDate::fromString(t, QLatin1String(f));
        if (d.isValid())
            return QDateTime(d, QTime(0, 0));
    }
    for (const char* f : {"yyyy/MM/dd hh:mm:ss", "yyyy-MM-dd hh:mm:ss", "yyyy-MM-dd hh:mm"}) {
        const QDateTime dt = QDateTime::fromString(t, QLatin1String(f));
        if (dt.isValid())
            return dt;
    }
    return {};
}

bool FolderWalk::MatchFileName(const QString& name, const QString& pattern)
{
    return Pattern(pattern).matches(name);
}

std::int64_t FolderWalk::Walk(const QString& folderIn, const QStringList& patterns)
{
    const QString folder =
        folderIn.endsWith(QLatin1Char('/')) ? folderIn : folderIn + QLatin1Char('/');
    if (m_set.pb)
        *m_set.pb = QStringLiteral("Searching ") + folder + patterns.join(QLatin1Char(';'));

    m_patterns.clear();
    bool any = false;
    for (const QString& p : patterns) {
        m_patterns.emplace_back(p);
        any = any || m_patterns.back().kind != Pattern::Nothing;
    }
    m_later.assign(m_patterns.size() > 1 ? m_patterns.size() - 1 : 0, {});
    if (!any)
        return m_files.Count();

    m_anyDate = !m_set.ModDate.trimmed().isEmpty();
    if (m_anyDate) {
        const QDateTime d = ParseModDate(m_set.ModDate);
        if (!d.isValid()) {
            ReportError(errTypeMismatch, QStringLiteral("LoadFiles Error."));
            return 0;
        }
        m_minSecs = d.toSecsSinceEpoch();
    }

    QByteArray canonical;
    const ProtectedFolders* prot = m_set.ProtectDir ? m_set.ProtectDir->Protected() : nullptr;
    m_checkProtected = prot != nullptr;
    if (m_checkProtected) {
        canonical = ProtectedFolders::Canonical(folder);
        if (prot->IsProtectedPath(folder))
            return m_files.Count();
    }

    const QByteArray native = QFile::encodeName(folder);
    const bool folderReadable = QFile::decodeName(native) == folder;
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return m_files.Count();
    const bool finished = walkFolder(fd, folder, canonical, !folderReadable);

    // The files of the later patterns, in the order their own walks would add them.
    for (auto& list : m_later) {
        for (const Found& f : list)
            addFound(f);
        list = {};
    }
    if (!finished)
        return 0;
    return m_files.Count();
}

void FolderWalk::addFound(const Found& f)
{
    if (f.unreadable)
        m_files.AddUnreadable(f.path, f.dev, f.ino, f.size, m_set.bSrchTarget);
    else
        m_files.Add(f.path, f.dev, f.ino, f.size, m_set.bSrchTarget);
}

bool FolderWalk::walkFolder(int dirFd, const QString& folder, const QByteArray& canonical,
                            bool unreadable)
{
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return true;
    }

    // One listing of the folder, sorted by name so that a walk is repeatable.
    struct Entry {
        std::uint32_t off;
        std::uint32_t len;
        unsigned char type;
    };
    std::string names;
    std::vector<Entry> entries;
    while (dirent* e = ::readdir(dir)) {
        if (isDot(e->d_name))
            continue;
        const std::size_t len = std::strlen(e->d_name);
        entries.push_back(Entry{std::uint32_t(names.size()), std::uint32_t(len), e->d_type});
        names.append(e->d_name, len + 1);
    }
    const char* base = names.data();
    std::sort(entries.begin(), entries.end(), [base](const Entry& a, const Entry& b) {
        return std::strcmp(base + a.off, base + b.off) < 0;
    });
    const int fd = ::dirfd(dir);
    const ExclusionSet* excl = m_set.ProtectDir;
    const ProtectedFolders* prot = excl ? excl->Protected() : nullptr;

    // Entry types not told by the listing are asked once.
    auto typeOf = [&](Entry& en, struct stat* st, bool& statted) {
        if (en.type == DT_UNKNOWN) {
            if (::fstatat(fd, base + en.off, st, AT_SYMLINK_NOFOLLOW) != 0)
                return int(DT_UNKNOWN);
            statted = true;
            en.type = S_ISDIR(st->st_mode)   ? DT_DIR
                      : S_ISREG(st->st_mode) ? DT_REG
                      : S_ISLNK(st->st_mode) ? DT_LNK
                                             : DT_FIFO; // any other kind is never collected
        }
        return int(en.type);
    };

    bool ok = true;
    // Sub-folders first, depth first, in listing order.
    if (m_set.bRecursive) {
        for (Entry& en : entries) {
            const char* name = base + en.off;
            struct stat st;
            bool statted = false;
            if (typeOf(en, &st, statted) == DT_DIR && (m_set.bHidden || name[0] != '.')) {
                bool nameOk = true;
                const QString sub = folder + decodeName(name, en.len, nameOk) + QLatin1Char('/');
                QByteArray subCanon;
                bool excluded = excl && excl->MatchProtectDir(sub + QLatin1String("*.*"));
                if (!excluded && m_checkProtected) {
                    subCanon = canonical;
                    if (!subCanon.endsWith('/'))
                        subCanon += '/';
                    subCanon.append(name, qsizetype(en.len));
                    excluded = prot->ContainsCanonical(subCanon);
                }
                if (!excluded) {
                    const int subFd =
                        ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                    if (subFd >= 0 && !walkFolder(subFd, sub, subCanon, unreadable || !nameOk)) {
                        ok = false;
                        break;
                    }
                }
            }
            if (lib().StopFlag) {
                ok = false;
                break;
            }
        }
    }

    // Then the folder's own files.
    if (ok) {
        for (Entry& en : entries) {
            const char* name = base + en.off;
            struct stat st;
            bool statted = false;
            const int type = typeOf(en, &st, statted);
            if (type != DT_DIR && (m_set.bHidden || name[0] != '.')
                && (type == DT_REG || type == DT_UNKNOWN)) {
                bool nameOk = true;
                const QString qname = decodeName(name, en.len, nameOk);
                std::size_t first = m_patterns.size();
                for (std::size_t k = 0; k < m_patterns.size(); ++k) {
                    if (m_patterns[k].matches(qname)) {
                        first = k;
                        break;
                    }
                }
                if (first < m_patterns.size()
                    && (statted || ::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                    && S_ISREG(st.st_mode)) {
                    const std::int64_t size = std::int64_t(st.st_size);
                    const std::int64_t kb = SizeInKB(size);
                    bool pass = (!m_anyDate || std::int64_t(st.st_mtim.tv_sec) >= m_minSecs)
                                && kb >= m_set.minSz && (m_set.maxSz == -1 || kb <= m_set.maxSz);
                    QString path;
                    if (pass) {
                        path = folder + qname;
                        if (m_set.AnyExclusion && excl && excl->MatchProtectDir(path))
                            pass = false;
                    }
                    if (pass) {
                        Found f{std::move(path), std::uint64_t(st.st_dev), std::uint64_t(st.st_ino),
                                size, unreadable || !nameOk};
                        if (first == 0)
                            addFound(f);
                        else
                            m_later[first - 1].push_back(std::move(f));
                    }
                }
                platform::PumpEvents();
            }
            if (lib().StopFlag) {
                ok = false;
                break;
            }
        }
    }
    ::closedir(dir);
    return ok;
}
