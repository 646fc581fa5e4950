// The main window as a user meets it: what typing, the menus and the path page do on the real
// window (offscreen).

#include <gtest/gtest.h>

#include "foundation/lib.h"
#include "platform/scriptedui.h"
#include "shell/frmmain.h"
#include "shell/pathlistmodel.h"
#include "support/tempdir.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace platform;
using testing_support::TempTree;

namespace {

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { resetLib(); }
    void TearDown() override { resetLib(); }
    ScriptedUi ui;
    UiGuard guard{&ui};
};

// Types text into an editable combo as a user would: the box emptied, then key by key.
void typeInto(QComboBox* box, const QString& text)
{
    box->lineEdit()->clear();
    QTest::keyClicks(box->lineEdit(), text);
}

} // namespace

TEST_F(WindowTest, TypedTextStaysAsTypedWhenTheHistoryHoldsALongerEntry)
{
    TempTree tree;
    const QString small = tree.mkdir(QStringLiteral("small"));
    tree.mkdir(QStringLiteral("small/a"));
    frmMain w;
    w.InitLocale();
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));

    struct Case {
        QComboBox* box;
        QString history; // the newest history entry, which begins with the typed text
        QString typed;
    };
    const Case cases[] = {
        {w.txtPath, small + QStringLiteral("/a"), small},
        {w.txtExt, QStringLiteral("*.docx;*.xlsx"), QStringLiteral("*.doc")},
    };
    for (const Case& c : cases) {
        c.box->insertItem(0, c.history);
        c.box->setFocus();
        ASSERT_TRUE(c.box->lineEdit()->hasFocus());
        typeInto(c.box, c.typed);
        EXPECT_EQ(c.box->currentText().toStdString(), c.typed.toStdString());
    }

    // Add takes the folder as typed.
    w.cmdAdd->click();
    ASSERT_EQ(w.PathList().rows().size(), 1u);
    EXPECT_EQ(w.PathList().rows()[0].Text.toStdString(), (small + "/*.doc").toStdString());
}
