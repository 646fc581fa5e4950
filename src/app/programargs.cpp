/*
 * Walks the command line once, left to right, deciding whether to run, show help or version, or
 * refuse with a message naming the first bad argument. Help wins over version in any order. The
 * batch switch may consume the next argument, and toolkit options are passed over together with
 * their values. The first argument matching nothing ends the walk with a refusal. The usage and
 * version texts are built here too.
 */
#include "app/programargs.h"

#include "app/programversion.h"

namespace {

// The toolkit's options that the application object takes out of the arguments: with a value
// (as the next argument, or after "=") and without one. Each may also be written with "--".
const char* const kToolkitWithValue[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin",   "qwindowgeometry", "qwindowicon",
    "qwindowtitle", "session",        "style",         "stylesheet", "display",       "geometry",
};
const char* const kToolkitFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

const QString kBatchSwitch = QStringLiteral("/batch:");

// The option's name without its dashes and value, or "" when arg is not a dash option.
QString dashName(const QString& arg)
{
    // "-" alone and any text not starting with a dash give an empty name; "--" also gives an empty
    // name and ends as an unexpected argument.
    if (!arg.startsWith(QLatin1Char('-')) || arg.size() < 2)
        return QString();
    // "--style=x" and "-style=x" both give "style".
    QString name = arg.mid(arg.startsWith(QLatin1String("--")) ? 2 : 1);
    const qsizetype eq = name.indexOf(QLatin1Char('='));
    return eq < 0 ? name : name.left(eq);
}

bool inTable(const QString& name, const char* const* begin, const char* const* end)
{
    for (const char* const* p = begin; p != end; ++p)
        if (name == QLatin1String(*p))
            return true;
    return false;
}

// "/word:..." (a switch in the program's own style) or "/?"; "/home/x" is a path.
bool isSlashSwitch(const QString& arg)
{
    if (arg == QLatin1String("/?"))
        return true;
    const qsizetype colon = arg.indexOf(QLatin1Char(':'));
    const qsizetype slash = arg.indexOf(QLatin1Char('/'), 1);
    // The colon must come after the first character and before any further slash: "/foo:bar" is a
    // switch, but "/home/x:y" has a slash before its colon and counts as a path.
    return arg.startsWith(QLatin1Char('/')) && colon > 1 && (slash < 0 || slash > colon);
}

ProgramArgs refuse(const QString& text)
{
    ProgramArgs r;
    r.action = ProgramArgs::Action::Refuse;
    r.error = text;
    return r;
}

} // namespace

ProgramArgs CheckProgramArgs(const QStringList& arguments)
{
    ProgramArgs r;
    bool batch = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h") || arg == QLatin1String("-?")
            || arg == QLatin1String("/?")) {
            r.action = ProgramArgs::Action::Help;
            // Help is remembered and the walk goes on, so a later bad argument still refuses.
            continue;
        }
        if (arg == QLatin1String("--version")) {
            // Version only replaces Run, so "--help --version" and "--version --help" both show
            // help.
            if (r.action == ProgramArgs::Action::Run)
                r.action = ProgramArgs::Action::Version;
            continue;
        }
        if (arg.startsWith(kBatchSwitch, Qt::CaseInsensitive)) {
            if (batch)
                return refuse(QStringLiteral("The switch /batch: is given twice (\"%1\").").arg(arg));
            batch = true;
            // Only the bare "/batch:" takes the next argument; when it is the last argument
            // nothing is taken and the run is still accepted.
            if (arg.size() == kBatchSwitch.size() && i + 1 < arguments.size())
                ++i; // "/batch: FILE": the file is the next argument
            continue;
        }
        const QString name = dashName(arg);
        if (!name.isEmpty()) {
            if (inTable(name, std::begin(kToolkitFlags), std::end(kToolkitFlags)))
                continue;
            if (inTable(name, std::begin(kToolkitWithValue), std::end(kToolkitWithValue))) {
                // "-style=x" carries its value; "-style x" takes the next argument, and a missing
                // one refuses.
                if (!arg.contains(QLatin1Char('='))) {
                    if (i + 1 >= arguments.size())
                        return refuse(QStringLiteral("The option \"%1\" needs a value.").arg(arg));
                    ++i;
                }
                continue;
            }
        }
        // Dash options and slash switches are reported as unknown switches; anything else, such as
        // a path, is reported as unexpected.
        if (!name.isEmpty() || isSlashSwitch(arg))
            return refuse(QStringLiteral("Unknown switch \"%1\".").arg(arg));
        return refuse(QStringLiteral("Unexpected argument \"%1\".").arg(arg));
    }
    return r;
}

QString UsageText()
{
    return QStringLiteral(
        "Usage: varnelo [/batch:FILE]\n"
        "\n"
        "Finds duplicate files. Without arguments the window opens.\n"
        "\n"
        "  /batch:FILE  runs one search, marking and removal pass from the batch settings file\n"
        "               FILE (also written /batch:\"FILE\" or /batch: FILE) without the window,\n"
        "               and ends with its exit code: 0 done, 2 refused, 3 not completed (no file\n"
        "               touched), 4 a marked file was not removed, moved or copied\n"
        "  --help       shows this text\n"
        "  --version    shows the program's version\n");
}

QString VersionText()
{
    return QStringLiteral("Varnelo %1.%2.%3\n")
        .arg(programversion::kMajor)
        .arg(programversion::kMinor)
        .arg(programversion::kRevision);
}
