#pragma once
// What the tests of a whole search share: a fixture base that installs a scripted Ui (which
// accepts what nobody expects) and a presenter recording the advice boxes, with the program's
// state reset before and after each test; a sink recording the rows listed; and the include
// and exclusion rows most scopes are made of.

#include <gtest/gtest.h>

#include "foundation/lib.h"
#include "foundation/modmymsgbox.h"
#include "platform/scriptedui.h"
#include "search/filetable.h"
#include "search/pathrow.h"
#include "search/resultsink.h"
#include "support/testoptions.h"

#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace testing_support {

// Records each advice box as "title: message" and answers answer; onShow runs as it shows.
class AdvicePresenter : public MyMsgBoxPresenter {
public:
    int show(const QString& message, const QString& title, int) override
    {
        shown << title + ": " + message;
        if (onShow)
            onShow();
        return answer;
    }
    QStringList shown;
    int answer = mmrOK;
    std::function<void()> onShow;
};

// A row listed by a search.
struct Row {
    int list;
    QString path;
    std::int64_t size;
    std::int32_t dupNo;
    bool listHidden; // the list was hidden while the row was added
};

// Records every row listed; onAdd runs after each. hidden, when set, holds the lists hidden now.
class RecordingSink : public ResultSink {
public:
    void AddResultItem(int target, const FileRec& rec, const QString& path,
                       const FileId*) override
    {
        rows.push_back({target, path, rec.Size, rec.DupNo, hidden && hidden->count(target) != 0});
        if (onAdd)
            onAdd();
    }
    void SameNameWithExtension(bool withExt) override { namesWithExt = withExt; }
    std::vector<Row> rows;
    std::optional<bool> namesWithExt; // as the run told it
    std::function<void()> onAdd;
    const std::set<int>* hidden = nullptr;
};

// An include row of text with its subfolders, a search target unless target is false.
inline PathRow includeRow(const QString& text, bool target = true)
{
    PathRow r;
    r.icon = PathRow::Include;
    r.Text = text;
    r.SubFolder = "Yes";
    r.SrchTarget = target ? "Yes" : "No";
    return r;
}

// An exclusion row of text with its subfolders.
inline PathRow exclusionRow(const QString& text)
{
    PathRow r;
    r.icon = PathRow::Exclude;
    r.Text = text;
    r.SubFolder = "Yes";
    return r;
}

class SearchBoxesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetLib();
        resetTestOptions();
        prevUi = platform::setUi(&ui);
        prevPresenter = setMyMsgBoxPresenter(&advice);
    }
    void TearDown() override
    {
        platform::setUi(prevUi);
        setMyMsgBoxPresenter(prevPresenter);
        resetLib();
        resetTestOptions();
    }
    // The titles of the Ui's boxes shown so far, in order.
    QStringList boxTitles() const
    {
        QStringList t;
        for (const auto& p : ui.prompts())
            t << p.title;
        return t;
    }

    platform::ScriptedUi ui{platform::ScriptedUi::Fallback::Accept};
    AdvicePresenter advice;
    platform::Ui* prevUi = nullptr;
    MyMsgBoxPresenter* prevPresenter = nullptr;
};

} // namespace testing_support
