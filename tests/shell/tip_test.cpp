#include <gtest/gtest.h>

#include "foundation/lib.h"
#include "foundation/stringtable.h"
#include "platform/scriptedui.h"
#include "shell/frmmain.h"
#include "shell/frmtip.h"
#include "shell/settingscombos.h"
#include "app/tipfile.h"
#include "support/tempdir.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace platform;
using tipfile::ParseTips;

namespace {

class TipTest : public ::testing::Test {
protected:
    void SetUp() override { resetLib(); }
    void TearDown() override { resetLib(); }

    QString instructions() const
    {
        return LoadResString(1297) + "TIPOFDAY.TXT" + LoadResString(1298) + "\n\n" +
            LoadResString(1299) + "TIPOFDAY.TXT" + LoadResString(1300) + LoadResString(1301);
    }

    ScriptedUi ui;
    UiGuard guard{&ui};
    testing_support::TempTree tmp;
    SettingsStore store{tmp.abs(QStringLiteral("Varnelo.ini"))};
};

} // namespace

TEST_F(TipTest, TipFileLines)
{
    const struct {
        QByteArray data;
        QStringList tips;
    } cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\r\n\r\n", {"a", ""}},
        {"\n", {""}},
        {"", {}},
        {"\xEF\xBB\xBFtip one\n", {"tip one"}},
        {"caf\xC3\xA9", {QString::fromUtf8("caf\xC3\xA9")}},
        {"caf\xE9 cr\xE8me", {QString::fromLatin1("caf\xE9 cr\xE8me")}},
        {"<b>x</b>", {"<b>x</b>"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data.toStdString());
        EXPECT_EQ(ParseTips(c.data), c.tips);
    }
}

