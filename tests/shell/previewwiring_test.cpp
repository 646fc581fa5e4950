/*
 * Checks in the real main window that clicking a picture row in a result list previews it, that
 * unticking the preview box clears the preview, and that starting a search clears it. A temp
 * folder holds a 64 by 48 PNG, a text file and the window's settings file. The tests wait on the
 * pictureShown signal, up to ten seconds each time, because the preview arrives later than the
 * click.
 */
#include <gtest/gtest.h>

#include "foundation/lib.h"
#include "foundation/tooltip.h"
#include "platform/scriptedui.h"
#include "results/picturepreview.h"
#include "results/resultlistview.h"
#include "results/resultmodel.h"
#include "shell/frmmain.h"
#include "shell/settingscombos.h"
#include "support/tempdir.h"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

using namespace platform;

TEST(PreviewWiring, ARowClickPreviewsAndASearchStartClears)
{
    resetLib();
    ScriptedUi ui;
    UiGuard guard(&ui);
    testing_support::TempTree tmp;
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(Qt::darkGreen);
    const QString path = tmp.abs("holiday photo.png");
    ASSERT_TRUE(img.save(path));
    tmp.write("notes.txt", "x");

    // The settings file lives in the temp folder.
    frmMain w(nullptr, std::make_unique<SettingsStore>(tmp.abs("Varnelo.ini")));
    w.TaskWidgets().chkPreview->setChecked(true);
    w.InitTooltips();
    w.show();
    w.ResultWidgets().tabMain->setCurrentIndex(1);
    // The list at index 1 goes with tab 1, made current just above, so it is visible and can take
    // clicks.
    ResultListView* list = w.ResultWidgets().lstResult[1];
    list->resize(600, 300);
    list->resultModel()->appendFile(path, 100, 0, 0);
    list->resultModel()->appendFile(tmp.abs("notes.txt"), 100, 0, 0);
    // The rows are settled before visualRect, so the click lands on the picture row.
    list->resultModel()->settle();
    QSignalSpy shown(&w.PreviewLogic(), &PicturePreview::pictureShown);

    // A click on the picture's row previews it.
    const QRect r = list->visualRect(list->model()->index(0, 1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.count() == 1; }, 10000));
    EXPECT_EQ(w.TaskWidgets().txtFilename->text(), "holiday photo.png");
    EXPECT_FALSE(w.TaskWidgets().PicPreview->pixmap().isNull());
    // The full path is the name box's tip, tool tips on or off.
    EXPECT_EQ(w.TaskWidgets().txtFilename->toolTip(), path);
    ASSERT_NE(w.MainTooltip(), nullptr);
    // The full path is set as a plain tool tip on the name box, not through the main tooltip, so
    // it shows whatever the tooltip option is.
    EXPECT_FALSE(w.MainTooltip()->IsTool(w.TaskWidgets().txtFilename));
    EXPECT_EQ(w.TaskWidgets().picError->pixmap().size(), QSize(118, 128));

    // Unticking the box clears it.
    w.TaskWidgets().chkPreview->click();
    EXPECT_FALSE(w.TaskWidgets().chkPreview->isChecked());
    EXPECT_TRUE(w.TaskWidgets().PicPreview->pixmap().isNull());
    EXPECT_TRUE(w.TaskWidgets().txtFilename->text().isEmpty());
    // Ticked again so the next click previews once more before the search start clears it.
    w.TaskWidgets().chkPreview->click();
    // The start of a search clears it (and empties the lists).
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.count() == 2; }, 10000));
    w.DisableSrchCtrls();
    EXPECT_TRUE(w.TaskWidgets().PicPreview->pixmap().isNull());
    EXPECT_TRUE(w.TaskWidgets().txtFilename->text().isEmpty());
    w.EnableSrchCtrls();

    // Resets the shared library state again so later tests start from scratch.
    resetLib();
}
