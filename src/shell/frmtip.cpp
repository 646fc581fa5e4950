/*
 * Builds and drives the tip window. The constructor lays out a white framed panel (icon, heading,
 * tip label) beside the OK and Next Tip buttons, with the startup box underneath. Form_Load sets
 * the captions, ticks the box and calls LoadTips. LoadTips reads the file's tips into Tips and
 * shows one through DoNextTip, which draws a 1-based position from m_generator; DisplayCurrentTip
 * then shows that tip. Each step runs inside reportFailure with its own id and text, so a failure
 * is reported and only that step ends.
 */
#include "shell/frmtip.h"

#include "foundation/errors.h"
#include "foundation/lib.h"
#include "foundation/localefont.h"
#include "foundation/stringtable.h"
#include "shell/formhelpers.h"
#include "shell/settingscombos.h"
#include "app/tipfile.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <chrono>

frmTip::frmTip(QWidget* owner, SettingsStore& store)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                         Qt::CustomizeWindowHint),
      m_store(store),
      m_generator(quint32(std::chrono::system_clock::now().time_since_epoch().count()))
{
    setObjectName(QStringLiteral("frmTip"));
    setModal(false);
    // close() in cmdOK_Click, Esc and the close box all destroy the window, so any pointer to it
    // dangles after it closes.
    setAttribute(Qt::WA_DeleteOnClose);

    // The white picture box with the icon, the heading and the tip.
    auto* picture = named(new QFrame(this), "Picture1");
    picture->setAutoFillBackground(true);
    QPalette pal = picture->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    picture->setPalette(pal);
    picture->setFrameShape(QFrame::StyledPanel);
    auto* icon = named(new QLabel(picture), "imgTip");
    // Tags the icon with the kind property that localefont reads when it walks the controls.
    icon->setProperty(localefont::kKindProperty, QStringLiteral("Image"));
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);
    lblHeading = named(new QLabel(picture), "Label1");
    QFont bold = lblHeading->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.25);
    lblHeading->setFont(bold);
    lblTipText = named(new QLabel(picture), "lblTipText");
    // Plain text, so markup in the tip file is shown as written.
    lblTipText->setTextFormat(Qt::PlainText);
    lblTipText->setWordWrap(true);
    lblTipText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblTipText->setMinimumSize(320, 120);
    auto* pictureLayout = new QHBoxLayout(picture);
    pictureLayout->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->addWidget(lblHeading);
    texts->addWidget(lblTipText, 1);
    pictureLayout->addLayout(texts, 1);

    chkLoadTipsAtStartup = named(new QCheckBox(this), "chkLoadTipsAtStartup");
    cmdOK = named(new QPushButton(this), "cmdOK");
    cmdOK->setDefault(true); // Enter presses OK; Esc closes as OK does
    cmdNextTip = named(new QPushButton(this), "cmdNextTip");
    cmdNextTip->setAutoDefault(false);

    auto* left = new QVBoxLayout;
    left->addWidget(picture, 1);
    left->addWidget(chkLoadTipsAtStartup);
    auto* right = new QVBoxLayout;
    right->addWidget(cmdOK);
    right->addWidget(cmdNextTip);
    right->addStretch();
    auto* top = new QHBoxLayout(this);
    top->addLayout(left, 1);
    top->addLayout(right);

    connect(cmdOK, &QPushButton::clicked, this, &frmTip::cmdOK_Click);
    connect(cmdNextTip, &QPushButton::clicked, this, &frmTip::cmdNextTip_Click);
    connect(chkLoadTipsAtStartup, &QCheckBox::clicked, this, &frmTip::chkLoadTipsAtStartup_Click);
}

frmTip::~frmTip() = default;

void frmTip::InitLocale()
{
    localefont::InitLocaleFont(this, localefont::kDialogSkips);
    chkLoadTipsAtStartup->setText(LoadResString(1302));
    cmdNextTip->setText(LoadResString(1303));
    cmdOK->setText(LoadResString(3038));
    setWindowTitle(LoadResString(1304));
    lblHeading->setText(LoadResString(1305));
}

void frmTip::Form_Load(const QString& tipFile)
{
    reportFailure(2065, "frmTips Form_Load error.", [&] {
        InitLocale();
        // The window only opens when the setting is on.
        chkLoadTipsAtStartup->setChecked(true);
        // A missing or unreadable file leaves the instructions in place of a tip.
        if (!LoadTips(tipFile))
            lblTipText->setText(tipfile::MissingFileInstructions());
    });
}

bool frmTip::LoadTips(const QString& fileName)
{
    bool loaded = false;
    reportFailure(2061, "LoadTips error.", [&] {
        // ReadTipFile fills Tips; on false no tip is drawn and loaded stays false.
        if (!tipfile::ReadTipFile(fileName, Tips))
            return;
        DoNextTip();
        loaded = true;
    });
    return loaded;
}

void frmTip::DoNextTip()
{
    reportFailure(2060, "DoNextTip error.", [&] {
        // DrawTip gets the tip count, and DisplayCurrentTip shows the position only when it is
        // within 1..Tips.size(): with 12 tips, position 12 shows Tips[11], while 0 leaves the
        // label unchanged.
        CurrentTip = tipfile::DrawTip(m_generator, int(Tips.size()));
        DisplayCurrentTip();
    });
}

void frmTip::DisplayCurrentTip()
{
    reportFailure(2066, "DisplayCurrentTip error.", [&] {
        if (!Tips.isEmpty() && CurrentTip >= 1 && CurrentTip <= Tips.size())
            lblTipText->setText(Tips[CurrentTip - 1]);
    });
}

void frmTip::cmdNextTip_Click()
{
    reportFailure(2063, "cmdNextTip_Click error.", [&] { DoNextTip(); });
}

void frmTip::cmdOK_Click()
{
    // Closing also deletes the window (WA_DeleteOnClose).
    reportFailure(2064, "cmdOK_Click error.", [&] { close(); });
}

void frmTip::chkLoadTipsAtStartup_Click()
{
    reportFailure(2062, "chkLoadTipsAtStartup_Click error.", [&] {
        // Stored at once, not only at exit: the next start reads the key itself.
        m_store.options().showTipsAtStartup = chkLoadTipsAtStartup->isChecked();
        SaveShowTipsAtStartup(m_store);
        m_store.sync();
    });
}
