/*
 * Tests PicturePreview on a column of two labels, a name box and a check box: which files are
 * read, which surface shows them, at what size, and that failures show the error picture.
 * GateDecoder holds reads inside the decoder so a test can make a newer click or a clear while a
 * read runs. waitIdle spins the event loop until Busy() is false, so results from the worker reach
 * the widgets before the checks.
 */
#include <gtest/gtest.h>

#include "picturefixtures.h"
#include "results/picturepreview.h"
#include "support/tempdir.h"

#include <QBuffer>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <condition_variable>
#include <mutex>
#include <sys/stat.h>

using namespace picturepreview;

namespace {

// The preview column of a window: a box, the image surface, the name box and the check box.
struct Column {
    QWidget window;
    // Both labels share one rectangle; the preview is expected to show only one of them at a time.
    QLabel* PicPreview = new QLabel(&window);
    QLabel* imgPreview = new QLabel(&window);
    QLineEdit* txtFilename = new QLineEdit(&window);
    QCheckBox* chkPreview = new QCheckBox(&window);
    Column()
    {
        PicPreview->setGeometry(0, 0, 145, 153);
        imgPreview->setGeometry(0, 0, 145, 153);
        txtFilename->setGeometry(0, 160, 145, 30);
        txtFilename->setReadOnly(true);
        // Ticked, so Preview reads pictures from the start.
        chkPreview->setChecked(true);
    }
    PreviewWidgets widgets() { return {PicPreview, imgPreview, txtFilename, chkPreview}; }
};

// A decoder that holds every read until it is opened (or the read is superseded), then gives
// a small red picture.
class GateDecoder final : public PictureDecoder {
public:
    bool scalerAvailable() const override { return true; }
    DecodedPicture decode(const QString&, const QSize&,
                          const std::function<bool()>& superseded) const override
    {
        // wait_for releases this lock while waiting, so open() and waitStarted() can get in.
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_started;
        m_cv.notify_all();
        // superseded() is not tied to the condition variable, so the loop polls it every 5 ms
        // instead of waiting for a notify.
        while (!m_open && !superseded())
            m_cv.wait_for(lock, std::chrono::milliseconds(5));
        // Released or superseded, every read returns the same 10x10 red picture; whether it shows
        // is up to the preview.
        DecodedPicture p;
        p.image = QImage(10, 10, QImage::Format_RGB32);
        p.image.fill(Qt::red);
        return p;
    }
    void open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_cv.notify_all();
    }
    bool waitStarted(int n)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // False after five seconds without n reads begun, which the tests turn into a failed
        // ASSERT instead of a hang.
        return m_cv.wait_for(lock, std::chrono::seconds(5), [&] { return m_started >= n; });
    }

private:
    // Mutable because the overridden decode is const yet locks, waits and counts.
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    mutable int m_started = 0;
    bool m_open = false;
};

// qWaitFor runs the event loop while polling and returns false after ten seconds.
bool waitIdle(const PicturePreview& p) { return QTest::qWaitFor([&] { return !p.Busy(); }, 10000); }

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray data;
    QBuffer b(&data);
    b.open(QIODevice::WriteOnly);
    image.save(&b, format);
    return data;
}

QImage picture(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(30, 120, 200));
    return img;
}

// Each test gets a fresh column and a fresh temporary folder tree.
class PreviewTest : public ::testing::Test {
protected:
    Column col;
    testing_support::TempTree tmp;
};

} // namespace

