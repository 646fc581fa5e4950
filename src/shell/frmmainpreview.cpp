// The main window's picture preview: the preview column's logic, the row click or move of the
// current row that starts it, and the clearing at the start of a search.

#include "shell/frmmain.h"

#include "results/picturepreview.h"
#include "results/resultlistview.h"
#include "results/resultmodel.h"
#include "shell/mainsrchlock.h"

#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTimer>

namespace {
// How long the current row must stay before its picture is read: a key held down or a quick
// run of clicks reads only the row it ends on.
constexpr int kPreviewDelayMs = 120;
constexpr const char* kPreviewTimerName = "tmrPreview";
} // namespace

void frmMain::setupPreview()
{
    m_preview = std::make_unique<PicturePreview>(
        PreviewWidgets{m_taskWidgets.PicPreview, m_taskWidgets.imgPreview,
                       m_taskWidgets.txtFilename, m_taskWidgets.chkPreview});
    m_taskWidgets.picError->setPixmap(QPixmap::fromImage(picturepreview::ErrorImage()));
    connect(m_taskWidgets.chkPreview, &QCheckBox::clicked, m_preview.get(),
            &PicturePreview::chkPreview_Click);
    m_srchLock->setClrPreview([this] { ClrPreview(); });
    // A click on a result row previews it, and so does every move of the current row of the
    // list in front (arrows, Page Up/Down, typed names), all through one short delay.
    auto* delay = new QTimer(this);
    delay->setObjectName(QString::fromLatin1(kPreviewTimerName));
    delay->setSingleShot(true);
    delay->setInterval(kPreviewDelayMs);
    connect(delay, &QTimer::timeout, this, [this] { Preview(); });
    for (ResultListView* v : m_resultWidgets.lstResult) {
        connect(v, &QAbstractItemView::clicked, delay, qOverload<>(&QTimer::start));
        connect(v->selectionModel(), &QItemSelectionModel::currentRowChanged, delay,
                [this, delay, list = v->listIndex()](const QModelIndex& now) {
                    if (list == mIntCurFrame && now.isValid())
                        delay->start();
                });
    }
}

void frmMain::Preview()
{
    try {
        ResultListView* view = m_resultWidgets.lstResult[size_t(mIntCurFrame)];
        QItemSelectionModel* sel = view->selectionModel();
        if (!sel)
            return;
        QModelIndex row = sel->currentIndex();
        if (!row.isValid() || !sel->isRowSelected(row.row(), row.parent())) {
            const QModelIndexList rows = sel->selectedRows();
            if (rows.isEmpty())
                return; // no selected row: nothing to preview
            row = rows.first();
        }
        const ResultModel* model = view->resultModel();
        if (row.row() >= model->count())
            return;
        m_preview->Preview(model->fullPath(row.row()), model->name(row.row()));
    } catch (...) {
        // A row that cannot be read ends the preview without a message.
    }
}

void frmMain::ClrPreview()
{
    // A preview still waiting for its row to settle is dropped with the rest.
    if (auto* delay = findChild<QTimer*>(QString::fromLatin1(kPreviewTimerName),
                                         Qt::FindDirectChildrenOnly))
        delay->stop();
    m_preview->ClrPreview();
}
