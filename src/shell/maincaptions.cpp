/*
 * Holds the tables that tie the main window's controls, list items, tabs and column headers to
 * string-table entry numbers. Texts turns any of these tables into strings, and three menu
 * captions are built from several entries. Each table is a function-local static built on its
 * first call; the returned references stay valid for the rest of the run. Two of the tables are
 * derived from the list-kind tables, so their order follows those.
 */
#include "shell/maincaptions.h"

#include "foundation/stringtable.h"
#include "results/listkinds.h"

#include <QStringList>

namespace maincaptions {

const std::vector<Caption>& ControlCaptions()
{
    // Label5 and Label6 show the same entry (1164).
    static const std::vector<Caption> list = {
        {"cmdAdd", 1001},          {"cmdBrowseFolder", 1127}, {"cmdDefine", 1128},
        {"cmdNewSrch", 1129},      {"cmdRemove", 1130},       {"cmdSrch", 1131},
        {"cmdTask", 1132},         {"Label1", 1160},          {"Label2", 1161},
        {"Label3", 1162},          {"Label4", 1163},          {"Label5", 1164},
        {"Label6", 1164},          {"Label7", 1165},          {"Label8", 1166},
        {"chkExclude", 1167},      {"chkHidden", 1168},       {"chkPreview", 1169},
        {"chkProtectWinDir", 1170}, {"chkSubDir", 1171},      {"chkVer", 1172},
        {"fraSrchOpt", 1173},      {"frmSelPath", 1175},
    };
    return list;
}

const std::vector<int>& SrchTypeItems()
{
    // In SrchType order, each the item of the list it fills.
    static const std::vector<int> v = [] {
        std::vector<int> ids;
        for (int t = 0; t < kSrchTypeCount; ++t)
            ids.push_back(ListKindFilledBy(t)->srchTypeItem.id);
        return ids;
    }();
    return v;
}
const std::vector<int>& PathTabs()
{
    static const std::vector<int> v = {1311, 1312, 1313, 1314};
    return v;
}
const std::vector<int>& ResultTabs()
{
    // One tab per entry of kListKinds, in that order.
    static const std::vector<int> v = [] {
        std::vector<int> ids;
        for (const ListKind& k : kListKinds)
            ids.push_back(k.caption.id);
        return ids;
    }();
    return v;
}
const std::vector<int>& PathColumns()
{
    // Shares entries 1311 and 1313 with PathTabs and 1365 with SrchAreaItems, so those headers
    // show the same texts.
    static const std::vector<int> v = {1311, 1375, 1376, 1377, 1313, 1365};
    return v;
}
const std::vector<int>& ResultColumns()
{
    static const std::vector<int> v = {1317, 1318, 1319, 1320, 1321, 1322};
    return v;
}
const std::vector<int>& DateItems()
{
    static const std::vector<int> v = {1359, 1360, 1361, 1362, 1363, 1364};
    return v;
}
const std::vector<int>& SrchAreaItems()
{
    static const std::vector<int> v = {1365, 1366};
    return v;
}

QStringList Texts(const std::vector<int>& ids)
{
    QStringList out;
    // The output keeps the order and length of ids. A throwing entry abandons the whole list, so
    // no partial list is returned.
    for (int id : ids)
        out << LoadResString(id);
    return out;
}

QString SearchMenuCaption() { return LoadResString(1367) + LoadResString(4010); }
// The closing ")" is appended after the address; entry 1183 has to supply whatever precedes it.
QString MailMenuCaption() { return LoadResString(1183) + LoadResString(5004) + QLatin1Char(')'); }
QString WebSiteMenuCaption() { return LoadResString(1212) + LoadResString(5003); }

// Names are matched exactly and with case. A non-empty result is the sign that a menu entry has a
// composed caption.
QString ComposedMenuCaption(const QString& name)
{
    if (name == QLatin1String("mnuSrch"))
        return SearchMenuCaption();
    if (name == QLatin1String("mnuEmail"))
        return MailMenuCaption();
    if (name == QLatin1String("mnuWebSite"))
        return WebSiteMenuCaption();
    return QString();
}

} // namespace maincaptions