// The extension is taken after the last dot of the last path part, case ignored: "/a/.ico" counts,
// a dot in a folder or an earlier dot in the name does not.
TEST(PreviewExtensions, RouteByExtension)
{
    const struct {
        const char* path;
        bool pic, xp, generic;
    } cases[] = {
        {"/a/Photo.JPG", false, true, true},
        {"/a/x.TIFF", false, true, false},
        {"/a/x.png", false, true, false},
        {"/a/.ico", true, false, false},
        {"/a/c.Cur", true, false, false},
        {"/a/c.rle", true, false, false},
        {"/a/m.wmf", true, false, false},
        {"/a/archive.tar.gz", false, false, false},
        {"/a/README", false, false, false},
        {"/pics.old/scan", false, false, false},
        {"/a/x.jpeg.txt", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(IsPicExt(c.path), c.pic);
        EXPECT_EQ(IsXPPicExt(c.path), c.xp);
        EXPECT_EQ(IsGenericPicExt(c.path), c.generic);
    }
    // 6000x4000 into 145x153: width limits, 4000*145/6000 = 96.7, rounded to 97.
    EXPECT_EQ(FitInto({6000, 4000}, {145, 153}), QSize(145, 97));
    EXPECT_EQ(FitInto({100, 400}, {145, 153}), QSize(38, 153));
    EXPECT_EQ(FitInto({20, 10}, {145, 153}), QSize(20, 10)); // never enlarged
    // The height 1*145/10000 would fall below a pixel; it stays 1.
    EXPECT_EQ(FitInto({10000, 1}, {145, 153}), QSize(145, 1));
    const QImage err = ErrorImage();
    EXPECT_EQ(err.size(), QSize(118, 128));
    EXPECT_LE(err.colorCount(), 16);
}

TEST_F(PreviewTest, PicturesTakeTheirRouteAndFailuresShowTheErrorPicture)
{
    const QString fifo = tmp.abs("pipe.jpg");
    // A named pipe with a picture extension: reading it would block, so the five-second bound
    // checks the preview does not hang on it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // 800x600 fits as 145x108.75, shown 145x109; ico and rle go to the image surface at their own
    // size; the bomb headers claim 30000x30000 pixels with no data and must end as errors.
    const struct {
        QString path;
        bool scaled;      // the picture box (else the image surface)
        bool error;       // the error picture
        QSize size;       // the pixmap's size when no error
    } cases[] = {
        {tmp.write("Photo.JPG", encoded(picture(800, 600), "JPG")), true, false, {145, 109}},
        {tmp.write("small.png", encoded(picture(20, 10), "PNG")), true, false, {20, 10}},
        {tmp.write("tall.bmp", encoded(picture(100, 400), "BMP")), true, false, {38, 153}},
        {tmp.write("scan.tif", encoded(picture(300, 300), "TIFF")), true, false, {145, 145}},
        {tmp.write("icon.ico", encoded(picture(32, 32), "ICO")), false, false, {32, 32}},
        {tmp.write("old.rle", encoded(picture(40, 30), "BMP")), false, false, {40, 30}},
        {tmp.write("damaged.png", encoded(picture(50, 50), "PNG").left(60) + "garbage"), true, true, {}},
        {tmp.write("damaged.ico", QByteArray("\0\0\1\0\1\0garbage", 13)), false, true, {}},
        {tmp.write("drawing.wmf", QByteArray("\xD7\xCD\xC6\x9A metafile", 13)), false, true, {}},
        {tmp.write("notes.jpg", "just some text\n"), true, true, {}},
        {tmp.write("empty.png", ""), true, true, {}},
        {tmp.abs("vanished.png"), true, true, {}},
        {fifo, true, true, {}},
        {tmp.write("bomb.png", picturefixtures::PngHeaderOnly(30000, 30000)), true, true, {}},
        {tmp.write("bomb.tiff", picturefixtures::TiffHeaderOnly(30000, 30000)), true, true, {}},
    };
    PicturePreview p(col.widgets());
    QSignalSpy shown(&p, &PicturePreview::pictureShown);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Emptied per case, so each Preview must emit exactly one pictureShown carrying the path
        // and the error flag.
        shown.clear();
        // For a path with no slash lastIndexOf gives -1 and the whole path is the name.
        const QString name = c.path.mid(c.path.lastIndexOf('/') + 1);
        QElapsedTimer t;
        t.start();
        p.Preview(c.path, name);
        ASSERT_TRUE(waitIdle(p));
        EXPECT_LT(t.elapsed(), 5000);
        ASSERT_EQ(shown.count(), 1);
        EXPECT_EQ(shown[0][0].toString(), c.path);
        EXPECT_EQ(shown[0][1].toBool(), c.error);
        EXPECT_EQ(col.txtFilename->text(), name);
        EXPECT_EQ(col.txtFilename->toolTip(), c.path);
        // Only the visible surface may hold a pixmap, so no earlier picture lingers on the other.
        EXPECT_EQ(col.PicPreview->isVisibleTo(&col.window), c.scaled);
        EXPECT_EQ(col.imgPreview->isVisibleTo(&col.window), !c.scaled);
        QLabel* surface = c.scaled ? col.PicPreview : col.imgPreview;
        QLabel* other = c.scaled ? col.imgPreview : col.PicPreview;
        ASSERT_FALSE(surface->pixmap().isNull());
        EXPECT_TRUE(other->pixmap().isNull());
        if (c.error)
            EXPECT_EQ(surface->pixmap().toImage().convertToFormat(QImage::Format_RGB32),
                      ErrorImage().convertToFormat(QImage::Format_RGB32));
        else
            EXPECT_EQ(surface->pixmap().size(), c.size);
    }
    // The plain loader's surface stretches its picture.
    EXPECT_TRUE(col.imgPreview->hasScaledContents());
}

