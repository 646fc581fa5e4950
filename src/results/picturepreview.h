#pragma once
// The picture preview of the task column: a click on a result row whose file is a picture
// shows it, fitted into the preview box, with the file's name below.
//
// Three extension lists decide the route of a file: icons, cursors, run-length bitmaps and
// metafiles go to the plain loader (the whole picture, stretched by the image surface); bitmaps
// (jpeg, jpg, gif, bmp, tif, tiff, png) are fitted into the picture box by the scaler; every
// other file gets no preview. A picture that cannot be read shows the stock error picture.
//
// Pictures are read on a worker thread, never on the window's: a newer click, ClrPreview,
// unticking the preview box or the end of the preview supersedes a read in progress, which then
// stops at its next read from the file, and its result is never shown.

#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace picturepreview {

// The extension tests (without regard to case; a "." in a folder name is no extension).
bool IsPicExt(const QString& path);        // ico, rle, cur, wmf, emf: plain loader
bool IsXPPicExt(const QString& path);      // jpeg, jpg, gif, bmp, tif, tiff, png: scaler
bool IsGenericPicExt(const QString& path); // jpeg, jpg, gif, bmp: plain loader without scaler

// The size of a picture fitted into box: aspect ratio kept, never enlarged, at least 1 x 1.
// An invalid picture size or box gives the picture size.
QSize FitInto(const QSize& picture, const QSize& box);

// Pictures of more pixels than this are not read at all (their header is enough to tell).
inline constexpr qint64 kMaxPixels = qint64(1) << 28;
// The memory one picture may take while it is read, in MB.
inline constexpr int kAllocationLimitMb = 256;

// The stock error picture: 118 x 128 pixels, 16 colours, a red cross above a line saying that
// the file cannot be read.
QImage ErrorImage();

} // namespace picturepreview

// A picture read for the preview.
struct DecodedPicture {
    QImage image; // null when the picture could not be read
    bool ok() const { return !image.isNull(); }
};

// Reads pictures for the preview. decode runs on a worker thread.
class PictureDecoder {
public:
    virtual ~PictureDecoder() = default;
    // False when no scaler is installed: bitmaps the plain loader reads are then shown whole,
    // the others not at all.
    virtual bool scalerAvailable() const = 0;
    // Reads the picture at path; with a valid box, fitted into it (aspect kept, never
    // enlarged), else whole. Stops early, with a null image, once superseded() says true. Only
    // regular files are read; anything else, a file that is gone or cannot be read, a damaged
    // picture, a format without reader and a picture beyond kMaxPixels give a null image.
    virtual DecodedPicture decode(const QString& path, const QSize& box,
                                  const std::function<bool()>& superseded) const = 0;
};

// The decoder over Qt's image readers (the formats Qt and its image-format plugins read). The
// format is told by the content, not by the name.
class QtPictureDecoder final : public PictureDecoder {
public:
    explicit QtPictureDecoder(bool scalerAvailable = true) : m_scaler(scalerAvailable) {}
    bool scalerAvailable() const override { return m_scaler; }
    DecodedPicture decode(const QString& path, const QSize& box,
                          const std::function<bool()>& superseded) const override;

private:
    bool m_scaler;
};

// The controls of the preview, owned by the window.
struct PreviewWidgets {
    QLabel* PicPreview = nullptr;  // the scaled picture, centred
    QLabel* imgPreview = nullptr;  // the plain loader's picture, stretched to the box
    QLineEdit* txtFilename = nullptr; // the name, with the full path as its tip
    QCheckBox* chkPreview = nullptr;  // the preview works only while it is ticked
};

class PicturePreview : public QObject {
    Q_OBJECT
public:
    explicit PicturePreview(const PreviewWidgets& widgets,
                            std::shared_ptr<const PictureDecoder> decoder = nullptr);
    // Supersedes a read in progress and waits for its worker to stop.
    ~PicturePreview() override;

    void setDecoder(std::shared_ptr<const PictureDecoder> decoder);

    // Previews the file at fullPath (a row's folder and name): nothing while the preview box is
    // unticked; otherwise the preview is cleared and the file takes its route.
    void Preview(const QString& fullPath, const QString& name);
    // The plain loader: the whole picture on the image surface.
    void PreviewPic(const QString& fullPath, const QString& name);
    // Empties both surfaces and the name box; a read in progress is superseded.
    void ClrPreview();
    // The preview box was clicked: unticked clears the preview.
    void chkPreview_Click();

    // True while a read's result is still to come.
    bool Busy() const { return m_pending > 0; }

signals:
    // A read's result went on screen (error is true for the error picture).
    void pictureShown(const QString& path, bool error);

private:
    enum class Surface { Scaled, Plain };
    void start(const QString& path, const QString& name, Surface surface);
    void show(const QString& path, Surface surface, const QImage& image);
    void supersede();

    PreviewWidgets m_w;
    std::shared_ptr<const PictureDecoder> m_decoder;
    std::shared_ptr<std::atomic<bool>> m_current; // the superseded flag of the latest read
    QThreadPool m_pool;
    int m_pending = 0;
};
