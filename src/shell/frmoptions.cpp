#include "shell/frmoptions.h"

#include "foundation/errors.h"
#include "foundation/lib.h"
#include "foundation/localefont.h"
#include "foundation/shellwrap.h"
#include "foundation/stringtable.h"
#include "platform/ui.h"
#include "shell/formhelpers.h"
#include "shell/frmmain.h"
#include "app/optionvalues.h"
#include "shell/settingscombos.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <limits>

namespace {

// Removes the top item of a history combo while it holds more than its presets and the
// separator, and empties its text.
void trimHistory(QComboBox* box, qsizetype presets)
{
    try {
        while (box->count() > presets + 1)
            box->removeItem(0);
    } catch (...) {
    }
    try {
        box->setEditText(QString());
    } catch (...) {
    }
}

} // namespace

frmOptions::frmOptions(frmMain& owner)
    // A fixed-size dialog: a title bar with its close box, no minimise or maximise button.
    : QDialog(&owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_owner(owner)
{
    setObjectName(QStringLiteral("frmOptions"));
    setModal(true);
    build();
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

frmOptions::~frmOptions()
{
    // The controls are destroyed after this object has ceased to be a frmOptions: the focus
    // they give up on the way must not reach the handlers above, nor their events the filter.
    disconnect(m_focusWatch);
    for (QWidget* w : findChildren<QWidget*>())
        w->removeEventFilter(this);
}

void frmOptions::build()
{
    auto* top = new QVBoxLayout(this);

    Frame1 = named(new QGroupBox(this), "Frame1");
    auto* g1 = new QGridLayout(Frame1);
    Label3 = named(new QLabel(Frame1), "Label3");
    chkFilename = named(new QCheckBox(Frame1), "chkFilename");
    chkFilename->setChecked(true);
    chkFilename->setEnabled(false);
    chkSameFileExt = named(new QCheckBox(Frame1), "chkSameFileExt");
    Label4 = named(new QLabel(Frame1), "Label4");
    chkFileContent = named(new QCheckBox(Frame1), "chkFileContent");
    Check1 = named(new QCheckBox(Frame1), "Check1");
    Check1->setChecked(true);
    Check1->setEnabled(false);
    chkDupFilename = named(new QCheckBox(Frame1), "chkDupFilename");
    Label7 = named(new QLabel(Frame1), "Label7");
    Label7->setWordWrap(true);
    OptExact = named(new QRadioButton(Frame1), "OptExact");
    OptFuzzy = named(new QRadioButton(Frame1), "OptFuzzy");
    OptExact->setChecked(true); // the two form one group: one of them is always chosen
    g1->addWidget(Label3, 0, 0);
    g1->addWidget(chkFilename, 0, 1);
    g1->addWidget(chkSameFileExt, 0, 2);
    g1->addWidget(Label4, 1, 0);
    g1->addWidget(chkFileContent, 1, 1);
    g1->addWidget(Check1, 1, 2);
    g1->addWidget(chkDupFilename, 1, 3);
    g1->addWidget(Label7, 2, 0, 1, 4);
    g1->addWidget(OptExact, 3, 1, 1, 3);
    g1->addWidget(OptFuzzy, 4, 1, 1, 3);
    top->addWidget(Frame1);

    Frame2 = named(new QGroupBox(this), "Frame2");
    auto* h2 = new QHBoxLayout(Frame2);
    txtEditor = named(new QLineEdit(Frame2), "txtEditor");
    cmdBrowse = named(new QPushButton(Frame2), "cmdBrowse");
    h2->addWidget(txtEditor, 1);
    h2->addWidget(cmdBrowse);
    top->addWidget(Frame2);

    auto* row = new QHBoxLayout;
    Frame3 = named(new QGroupBox(this), "Frame3");
    auto* h3 = new QHBoxLayout(Frame3);
    txtMinFileSize = named(new QLineEdit(Frame3), "txtMinFileSize");
    Label6 = named(new QLabel(Frame3), "Label6");
    h3->addWidget(txtMinFileSize, 1);
    h3->addWidget(Label6);
    h3->addStretch();
    Label6->setBuddy(txtMinFileSize);
    row->addWidget(Frame3, 1);

    Frame4 = named(new QGroupBox(this), "Frame4");
    auto* g4 = new QGridLayout(Frame4);
    chkLoadTipsAtStartup = named(new QCheckBox(Frame4), "chkLoadTipsAtStartup");
    chkNoTooltips = named(new QCheckBox(Frame4), "chkNoTooltips");
    cmdClrHist = named(new QPushButton(Frame4), "cmdClrHist");
    cmdResetTips = named(new QPushButton(Frame4), "cmdResetTips");
    g4->addWidget(chkLoadTipsAtStartup, 0, 0);
    g4->addWidget(cmdClrHist, 0, 1);
    g4->addWidget(chkNoTooltips, 1, 0);
    g4->addWidget(cmdResetTips, 1, 1);
    row->addWidget(Frame4, 2);
    top->addLayout(row);

    auto* buttons = new QHBoxLayout;
    OKButton = named(new QPushButton(this), "OKButton");
    CancelButton = named(new QPushButton(this), "CancelButton");
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    top->addLayout(buttons);

    // Texts are never cut at the line edit's usual 32767 characters.
    txtEditor->setMaxLength(std::numeric_limits<int>::max());
    txtMinFileSize->setMaxLength(std::numeric_limits<int>::max());

    // No default button: Enter in a text box presses nothing (never Clear History).
    for (QPushButton* b : findChildren<QPushButton*>()) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    connect(OKButton, &QPushButton::clicked, this, &frmOptions::OKButton_Click);
    connect(CancelButton, &QPushButton::clicked, this, &frmOptions::CancelButton_Click);
    connect(cmdBrowse, &QPushButton::clicked, this, &frmOptions::cmdBrowse_Click);
    connect(cmdClrHist, &QPushButton::clicked, this, &frmOptions::cmdClrHist_Click);
    connect(cmdResetTips, &QPushButton::clicked, this, &frmOptions::cmdResetTips_Click);

    // The minimum size is checked when the focus leaves its box for another control of the
    // dialog, Cancel excepted (OK checks for itself). The check is made as the focus moves; when
    // it fails, the click that moved the focus does not reach its control, and the focus goes
    // back and the box is shown once the focus change is over, so that nothing interrupts it.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (old == txtMinFileSize && now && now != txtMinFileSize && isAncestorOf(now))
            focusLeftMinSize(now);
    });
}