TEST_F(PreviewTest, OtherFilesGetNoPreviewAndTheNameBoxTakesNoTyping)
{
    PicturePreview p(col.widgets());
    QSignalSpy shown(&p, &PicturePreview::pictureShown);
    p.Preview(tmp.write("a.png", encoded(picture(20, 20), "PNG")), "a.png");
    ASSERT_TRUE(waitIdle(p));
    // "pics.old/scan" holds real PNG data but has no extension, so routing goes by name alone.
    for (const QString& path : {tmp.write("archive.tar.gz", "x"), tmp.write("README", "x"),
                                tmp.write("pics.old/scan", encoded(picture(5, 5), "PNG"))}) {
        SCOPED_TRACE(path.toStdString());
        p.Preview(path, path.mid(path.lastIndexOf('/') + 1));
        // No read starts for these, so Busy is false at once, without waiting.
        EXPECT_FALSE(p.Busy());
        EXPECT_TRUE(col.PicPreview->pixmap().isNull()); // a click on no picture clears it
        EXPECT_TRUE(col.txtFilename->text().isEmpty());
    }
    EXPECT_EQ(shown.count(), 1);
    p.Preview(tmp.abs("a.png"), "a.png");
    ASSERT_TRUE(waitIdle(p));
    // Typing and Backspace go to the read-only box and leave the name intact.
    QTest::keyClicks(col.txtFilename, "typed");
    QTest::keyClick(col.txtFilename, Qt::Key_Backspace);
    EXPECT_EQ(col.txtFilename->text(), "a.png");
}

TEST_F(PreviewTest, WithoutScalerBitmapsAreShownWholeAndOthersNotAtAll)
{
    // With this decoder a BMP is shown at its full 400x300 on the stretching image surface, while
    // a PNG is not read: Preview returns not busy and clears every box.
    PicturePreview p(col.widgets(), std::make_shared<QtPictureDecoder>(false));
    QSignalSpy shown(&p, &PicturePreview::pictureShown);
    const QString bmp = tmp.write("big.bmp", encoded(picture(400, 300), "BMP"));
    p.Preview(bmp, "big.bmp");
    ASSERT_TRUE(waitIdle(p));
    ASSERT_EQ(shown.count(), 1);
    EXPECT_TRUE(col.imgPreview->isVisibleTo(&col.window));
    EXPECT_FALSE(col.PicPreview->isVisibleTo(&col.window));
    EXPECT_EQ(col.imgPreview->pixmap().size(), QSize(400, 300)); // unscaled, stretched
    EXPECT_EQ(col.txtFilename->text(), "big.bmp");

    p.Preview(tmp.write("x.png", encoded(picture(40, 40), "PNG")), "x.png");
    EXPECT_FALSE(p.Busy());
    EXPECT_EQ(shown.count(), 1);
    EXPECT_TRUE(col.imgPreview->pixmap().isNull());
    EXPECT_TRUE(col.PicPreview->pixmap().isNull());
    EXPECT_TRUE(col.txtFilename->text().isEmpty());
}

