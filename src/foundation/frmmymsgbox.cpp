/*
 * Builds and runs the own message box. The constructor places every control at a fixed pixel
 * position and draws both icons. Form_Load fits the box to Message, Title and IconType, and the
 * button handlers and reject() write the answer into Rtn. DialogMyMsgBoxPresenter makes the box on
 * the stack with the active window as parent, fills its fields, calls Form_Load before exec and
 * returns Rtn once the dialog has closed. A failure while the box is set up is turned into an
 * error number and reported rather than thrown.
 */
#include "foundation/frmmymsgbox.h"

#include "foundation/errors.h"
#include "foundation/localefont.h"
#include "foundation/modmymsgbox.h"
#include "foundation/stringtable.h"
#include "platform/ui.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadialGradient>
#include <QScreen>
#include <new>

namespace {

// Geometry in pixels (the form was laid out in twips, 15 to a pixel).
constexpr int kClientW = 357, kClientH = 183;
// Both icons share this rectangle; Form_Load shows at most one of them, since IconType cannot
// match both.
const QRect kIconRect(8, 16, 32, 32);
const QRect kMsgRect(48, 16, 289, 105);
const QRect kChkRect(48, 128, 297, 17);
// This left edge is used only when Cancel is offered; with the tips icon OK is centred at (357 -
// 81) / 2 = 138.
const QRect kOkRect(96, 152, 81, 25);
const QRect kCancelRect(184, 152, 81, 25);

// A red warning triangle with a white exclamation mark.
QPixmap warningIcon()
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath tri;
    // The base corners sit 1.5 pixels in from the sides so the 1.5-pixel outline stays inside the
    // 32 by 32 pixmap.
    tri.moveTo(16, 2);
    tri.lineTo(30.5, 29);
    tri.lineTo(1.5, 29);
    tri.closeSubpath();
    p.setPen(QPen(QColor(120, 0, 0), 1.5));
    p.setBrush(QColor(215, 30, 30));
    p.drawPath(tri);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(14.3, 10, 3.4, 11), 1.5, 1.5);
    p.drawEllipse(QRectF(14.2, 22.5, 3.6, 3.6));
    return pm;
}

// A glowing yellow light bulb.
QPixmap tipsIcon()
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The glow fades from a mostly opaque pale yellow at its centre to fully transparent at radius
    // 15.
    QRadialGradient glow(QPointF(16, 12), 15);
    glow.setColorAt(0, QColor(255, 250, 160, 200));
    glow.setColorAt(1, QColor(255, 240, 0, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(QPointF(16, 12), 15, 15);
    p.setPen(QPen(QColor(150, 110, 0), 1.2));
    p.setBrush(QColor(255, 220, 30));
    QPainterPath bulb;
    bulb.addEllipse(QRectF(8, 3, 16, 16));
    QPainterPath neck;
    neck.addRect(QRectF(12, 16, 8, 6));
    // Drawing the union as one path keeps the outline from crossing the join between bulb and
    // neck.
    p.drawPath(bulb.united(neck));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(130, 130, 130));
    p.drawRoundedRect(QRectF(11.5, 22, 9, 6), 1.5, 1.5);
    p.setBrush(QColor(90, 90, 90));
    p.drawRect(QRectF(13.5, 28, 5, 2));
    return pm;
}

// The number of the failure being handled.
int currentErrorNumber()
{
    // Rethrows the exception being handled, so this may only be called inside a catch block; with
    // no current exception the rethrow ends the program through std::terminate.
    try {
        throw;
    } catch (const AppError& e) {
        return e.number();
    } catch (const StringTableError&) {
        return 326; // resource with that identifier not found
    } catch (const std::bad_alloc&) {
        return errOutOfMemory;
    } catch (...) {
        // Any exception not caught above gives 5 (errInvalidCall).
        return errInvalidCall;
    }
}

} // namespace

