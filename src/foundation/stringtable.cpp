/*
 * Keeps the table that every lookup reads: the built-in one, parsed once from a resource on first
 * use, or one put in its place by install. LoadResString, LoadResStringOr and HasResString all
 * pick it through current().
 */
#include "foundation/stringtable.h"

#include <QFile>

StringTableError::StringTableError(int id)
    : std::runtime_error("string table has no entry " + std::to_string(id)), m_id(id)
{
}

namespace stringtable {

namespace {
QHash<int, QString> g_override;
// True only while a non-empty table is installed; current() then reads g_override.
bool g_overridden = false;

const QHash<int, QString>& current() { return g_overridden ? g_override : builtIn(); }
} // namespace

QHash<int, QString> parse(const QByteArray& data)
{
    QHash<int, QString> table;
    const QString text = QString::fromUtf8(data);
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype eq = line.indexOf(u'=');
        // An eq of 0 is a line like "=text" with no number, and -1 is a line with no "=": both are
        // skipped.
        if (eq <= 0)
            continue;
        bool ok = false;
        const int id = line.left(eq).trimmed().toInt(&ok);
        if (!ok)
            continue;
        // A repeated number keeps the text of its last line, as insert replaces.
        table.insert(id, line.mid(eq + 1).toString());
    }
    return table;
}

void install(const QHash<int, QString>& table)
{
    g_override = table;
    g_overridden = !table.isEmpty();
}

const QHash<int, QString>& builtIn()
{
    static const QHash<int, QString> table = [] {
        QFile f(QStringLiteral(":/varnelo/strings.txt"));
        // A missing resource gives an empty table, so every LoadResString then throws.
        if (!f.open(QIODevice::ReadOnly))
            return QHash<int, QString>();
        return parse(f.readAll());
    }();
    return table;
}

} // namespace stringtable

QString LoadResString(int id)
{
    const auto& t = stringtable::current();
    const auto it = t.constFind(id);
    if (it == t.constEnd())
        throw StringTableError(id);
    return *it;
}

QString LoadResStringOr(int id, const QString& fallback)
{
    const auto& t = stringtable::current();
    const auto it = t.constFind(id);
    return it == t.constEnd() ? fallback : *it;
}

bool HasResString(int id) { return stringtable::current().contains(id); }