TEST_F(PreviewTest, UntickingClearsAndAnUntickedBoxKeepsThePreview)
{
    PicturePreview p(col.widgets());
    const QString a = tmp.write("a.png", encoded(picture(20, 20), "PNG"));
    p.Preview(a, "a.png");
    ASSERT_TRUE(waitIdle(p));
    col.chkPreview->setChecked(false);
    // Setting the box does not call the handler here, so the test calls it as a click would.
    p.chkPreview_Click();
    EXPECT_TRUE(col.PicPreview->pixmap().isNull());
    EXPECT_TRUE(col.txtFilename->text().isEmpty());
    EXPECT_TRUE(col.txtFilename->toolTip().isEmpty());
    p.Preview(a, "a.png"); // unticked: nothing
    EXPECT_FALSE(p.Busy());
    EXPECT_TRUE(col.txtFilename->text().isEmpty());
    col.chkPreview->setChecked(true);
    p.chkPreview_Click(); // ticked again: nothing until the next click
    EXPECT_TRUE(col.PicPreview->pixmap().isNull());
}

TEST_F(PreviewTest, ASupersededReadNeverShows)
{
    auto gate = std::make_shared<GateDecoder>();
    PicturePreview p(col.widgets(), gate);
    QSignalSpy shown(&p, &PicturePreview::pictureShown);
    // The gate never opens these paths, so the files need not exist.
    const QString a = tmp.abs("a.png"), b = tmp.abs("b.jpg");

    // A newer click.
    p.Preview(a, "a.png");
    // a's read must be inside the decoder before the newer click comes.
    ASSERT_TRUE(gate->waitStarted(1));
    p.Preview(b, "b.jpg");
    // The name box follows the newest click at once, before any read ends.
    EXPECT_EQ(col.txtFilename->text(), "b.jpg");
    gate->open();
    ASSERT_TRUE(waitIdle(p));
    ASSERT_EQ(shown.count(), 1);
    EXPECT_EQ(shown[0][0].toString(), b);

    // ClrPreview (the start of a search, a file operation) while a read runs.
    auto gate2 = std::make_shared<GateDecoder>();
    p.setDecoder(gate2);
    shown.clear();
    p.Preview(a, "a.png");
    ASSERT_TRUE(gate2->waitStarted(1));
    p.ClrPreview();
    gate2->open();
    ASSERT_TRUE(waitIdle(p));
    // The read ended after ClrPreview, so its picture was dropped: no signal, empty boxes.
    EXPECT_EQ(shown.count(), 0);
    EXPECT_TRUE(col.PicPreview->pixmap().isNull());
    EXPECT_TRUE(col.txtFilename->text().isEmpty());
}

TEST_F(PreviewTest, TheRealReaderStopsOnceSuperseded)
{
    const QString path = tmp.write("a.png", encoded(picture(2000, 2000), "PNG"));
    QtPictureDecoder d;
    // With a callback that is never true, the real decoder finishes a 2000x2000 PNG scaled to
    // 100x100.
    EXPECT_TRUE(d.decode(path, {100, 100}, [] { return false; }).ok());
    int reads = 0;
    // The callback turns true on its second call, so a failed result shows the decoder asks more
    // than once and stops when told.
    EXPECT_FALSE(d.decode(path, {100, 100}, [&] { return ++reads > 1; }).ok());
    // Leaving the preview while a read waits: the worker is let go, nothing is shown.
    auto gate = std::make_shared<GateDecoder>();
    {
        // The gate is never opened; reaching SUCCEED shows that leaving this scope did not block
        // on the held read.
        PicturePreview p(col.widgets(), gate);
        p.Preview(path, "a.png");
        ASSERT_TRUE(gate->waitStarted(1));
    }
    SUCCEED();
}
