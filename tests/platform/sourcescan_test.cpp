// Only the file-operation layer (src/platform/fileops*) may remove, rename, link or trash files
// or remove folders. This test reads every source file of the program and lists each such call
// found elsewhere. Files of the program's own (its settings, logs, temporary files) may be
// handled elsewhere only when listed in kAllowed with the call and the reason.

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

namespace {

struct Allowed {
    const char* file;   // path below src/
    const char* call;   // the text of the call as the pattern finds it
    const char* why;
};

// None at present.
const Allowed kAllowed[] = {
    {"", "", ""},
};

// Calls that remove, rename, link or trash files, in their POSIX, C, C++ and Qt forms.
const char* const kPatterns[] = {
    R"(\b(unlink|unlinkat|rmdir|renameat2?|linkat|symlink|symlinkat)\s*\()",
    R"((^|[^\w])link\s*\()",
    R"(\brename\s*\()",
    R"(\b(moveToTrash|removeRecursively|g_file_trash|g_file_delete|g_unlink|g_rmdir|g_rename|g_remove)\b)",
    R"(\bQ(File|Dir)\s*::\s*(remove|rmdir|rmpath|rename)\b)",
    R"(\b(std\s*::\s*)?filesystem\s*::\s*(remove|remove_all|rename)\b)",
    R"(\bfs\s*::\s*(remove|remove_all|rename)\b)",
    R"((^|[^\w.>:])::\s*remove\s*\()",
    R"(\bstd\s*::\s*remove\s*\(\s*[^,()]*\))",
    R"((\.|->)\s*(remove|rmdir|rmpath)\s*\(\s*\))",
    R"(\b(rmpath|removeFile)\s*\()",
};

QString stripComments(const QString& text)
{
    // Drops // and /* */ comments and string literals' contents, so that words in prose and
    // texts do not count.
    QString out;
    out.reserve(text.size());
    enum { Code, Line, Block, Str, Chr } st = Code;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const QChar n = i + 1 < text.size() ? text.at(i + 1) : QChar();
        switch (st) {
        case Code:
            if (c == QLatin1Char('/') && n == QLatin1Char('/')) { st = Line; ++i; }
            else if (c == QLatin1Char('/') && n == QLatin1Char('*')) { st = Block; ++i; }
            else if (c == QLatin1Char('"')) { st = Str; out += c; }
            else if (c == QLatin1Char('\'')) { st = Chr; out += c; }
            else out += c;
            break;
        case Line:
            if (c == QLatin1Char('\n')) { st = Code; out += c; }
            break;
        case Block:
            if (c == QLatin1Char('*') && n == QLatin1Char('/')) { st = Code; ++i; }
            else if (c == QLatin1Char('\n')) out += c;
            break;
        case Str:
            if (c == QLatin1Char('\\')) ++i;
            else if (c == QLatin1Char('"')) { st = Code; out += c; }
            break;
        case Chr:
            if (c == QLatin1Char('\\')) ++i;
            else if (c == QLatin1Char('\'')) { st = Code; out += c; }
            break;
        }
    }
    return out;
}

QStringList findCalls(const QString& code)
{
    QStringList found;
    for (const char* p : kPatterns) {
        QRegularExpression re(QString::fromLatin1(p), QRegularExpression::MultilineOption);
        auto it = re.globalMatch(code);
        while (it.hasNext()) {
            const auto m = it.next();
            const qsizetype line = code.left(m.capturedStart()).count(QLatin1Char('\n')) + 1;
            found << QStringLiteral("%1: %2").arg(line).arg(m.captured().trimmed());
        }
    }
    return found;
}

} // namespace

TEST(SourceScan, PatternsFindTheForms)
{
    const char* const calls[] = {
        "::unlink(p);", "unlink(p)", "rmdir(d);", "QFile::remove(p);", "QDir::remove(x)",
        "dir.removeRecursively();", "QFile::moveToTrash(p);", "std::filesystem::remove(p);",
        "fs::remove_all(p);", "f.remove();", "file->remove();", "::rename(a, b);",
        "QFile::rename(a, b);", "f.rename(b);", "g_file_trash(f, 0, &e);", "linkat(a, b, c, d, 0);",
        "::remove(path);", "std::remove(path);", "renameat2(a, b, c, d, 0);", "::link(a, b);",
    };
    for (const char* c : calls)
        EXPECT_FALSE(findCalls(QString::fromLatin1(c)).isEmpty()) << c;
    const char* const harmless[] = {
        "text.remove(QStringLiteral(\"x\"));", "settings->remove(section);",
        "std::remove(v.begin(), v.end(), 3);", "m.remove(key);", "// we unlink(p) here",
        "QString s = \"rename(\";", "removeRowsIf(pred);", "hyperlink(x);",
    };
    for (const char* c : harmless)
        EXPECT_TRUE(findCalls(stripComments(QString::fromLatin1(c))).isEmpty()) << c;
}

TEST(SourceScan, OnlyTheLayerRemovesOrRenamesFiles)
{
    const QString src = QStringLiteral(VARNELO_SOURCE_DIR "/src");
    QDirIterator it(src, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    int files = 0;
    QStringList faults;
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = path.mid(src.size() + 1);
        ++files;
        if (rel.startsWith(QLatin1String("platform/fileops")))
            continue;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString code = stripComments(QString::fromUtf8(f.readAll()));
        for (const QString& call : findCalls(code)) {
            bool ok = false;
            for (const Allowed& a : kAllowed)
                ok = ok || (rel == QLatin1String(a.file) && *a.call && call.contains(QLatin1String(a.call)));
            if (!ok)
                faults << rel + QLatin1Char(':') + call;
        }
    }
    EXPECT_GT(files, 50);
    EXPECT_TRUE(faults.isEmpty()) << "calls outside the file-operation layer:\n"
                                  << faults.join(QLatin1Char('\n')).toStdString();
}