void frmOptions::focusLeftMinSize(QWidget* now)
{
    if (now == CancelButton || now == OKButton)
        return;
    const optionvalues::MinSizeCheck c = optionvalues::CheckMinFileSize(txtMinFileSize->text());
    txtMinFileSize->setText(c.text);
    if (!c.keepFocus)
        return;
    m_heldBack = now;
    QMetaObject::invokeMethod(
        this,
        [this, negative = c.negative] {
            m_heldBack = nullptr;
            txtMinFileSize->setFocus(Qt::OtherFocusReason);
            txtMinFileSize->selectAll();
            if (negative)
                platform::ui().messageBox(LoadResStringOr(1222), platform::MsgButtons::OK,
                                          platform::MsgIcon::Critical, LoadResStringOr(1223));
        },
        Qt::QueuedConnection);
}

bool frmOptions::eventFilter(QObject* watched, QEvent* event)
{
    if ((event->type() == QEvent::MouseButtonPress ||
         event->type() == QEvent::MouseButtonDblClick) &&
        m_heldBack && watched == m_heldBack)
        return true;
    // An access key of another control (Alt+H, Alt+D, ...) would take the focus and act at once:
    // the minimum size is checked first, and a failing check stops it.
    if (event->type() == QEvent::Shortcut && txtMinFileSize->hasFocus() &&
        watched != txtMinFileSize && watched != CancelButton && watched != OKButton &&
        !txtMinFileSize_Validate())
        return true;
    return QDialog::eventFilter(watched, event);
}

void frmOptions::InitLocale()
{
    localefont::InitLocaleFont(this, localefont::kDialogSkips);
    const struct { QWidget* w; int id; } captions[] = {
        {Frame1, 1233}, {Frame2, 1234}, {Frame3, 1235}, {Frame4, 1236},
        {Label3, 1238}, {Label4, 1239}, {Label6, 1240}, {Label7, 1241},
        {chkFilename, 1225}, {chkDupFilename, 1225}, {chkSameFileExt, 1229},
        {chkFileContent, 1226}, {Check1, 1224}, {OptExact, 1242}, {OptFuzzy, 1243},
        {chkLoadTipsAtStartup, 1227}, {chkNoTooltips, 1228}, {cmdBrowse, 1127},
        {cmdClrHist, 1231}, {cmdResetTips, 1232}, {OKButton, 3038}, {CancelButton, 3037},
    };
    setWindowTitle(LoadResString(1237));
    for (const auto& c : captions) {
        const QString text = LoadResString(c.id);
        if (auto* b = qobject_cast<QAbstractButton*>(c.w))
            b->setText(text);
        else if (auto* l = qobject_cast<QLabel*>(c.w))
            l->setText(text);
        else if (auto* g = qobject_cast<QGroupBox*>(c.w))
            g->setTitle(text);
    }
}

