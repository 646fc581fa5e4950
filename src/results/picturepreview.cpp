/*
 * Shows a preview of a selected picture file, decoding it on a small thread pool so the window
 * does not wait on a large or slow file. Preview picks a surface by extension: icon-like types go
 * to a label that stretches its pixmap, common bitmap types to a label that gets a picture scaled
 * to fit its size in device pixels. Each decode gets a shared flag; supersede sets it, which fails
 * the file's next read and drops the result on the window's thread.
 */
#include "results/picturepreview.h"

#include "foundation/pathutil.h"
#include "platform/fileprobe.h"

#include <QCheckBox>
#include <QIODevice>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <unistd.h>

namespace picturepreview {

namespace {

bool extIn(const QString& path, std::initializer_list<const char*> list)
{
    // A path with no extension never matches; the comparison ignores case.
    const QString ext = GetFileExt(path);
    if (ext.isEmpty())
        return false;
    for (const char* e : list) {
        if (ext.compare(QLatin1String(e), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

bool IsPicExt(const QString& path) { return extIn(path, {"ico", "rle", "cur", "wmf", "emf"}); }

bool IsXPPicExt(const QString& path)
{
    return extIn(path, {"jpeg", "jpg", "gif", "bmp", "tif", "tiff", "png"});
}

bool IsGenericPicExt(const QString& path) { return extIn(path, {"jpeg", "jpg", "gif", "bmp"}); }

QSize FitInto(const QSize& picture, const QSize& box)
{
    // Invalid or empty sizes, and pictures that already fit, come back unchanged, so a picture is
    // never enlarged.
    if (!picture.isValid() || picture.isEmpty() || !box.isValid() || box.isEmpty())
        return picture;
    if (picture.width() <= box.width() && picture.height() <= box.height())
        return picture;
    // The nearest whole sizes to the exact fit, within the box.
    const double f = std::min(double(box.width()) / picture.width(),
                              double(box.height()) / picture.height());
    // Example: 4000x3000 into 400x400 gives f = 0.1 and 400x300; the clamp keeps a very thin
    // picture at least one pixel on each side and never past the box.
    const int w = std::clamp(int(std::lround(picture.width() * f)), 1, box.width());
    const int h = std::clamp(int(std::lround(picture.height() * f)), 1, box.height());
    return QSize(w, h);
}

QImage ErrorImage()
{
    return QImage(QStringLiteral(":/varnelo/icons/previewerror.png"));
}

} // namespace picturepreview

namespace {

// A picture file read through a descriptor opened without blocking; every read fails once the
// read is superseded, so the image reader stops at its next read.
class SupersedableFile final : public QIODevice {
public:
    SupersedableFile(int fd, qint64 size, std::function<bool()> superseded)
        : m_fd(fd), m_size(size), m_superseded(std::move(superseded))
    {
        // Unbuffered makes every read call readData, so the superseded check runs on each read
        // rather than once per buffer fill.
        QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    ~SupersedableFile() override { ::close(m_fd); }

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }
    bool seek(qint64 pos) override
    {
        if (pos < 0 || ::lseek(m_fd, off_t(pos), SEEK_SET) < 0)
            return false;
        return QIODevice::seek(pos);
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (m_superseded && m_superseded())
            return -1;
        for (;;) {
            const ssize_t n = ::read(m_fd, data, size_t(maxSize));
            // A read interrupted by a signal is retried; any other failure, or end of file, goes
            // to the reader as is.
            if (n < 0 && errno == EINTR)
                continue;
            return n;
        }
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    int m_fd;
    qint64 m_size;
    std::function<bool()> m_superseded;
};

} // namespace

DecodedPicture QtPictureDecoder::decode(const QString& path, const QSize& box,
                                        const std::function<bool()>& superseded) const
{
    using namespace picturepreview;
    DecodedPicture out;
    // Regular files only, opened without blocking: a FIFO named like a picture never waits for
    // a writer.
    qint64 bytes = 0;
    // A failed open returns an empty picture, which show turns into the error image.
    const int fd = platform::openRegularFile(path, &bytes);
    if (fd < 0)
        return out;
    SupersedableFile file(fd, bytes, superseded);
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    reader.setAllocationLimit(kAllocationLimitMb);
    const QSize size = reader.size(); // from the header only
    // The product is taken in 64 bits so that a huge header cannot overflow int before the limit
    // check.
    if (size.isValid() && qint64(size.width()) * qint64(size.height()) > kMaxPixels)
        return out;
    const bool fit = box.isValid() && !box.isEmpty();
    if (fit && size.isValid()) {
        const QSize target = FitInto(size, box);
        // The reader is told to scale only when the box is smaller than the picture, since FitInto
        // leaves a fitting picture unchanged.
        if (target != size)
            reader.setScaledSize(target);
    }
    QImage image = reader.read();
    if (image.isNull() || (superseded && superseded()))
        return out;
    // A reader that could not tell the size beforehand: fit the picture now.
    if (fit && (image.width() > box.width() || image.height() > box.height()))
        image = image.scaled(FitInto(image.size(), box), Qt::KeepAspectRatio,
                             Qt::SmoothTransformation);
    out.image = std::move(image);
    return out;
}

PicturePreview::PicturePreview(const PreviewWidgets& widgets,
                               std::shared_ptr<const PictureDecoder> decoder)
    : m_w(widgets),
      m_decoder(decoder ? std::move(decoder) : std::make_shared<QtPictureDecoder>())
{
    // A superseded read may still be stopping while the next one starts.
    m_pool.setMaxThreadCount(2);
    // The plain label stretches whatever pixmap it holds to its own size, as Plain decodes are not
    // scaled.
    if (m_w.imgPreview)
        m_w.imgPreview->setScaledContents(true);
}

PicturePreview::~PicturePreview()
{
    // Marks the running decode superseded, then waits for the pool, so no worker is still decoding
    // when the object goes.
    supersede();
    m_pool.waitForDone();
}

void PicturePreview::setDecoder(std::shared_ptr<const PictureDecoder> decoder)
{
    supersede();
    // A running task holds its own copy of the old decoder pointer, so replacing it here does not
    // free it mid-decode.
    m_decoder = decoder ? std::move(decoder) : std::make_shared<QtPictureDecoder>();
}

void PicturePreview::supersede()
{
    // Setting the flag fails the file's next read and makes the queued result drop; after the
    // reset, no later result can equal m_current.
    if (m_current)
        m_current->store(true);
    m_current.reset();
}

void PicturePreview::Preview(const QString& fullPath, const QString& name)
{
    using namespace picturepreview;
    if (!m_w.chkPreview || !m_w.chkPreview->isChecked())
        return; // the preview keeps what it shows
    ClrPreview();
    if (IsPicExt(fullPath)) {
        PreviewPic(fullPath, name);
        return;
    }
    if (!IsXPPicExt(fullPath))
        return; // no picture: the preview stays empty
    m_w.imgPreview->hide();
    m_w.PicPreview->show();
    if (!m_decoder->scalerAvailable()) {
        // Without a scaler the plain loader shows the bitmaps it reads; the others stay empty
        // and so does the name box.
        if (IsGenericPicExt(fullPath))
            PreviewPic(fullPath, name);
        return;
    }
    start(fullPath, name, Surface::Scaled);
}

void PicturePreview::PreviewPic(const QString& fullPath, const QString& name)
{
    m_w.PicPreview->hide();
    m_w.imgPreview->show();
    start(fullPath, name, Surface::Plain);
}

void PicturePreview::start(const QString& path, const QString& name, Surface surface)
{
    supersede();
    m_w.txtFilename->setText(name);
    m_w.txtFilename->setCursorPosition(0);
    m_w.txtFilename->setToolTip(path);

    QSize box;
    if (surface == Surface::Scaled) {
        // The inner size of the picture box in device pixels.
        const qreal dpr = m_w.PicPreview->devicePixelRatioF();
        // Example: a 200x150 contents rect at ratio 1.5 gives a 300x225 box. Plain leaves the box
        // invalid, so its decode is not scaled.
        box = m_w.PicPreview->contentsRect().size() * dpr;
    }
    // One flag is shared by the worker's read check, the queued callback and m_current; each start
    // makes a new one.
    auto flag = std::make_shared<std::atomic<bool>>(false);
    m_current = flag;
    ++m_pending;
    std::shared_ptr<const PictureDecoder> decoder = m_decoder;
    m_pool.start([this, decoder, flag, path, box, surface] {
        DecodedPicture pic = decoder->decode(path, box, [flag] { return flag->load(); });
        // The window's thread makes the pixmap; a superseded result is dropped there.
        QMetaObject::invokeMethod(
            this,
            [this, flag, path, surface, image = std::move(pic.image)] {
                --m_pending;
                // A newer start or a ClrPreview has set this flag or replaced m_current; either
                // way the result is stale.
                if (flag->load() || flag != m_current)
                    return;
                m_current.reset();
                show(path, surface, image);
            },
            Qt::QueuedConnection);
    });
}

void PicturePreview::show(const QString& path, Surface surface, const QImage& image)
{
    // A null image, from a failed open, the size limit or a failed read, shows the error image and
    // is reported with error set.
    const bool error = image.isNull();
    QLabel* target = surface == Surface::Scaled ? m_w.PicPreview : m_w.imgPreview;
    QPixmap pm = QPixmap::fromImage(error ? picturepreview::ErrorImage() : image);
    // Only the scaled picture, decoded in device pixels, gets the ratio, so it is drawn at the
    // label's logical size.
    if (!error && surface == Surface::Scaled)
        pm.setDevicePixelRatio(target->devicePixelRatioF());
    target->setPixmap(pm);
    emit pictureShown(path, error);
}

void PicturePreview::ClrPreview()
{
    supersede();
    m_w.imgPreview->clear();
    m_w.PicPreview->clear();
    m_w.txtFilename->clear();
    m_w.txtFilename->setToolTip(QString());
}

void PicturePreview::chkPreview_Click()
{
    // Only unchecking acts; checking again shows nothing until the next Preview.
    if (m_w.chkPreview && !m_w.chkPreview->isChecked())
        ClrPreview();
}
