/*
 * Builds the protected set from a list of folders: each keeps its key with a trailing "/",
 * lower-cased byte keys for its written and canonical spellings, and its (device, inode) when it
 * exists as a folder. Canonical resolves the longest existing leading part with realpath and
 * appends the missing rest unchanged. IsProtectedPath and ContainsCanonical run byte-prefix tests
 * over the lower-cased keys, and IsProtectedFolder compares (device, inode) pairs.
 */
#include "search/protectedfolders.h"
#include "platform/nativepath.h"

#include "platform/systemfolders.h"


#include <climits>
#include <sys/stat.h>
#include <cstdlib>

namespace {

// Only the bytes A to Z are lowered; bytes of multibyte UTF-8 characters stay as they are.
QByteArray asciiLower(QByteArray b)
{
    for (char& c : b)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return b;
}

// The trailing "/" keeps the prefix test to whole names: key "/usr/" matches "/usr/lib" but not
// "/usrx".
QByteArray withSlash(const QByteArray& b)
{
    return b.endsWith('/') ? b : b + '/';
}

} // namespace

ProtectedFolders::ProtectedFolders() : ProtectedFolders(platform::protectedSystemFolders()) {}

ProtectedFolders::ProtectedFolders(const QStringList& folders)
{
    for (const QString& f : folders) {
        const QString key = f.endsWith(QLatin1Char('/')) ? f : f + QLatin1Char('/');
        m_keys.append(key);
        // A protected folder that is itself reached through a link is protected under its
        // real location as well.
        m_lowerKeys.append(asciiLower(withSlash(platform::toNative(key))));
        struct stat st {};
        // A folder that is missing or not a directory gets no (device, inode) entry, yet its byte
        // keys still count.
        if (::stat(platform::toNative(key).constData(), &st) == 0 && S_ISDIR(st.st_mode))
            m_ids.emplace_back(std::uint64_t(st.st_dev), std::uint64_t(st.st_ino));
        const QByteArray canon = Canonical(key);
        if (!canon.isEmpty()) {
            const QByteArray lc = asciiLower(withSlash(canon));
            if (!m_lowerKeys.contains(lc))
                m_lowerKeys.append(lc);
        }
    }
}

QByteArray ProtectedFolders::Canonical(const QString& path)
{
    QByteArray p = platform::toNative(path);
    if (p.isEmpty() || p[0] != '/')
        return {};
    QByteArray rest; // components that do not exist (yet), appended as they are
    while (true) {
        char buf[PATH_MAX];
        if (::realpath(p.constData(), buf)) {
            QByteArray out(buf);
            if (!rest.isEmpty()) {
                if (!out.endsWith('/'))
                    out += '/';
                out += rest;
            }
            // Trailing slashes are cut (the root keeps its one), so "/a/" and "/a" give the same
            // canonical form.
            while (out.size() > 1 && out.endsWith('/'))
                out.chop(1);
            return out;
        }
        while (p.size() > 1 && p.endsWith('/'))
            p.chop(1);
        if (p == "/")
            return {};
        // Example: for "/x/y/z" where only "/x" exists, the loop gives rest "z" with p "/x/y",
        // then rest "y/z" with p "/x", and realpath of "/x" plus "/y/z" is returned.
        const qsizetype cut = p.lastIndexOf('/');
        const QByteArray last = p.mid(cut + 1);
        rest = rest.isEmpty() ? last : last + '/' + rest;
        // A cut at 0 means the parent is the root, so p becomes "/".
        p = p.left(cut > 0 ? cut : 1);
    }
}

bool ProtectedFolders::ContainsCanonical(const QByteArray& canonicalBytes) const
{
    // The appended "/" lets a protected folder given without its slash, such as "/usr", match its
    // own key.
    const QByteArray s = asciiLower(withSlash(canonicalBytes));
    for (const QByteArray& k : m_lowerKeys)
        if (s.startsWith(k))
            return true;
    return false;
}

bool ProtectedFolders::IsProtectedPath(const QString& path) const
{
    const QByteArray canon = Canonical(path);
    if (!canon.isEmpty() && ContainsCanonical(canon))
        return true;
    // The path as written counts too (a protected folder named through another spelling).
    return ContainsCanonical(platform::toNative(path));
}

bool ProtectedFolders::IsProtectedFolder(std::uint64_t dev, std::uint64_t ino) const
{
    for (const auto& id : m_ids)
        if (id.first == dev && id.second == ino)
            return true;
    return false;
}