// CustomizeWindowHint drops the default title-bar buttons; only the title and the close box are
// added back.
frmMyMsgBox::frmMyMsgBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmMyMsgBox"));
    setModal(true);

    imgWarning = new QLabel(this);
    imgWarning->setObjectName(QStringLiteral("imgWarning"));
    imgWarning->setGeometry(kIconRect);
    imgWarning->setPixmap(warningIcon());
    imgWarning->setProperty(localefont::kKindProperty, QStringLiteral("Image"));
    imgWarning->hide();

    imgTips = new QLabel(this);
    imgTips->setObjectName(QStringLiteral("imgTips"));
    imgTips->setGeometry(kIconRect);
    imgTips->setPixmap(tipsIcon());
    imgTips->setProperty(localefont::kKindProperty, QStringLiteral("Image"));
    imgTips->hide();

    lblMsg = new QLabel(this);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    lblMsg->setGeometry(kMsgRect);
    // Plain text, so markup-like characters in Message show as typed.
    lblMsg->setTextFormat(Qt::PlainText);
    lblMsg->setWordWrap(true);
    lblMsg->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    chkDontShow = new QCheckBox(this);
    chkDontShow->setObjectName(QStringLiteral("chkDontShow"));
    chkDontShow->setGeometry(kChkRect);

    OKButton = new QPushButton(this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(kOkRect);
    OKButton->setDefault(true);
    OKButton->setAutoDefault(true);

    cmdCancel = new QPushButton(this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setGeometry(kCancelRect);
    // Not auto-default, so Enter still answers OK while Cancel has the focus.
    cmdCancel->setAutoDefault(false);

    // Tab order: OK, message, check box, Cancel; OK has the focus when the box opens.
    setTabOrder(OKButton, chkDontShow);
    setTabOrder(chkDontShow, cmdCancel);
    OKButton->setFocus();

    connect(OKButton, &QPushButton::clicked, this, &frmMyMsgBox::OKButton_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmMyMsgBox::cmdCancel_Click);

    setFixedSize(kClientW, kClientH);
}

// The title set here is replaced by Form_Load straight after, with Title or the program's title.
void frmMyMsgBox::InitLocale()
{
    // The box as a whole, so that its unnamed parts follow; the two icons keep their font.
    localefont::InitLocaleFont(this, localefont::kDialogSkips | localefont::switchForm);
    chkDontShow->setText(LoadResString(1213));
    cmdCancel->setText(LoadResString(3037));
    setWindowTitle(LoadResString(1214));
    OKButton->setText(LoadResString(3038));
}

void frmMyMsgBox::Form_Load()
{
    try {
        // The check box and Rtn are reset so that a box loaded again starts unchecked, with OK as
        // its answer.
        chkDontShow->setChecked(false);
        Rtn = mmrOK;
        InitLocale();

        QString text = Message;
        // CR LF must become LF before lone CRs are replaced, or each CR LF would give two line
        // breaks; "a\r\nb\rc" becomes "a\nb\nc".
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        lblMsg->setText(text);
        setWindowTitle(Title.isEmpty() ? platform::programTitle() : Title);

        imgWarning->setVisible(IconType == mmiWarning);
        imgTips->setVisible(IconType == mmiTips);
        // The tips box offers OK alone: Cancel is hidden and OK centred at x 138; otherwise OK
        // stays at x 96 beside Cancel at 184.
        cmdCancel->setVisible(IconType != mmiTips);
        OKButton->move(IconType == mmiTips ? (kClientW - kOkRect.width()) / 2 : kOkRect.left(),
                       OKButton->y());

        // A message longer than the label makes the box taller rather than being cut; the box
        // stays within the screen.
        int extra = std::max(0, lblMsg->heightForWidth(kMsgRect.width()) - kMsgRect.height());
        // The extra height is capped so the box ends 60 pixels short of the screen's available
        // height: 800 available allows at most 800 - 183 - 60 = 557; a smaller screen allows none.
        if (const QScreen* screen = this->screen())
            extra = std::min(extra, std::max(0, screen->availableGeometry().height() - kClientH - 60));
        // The label grows by extra, each control below it moves down by the same amount, and the
        // box grows to match.
        lblMsg->resize(kMsgRect.width(), kMsgRect.height() + extra);
        chkDontShow->move(kChkRect.left(), kChkRect.top() + extra);
        // Keeps the x chosen above, whether centred or not.
        OKButton->move(OKButton->x(), kOkRect.top() + extra);
        cmdCancel->move(kCancelRect.left(), kCancelRect.top() + extra);
        setFixedSize(kClientW, kClientH + extra);
        OKButton->setFocus();
    } catch (...) {
        // Called inside the catch block, as currentErrorNumber needs; the caption falls back to
        // the English text when string 2045 is missing.
        ReportError(currentErrorNumber(), LoadResStringOr(2045, QStringLiteral("frmMyMsgBox Form_Load error.")));
    }
}

void frmMyMsgBox::OKButton_Click()
{
    Rtn = chkDontShow->isChecked() ? mmrOKDontShow : mmrOK;
    accept();
}

void frmMyMsgBox::cmdCancel_Click()
{
    Rtn = mmrCancel;
    // Calls QDialog::reject directly; the override would call cmdCancel_Click again without end.
    QDialog::reject();
}

void frmMyMsgBox::reject()
{
    // Cancel is hidden only for the tips icon, so there Escape and the close box answer OK.
    if (cmdCancel->isVisibleTo(this)) {
        cmdCancel_Click();
        return;
    }
    // exec still returns Rejected; the answer callers use is Rtn.
    Rtn = mmrOK;
    QDialog::reject();
}

int DialogMyMsgBoxPresenter::show(const QString& message, const QString& title, int iconType)
{
    // Widgets need a QApplication; without one the box cannot be made and error 429 is thrown.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        throw AppError(errCantCreateObject, QStringLiteral("no window system"));
    // The active window may be null, which gives a box with no parent; the box is destroyed on
    // return.
    frmMyMsgBox box(QApplication::activeWindow());
    box.Message = message;
    box.Title = title;
    box.IconType = iconType;
    box.Form_Load();
    box.exec();
    return box.Rtn;
}
