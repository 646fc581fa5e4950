// The font switch of a Japanese build in the own message box: the box and its texts take the
// build's face, its icons keep theirs; any other language changes nothing.

#include <gtest/gtest.h>

#include "foundation/frmmymsgbox.h"
#include "foundation/stringtable.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

TEST(LocaleFontInMessageBox, OnlyAJapaneseBuildSwitchesAndTheIconsKeepTheirFont)
{
    const QString face = QStringLiteral("Test Gothic");
    for (const char* lang : {"Jp", "En", "jp"}) {
        SCOPED_TRACE(lang);
        QHash<int, QString> t = stringtable::builtIn();
        t[10] = QString::fromLatin1(lang);
        t[7000] = QStringLiteral("128");
        t[7001] = face;
        stringtable::install(t);
        frmMyMsgBox box;
        const QFont design = box.imgWarning->font();
        box.Message = QStringLiteral("m");
        box.IconType = 1;
        box.Form_Load();
        stringtable::install({});

        const bool jp = QLatin1String(lang) == QLatin1String("Jp");
        for (QWidget* w : {static_cast<QWidget*>(&box), static_cast<QWidget*>(box.lblMsg),
                           static_cast<QWidget*>(box.chkDontShow),
                           static_cast<QWidget*>(box.OKButton),
                           static_cast<QWidget*>(box.cmdCancel)}) {
            SCOPED_TRACE(w->objectName().toStdString());
            EXPECT_EQ(w->font().families().value(0) == face, jp);
        }
        for (QLabel* icon : {box.imgWarning, box.imgTips})
            EXPECT_EQ(icon->font().families().value(0), design.families().value(0));
    }
}
