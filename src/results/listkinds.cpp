#include "results/listkinds.h"

#include "foundation/stringtable.h"

namespace {

constexpr bool RowsInFrameOrder()
{
    for (int i = 0; i < kResultListCount; ++i)
        if (kListKinds[std::size_t(i)].frame != i)
            return false;
    return true;
}

// Each search type fills exactly one list.
constexpr bool OneListPerSrchType()
{
    for (int t = 0; t < SrchTypeCount(); ++t) {
        int lists = 0;
        for (const ListKind& k : kListKinds)
            lists += k.srchType == t ? 1 : 0;
        if (lists != 1)
            return false;
    }
    return true;
}

// A list that claims equal content or a prefix keeps its groups by number, and its last-copy
// rule asks the same groups; a list without groups is neither coloured nor asked by group.
constexpr bool GroupingsAgree()
{
    for (const ListKind& k : kListKinds) {
        if (k.content != ContentClaim::None
            && (k.grouping != ListGrouping::ByGroupNo || k.lastCopy != LastCopyRule::ByGroupNo))
            return false;
        if (k.coloured && k.grouping == ListGrouping::None)
            return false;
        if (k.grouping == ListGrouping::None
            && (k.lastCopy == LastCopyRule::ByGroupNo || k.lastCopy == LastCopyRule::ByName))
            return false;
    }
    return true;
}

// The session file writes its lists as blocks in list order, and the loader puts the read
// errors it finds after them.
constexpr bool SessionListsLeadTheTable()
{
    for (int i = 0; i < kResultListCount; ++i)
        if (kListKinds[std::size_t(i)].inSession != (i < SessionListCount()))
            return false;
    return true;
}

static_assert(RowsInFrameOrder(), "the table is indexed by ResultFrame");
static_assert(OneListPerSrchType(), "every search type fills one list");
static_assert(GroupingsAgree(), "a list's groups, colours and last-copy rule must agree");
static_assert(SessionListsLeadTheTable(), "the lists of a session come first");
static_assert(SrchTypeCount() == kSrchTypeCount, "every search type fills a list");
static_assert(kListKinds[rfReadErrors].srchType == kNoSrchType,
              "the read errors are filled by the phases that compare content");

constexpr ListKind kNoKind = {ResultFrame(-1), kNoSrchType, {}, nullptr, {}, ListGrouping::None, false,
                              kKeepOrder, {}, LastCopyRule::None, ContentClaim::None, false, false,
                              false, 0};

} // namespace

const ListKind& ListKindOf(int frame)
{
    if (frame < 0 || frame >= kResultListCount)
        return kNoKind;
    return kListKinds[std::size_t(frame)];
}

const ListKind* ListKindFilledBy(int srchType)
{
    for (const ListKind& k : kListKinds)
        if (srchType != kNoSrchType && k.srchType == srchType)
            return &k;
    return nullptr;
}

QString ListTextOf(const ListText& text)
{
    if (text.id == 0)
        return text.text ? QString::fromLatin1(text.text) : QString();
    return LoadResStringOr(text.id, QString::fromLatin1(text.text));
}