void frmOptions::Form_Load()
{
    reportFailure(2047, "frmOptions Form_Load error.", [&] {
        InitLocale();
        const optionvalues::OptionStates s = optionvalues::StatesFromValues(m_owner.Store().options());
        chkLoadTipsAtStartup->setChecked(s.loadTipsAtStartup);
        chkNoTooltips->setChecked(s.noTooltips);
        txtEditor->setText(s.editor);
        txtEditor->setCursorPosition(0);
        chkSameFileExt->setChecked(s.sameFileExt);
        chkDupFilename->setChecked(s.dupFilename);
        chkFileContent->setChecked(s.fileContent);
        OptExact->setChecked(!s.fuzzy);
        OptFuzzy->setChecked(s.fuzzy);
        txtMinFileSize->setText(s.minFileSize);
    });
}

bool frmOptions::txtMinFileSize_Validate()
{
    const optionvalues::MinSizeCheck c = optionvalues::CheckMinFileSize(txtMinFileSize->text());
    txtMinFileSize->setText(c.text);
    if (c.negative) {
        platform::ui().messageBox(LoadResStringOr(1222), platform::MsgButtons::OK,
                                  platform::MsgIcon::Critical, LoadResStringOr(1223));
    }
    if (c.keepFocus) {
        txtMinFileSize->setFocus(Qt::OtherFocusReason);
        txtMinFileSize->selectAll();
    }
    return !c.keepFocus;
}

void frmOptions::OKButton_Click()
{
    reportFailure(2043, "OKButton_Click error.", [&] {
        // The minimum size is checked before anything is stored.
        if (!txtMinFileSize_Validate())
            return;
        optionvalues::OptionStates s;
        s.loadTipsAtStartup = chkLoadTipsAtStartup->isChecked();
        s.noTooltips = chkNoTooltips->isChecked();
        s.editor = txtEditor->text();
        s.sameFileExt = chkSameFileExt->isChecked();
        s.dupFilename = chkDupFilename->isChecked();
        s.fileContent = chkFileContent->isChecked();
        s.fuzzy = OptFuzzy->isChecked();
        s.minFileSize = txtMinFileSize->text();
        // The tool tips follow the box only where it differs from what they are now.
        if (s.noTooltips && m_owner.TooltipsOn())
            m_owner.RemoveTooltips();
        else if (!s.noTooltips && !m_owner.TooltipsOn())
            m_owner.InitTooltips();
        UserOptions& options = m_owner.Store().options();
        optionvalues::ValuesFromStates(s, options);
        m_owner.PathWidgets().txtMinSz->setText(options.minFileSize);
        accept();
    });
}

void frmOptions::CancelButton_Click()
{
    reportFailure(2041, "CancelButton_Click error.", [&] { QDialog::reject(); });
}

void frmOptions::reject() { CancelButton_Click(); }

void frmOptions::cmdBrowse_Click()
{
    reportFailure(2042, "cmdBrowse_Click error.", [&] {
        // Starts from the stored editor, not from what was typed meanwhile.
        const QString stored = m_owner.Store().options().defaultEditor;
        const QString folder = stored.isEmpty() ? QString() : QFileInfo(stored).absolutePath();
        const QString answer =
            ShowFileDialog({platform::FileFilter{LoadResString(6001), QStringLiteral("*")}}, this,
                           true, LoadResString(1216), stored, QString(), folder);
        if (!answer.isEmpty())
            txtEditor->setText(answer);
    });
}

void frmOptions::cmdClrHist_Click()
{
    // At once and without a question; a failing step is skipped.
    SettingsStore& store = m_owner.Store();
    for (const QString& section : {SettingsStore::secPathHistory, SettingsStore::secExtHistory,
                                   SettingsStore::secPatternHistory}) {
        try {
            store.removeSection(section);
        } catch (...) {
        }
    }
    try {
        store.sync();
    } catch (...) {
    }
    trimHistory(m_owner.PathWidgets().txtPath, m_owner.Presets.PathArr.size());
    trimHistory(m_owner.PathWidgets().txtExt, m_owner.Presets.FileTypeArr.size());
}

void frmOptions::cmdResetTips_Click()
{
    reportFailure(2046, "cmdResetTips_Click error.", [&] {
        // The excluded-folder notice and the lengthy-search notice keep their flags.
        DontShowFlags& l = m_owner.Store().dontShow();
        l.DontShowWarmProtWin = 0;
        l.DontShowTipOrgNDup = 0;
        l.DontShowTipOrgNDupSM = 0;
        l.DontShowTipSmartMark = 0;
        l.DontShowSrchPersonal = 0;
        platform::ui().messageBox(LoadResString(1220), platform::MsgButtons::OK,
                                  platform::MsgIcon::Information, LoadResString(1221));
    });
}