TEST_F(TipTest, NoRegularTipFileGivesTheInstructionsAndNextTipChangesNothing)
{
    const QString dir = tmp.mkdir(QStringLiteral("folder"));
    const QString fifo = tmp.abs(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString dangling = tmp.abs(QStringLiteral("dangling"));
    ASSERT_EQ(::symlink("/nonexistent/TIPOFDAY.TXT", QFile::encodeName(dangling).constData()), 0);
    for (const QString& path : {tmp.abs(QStringLiteral("missing.txt")), dir, fifo, dangling,
                                QString()}) {
        SCOPED_TRACE(path.toStdString());
        QStringList tips{"untouched"};
        EXPECT_FALSE(tipfile::ReadTipFile(path, tips));
        EXPECT_EQ(tips, QStringList{"untouched"});
        QPointer<frmTip> t = new frmTip(nullptr, store);
        t->Form_Load(path);
        EXPECT_EQ(t->lblTipText->text(), instructions());
        EXPECT_TRUE(t->chkLoadTipsAtStartup->isChecked());
        EXPECT_EQ(t->windowTitle(), LoadResString(1304));
        t->cmdNextTip->click();
        EXPECT_EQ(t->lblTipText->text(), instructions());
        delete t;
    }
    EXPECT_EQ(ui.count(), 0);
}

TEST_F(TipTest, TipsAreShownAsPlainTextAndDrawnFromTheFile)
{
    {
        frmTip t(nullptr, store);
        t.Form_Load(tmp.write(QStringLiteral("one.txt"), "<b>x</b>\r\n"));
        EXPECT_EQ(t.lblTipText->text(), QStringLiteral("<b>x</b>"));
        EXPECT_EQ(t.lblTipText->textFormat(), Qt::PlainText);
        t.cmdNextTip->click();
        EXPECT_EQ(t.CurrentTip, 1);
        EXPECT_EQ(t.lblTipText->text(), QStringLiteral("<b>x</b>"));
    }
    {
        // A file without lines: the tip area stays empty, no instructions.
        frmTip t(nullptr, store);
        t.Form_Load(tmp.write(QStringLiteral("empty.txt"), ""));
        EXPECT_EQ(t.lblTipText->text(), QString());
    }
    {
        // Every tip is drawn, empty lines included; the next draw reads nothing again.
        const QString file = tmp.write(QStringLiteral("three.txt"), "first\n\nthird\n");
        frmTip t(nullptr, store);
        t.setSeed(7);
        t.Form_Load(file);
        QFile::remove(file);
        QSet<QString> seen;
        for (int i = 0; i < 200; ++i) {
            t.cmdNextTip->click();
            seen.insert(t.lblTipText->text());
        }
        EXPECT_EQ(seen, (QSet<QString>{"first", "", "third"}));
    }
    EXPECT_EQ(ui.count(), 0);
}

TEST_F(TipTest, DrawsAreUniformAndFollowTheSeed)
{
    std::mt19937 a(42), b(42);
    int counts[5] = {};
    for (int i = 0; i < 5000; ++i) {
        const int k = tipfile::DrawTip(a, 5);
        ASSERT_GE(k, 1);
        ASSERT_LE(k, 5);
        ++counts[k - 1];
        EXPECT_EQ(tipfile::DrawTip(b, 5), k);
    }
    for (int c : counts) {
        EXPECT_GT(c, 850);
        EXPECT_LT(c, 1150);
    }
    EXPECT_EQ(tipfile::DrawTip(a, 1), 1);
    EXPECT_EQ(tipfile::DrawTip(a, 0), 1);
}

TEST_F(TipTest, UntickingIsStoredAtOnceAndTheNextStartShowsNoTip)
{
    const QString ini = store.fileName();
    {
        frmMain w(nullptr, std::make_unique<SettingsStore>(ini));
        w.Form_Load();
        QPointer<frmTip> t = w.TipWindow();
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(t->isVisible());
        EXPECT_FALSE(t->isModal());
        EXPECT_EQ(t->parentWidget(), &w);
        EXPECT_NE(t->lblTipText->text(), instructions()); // the tip file ships beside the program
        t->chkLoadTipsAtStartup->click();
        EXPECT_FALSE(t->chkLoadTipsAtStartup->isChecked());
        EXPECT_FALSE(w.Store().options().showTipsAtStartup);
        // On disk now, while the program still runs.
        EXPECT_EQ(SettingsStore(ini).value(SettingsStore::secOptions, SettingsStore::keyShowTips),
                  QStringLiteral("0"));
        t->cmdOK->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(t.isNull());
        EXPECT_TRUE(w.close());
    }
    resetLib();
    frmMain w(nullptr, std::make_unique<SettingsStore>(ini));
    w.Form_Load();
    EXPECT_EQ(w.TipWindow(), nullptr);
    EXPECT_FALSE(w.ShowTipOfTheDay());
    EXPECT_TRUE(w.close());
}

// Start-up shows the tip only for a stored 1; any other value shows none, and the window's exit
// saves it back as it stands when it is a number (text that is not a number is saved as 0).
TEST_F(TipTest, OnlyAStoredOneShowsTheTipAndTheValueIsSavedBack)
{
    const struct {
        const char* stored;
        bool shown;
        const char* saved;
    } cases[] = {{"1", true, "1"}, {" 1 ", true, "1"}, {"5", false, "5"}, {"-1", false, "-1"},
                 {"0", false, "0"}, {"x", false, "0"}};
    const QString ini = store.fileName();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        QFile::remove(ini);
        {
            SettingsStore s(ini);
            s.setValue(SettingsStore::secOptions, SettingsStore::keyShowTips,
                       QString::fromLatin1(c.stored));
        }
        {
            frmMain w(nullptr, std::make_unique<SettingsStore>(ini));
            w.Form_Load();
            EXPECT_EQ(w.TipWindow() != nullptr, c.shown);
            EXPECT_EQ(w.Store().options().showTipsAtStartup, c.shown);
            EXPECT_TRUE(w.close());
        }
        EXPECT_EQ(SettingsStore(ini).value(SettingsStore::secOptions, SettingsStore::keyShowTips),
                  QString::fromLatin1(c.saved));
    }
}

TEST_F(TipTest, ClosingTheMainWindowClosesTheTipWindow)
{
    auto* w = new frmMain(nullptr, std::make_unique<SettingsStore>(store.fileName()));
    w->Form_Load();
    QPointer<frmTip> t = w->TipWindow();
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->isVisible());
    // Escape closes it like OK.
    QTest::keyClick(t, Qt::Key_Escape);
    EXPECT_FALSE(t && t->isVisible());
    ASSERT_TRUE(w->ShowTipOfTheDay());
    t = w->TipWindow();
    EXPECT_TRUE(w->close());
    EXPECT_FALSE(t && t->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(t.isNull());
    for (QWidget* top : QApplication::topLevelWidgets())
        EXPECT_FALSE(top->isVisible()) << top->objectName().toStdString();
    delete w;
}
