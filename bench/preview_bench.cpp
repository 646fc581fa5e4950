// Measures the picture preview as the user meets it: the time from a row click to the picture
// on screen, for a 24-megapixel photograph as JPEG and as PNG, for two decompression bombs
// (30,000 x 30,000 pixels as PNG and as TIFF, a few MB each), and for a click on the JPEG while
// a 16,000 x 16,000 PNG is still being read; and the longest time the window's thread was held
// meanwhile. The fixtures are made in a temporary folder at start.
// Usage: preview-bench [runs]   (best of runs, default 3; warm cache)

#include "results/picturepreview.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

int g_failures = 0;

// A photograph-like picture: smooth light, shapes and fine grain.
QImage Photo(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    QRandomGenerator rng(17);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const double fx = double(x) / w, fy = double(y) / h;
            const int grain = int(rng.bounded(34)) - 17;
            const int r = std::clamp(int(90 + 120 * fx + 30 * std::sin(fy * 40) + grain), 0, 255);
            const int g = std::clamp(int(60 + 100 * fy + 25 * std::sin(fx * 55) + grain), 0, 255);
            const int b = std::clamp(int(150 - 80 * fx * fy + 20 * std::cos((fx + fy) * 30) + grain),
                                     0, 255);
            line[x] = qRgb(r, g, b);
        }
    }
    return img;
}

// Appends a PNG chunk.
void Chunk(QByteArray& out, const char* type, const QByteArray& data)
{
    char len[4];
    qToBigEndian(quint32(data.size()), len);
    out.append(len, 4);
    QByteArray body(type, 4);
    body += data;
    out += body;
    char crc[4];
    qToBigEndian(quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()),
                               uInt(body.size()))),
                 crc);
    out.append(crc, 4);
}

// The deflate stream of rows zero rows of rowBytes bytes each, every row led by filterByte
// (PNG) or not (-1: TIFF).
QByteArray DeflateZeros(qint64 rows, qint64 rowBytes, int filterByte)
{
    z_stream z{};
    deflateInit(&z, 9);
    QByteArray row(int(rowBytes + (filterByte >= 0 ? 1 : 0)), '\0');
    QByteArray out;
    QByteArray buf(1 << 20, '\0');
    for (qint64 y = 0; y <= rows; ++y) {
        const bool last = y == rows;
        z.next_in = reinterpret_cast<Bytef*>(row.data());
        z.avail_in = last ? 0 : uInt(row.size());
        do {
            z.next_out = reinterpret_cast<Bytef*>(buf.data());
            z.avail_out = uInt(buf.size());
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            out.append(buf.constData(), buf.size() - int(z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return out;
}

// A PNG of w x h pixels (colour type 0 grey or 2 RGB), every pixel black.
QByteArray BlackPng(quint32 w, quint32 h, int colourType)
{
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr(13, '\0');
    qToBigEndian(w, ihdr.data());
    qToBigEndian(h, ihdr.data() + 4);
    ihdr[8] = 8;
    ihdr[9] = char(colourType);
    Chunk(out, "IHDR", ihdr);
    const qint64 bytesPerPixel = colourType == 2 ? 3 : 1;
    const QByteArray data = DeflateZeros(h, qint64(w) * bytesPerPixel, 0);
    for (qsizetype at = 0; at < data.size(); at += 1 << 20)
        Chunk(out, "IDAT", data.mid(at, 1 << 20));
    Chunk(out, "IEND", {});
    return out;
}

void Le(QByteArray& out, quint32 v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

// A grey TIFF of w x h pixels in one deflate-compressed strip, every pixel black.
QByteArray BlackTiff(quint32 w, quint32 h)
{
    const QByteArray strip = DeflateZeros(h, w, -1);
    QByteArray out("II", 2);
    Le(out, 42, 2);
    Le(out, 8, 4);
    const quint32 stripAt = 8 + 2 + 8 * 12 + 4;
    const quint32 entries[][3] = {{256, 4, w},       {257, 4, h},     {258, 3, 8},
                                  {259, 3, 8},       {262, 3, 1},     {273, 4, stripAt},
                                  {278, 4, h},       {279, 4, quint32(strip.size())}};
    Le(out, 8, 2);
    for (const auto& e : entries) {
        Le(out, e[0], 2);
        Le(out, e[1], 2);
        Le(out, 1, 4);
        Le(out, e[2], 4);
    }
    Le(out, 0, 4);
    return out + strip;
}

bool Write(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

void WarmCache(const QString& path)
{
    QFile f(path);
    if (f.open(QIODevice::ReadOnly))
        while (!f.read(1 << 20).isEmpty()) {
        }
}

// The preview column at its design size (2175 x 2295 twips: 145 x 153 pixels at 96 dpi).
struct Column {
    QWidget window;
    QLabel* PicPreview = new QLabel(&window);
    QLabel* imgPreview = new QLabel(&window);
    QLineEdit* txtFilename = new QLineEdit(&window);
    QCheckBox* chkPreview = new QCheckBox(&window);
    Column()
    {
        PicPreview->setGeometry(0, 0, 145, 153);
        imgPreview->setGeometry(0, 0, 145, 153);
        txtFilename->setGeometry(0, 160, 145, 30);
        chkPreview->setChecked(true);
        window.show();
    }
};

// The longest gap between the ticks of a 5 ms timer on the window's thread.
class StallMeter : public QObject {
public:
    StallMeter()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            if (m_last >= 0)
                m_max = std::max(m_max, now - m_last);
            m_last = now;
        });
    }
    void start()
    {
        m_max = 0;
        m_last = -1;
        m_clock.start();
        m_timer.start();
    }
    double stopMs()
    {
        m_timer.stop();
        return m_max / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = -1;
    qint64 m_max = 0;
};

struct Figure {
    double ms = 1e18;
    double stallMs = 0;
    double idleMs = 1e18; // until no read was left running (a superseded one included)
    bool error = false;
};

// A click on path: milliseconds until the picture is on screen.
Figure Click(PicturePreview& p, StallMeter& stall, const QString& path)
{
    Figure f;
    bool done = false;
    QElapsedTimer t;
    auto c = QObject::connect(&p, &PicturePreview::pictureShown, [&](const QString& shown, bool err) {
        if (shown == path) {
            f.ms = t.nsecsElapsed() / 1e6;
            f.error = err;
            done = true;
        }
    });
    // An event loop that ends on the signal: no polling delay in the figure.
    QEventLoop loop;
    auto quit = QObject::connect(&p, &PicturePreview::pictureShown, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    stall.start();
    t.start();
    p.Preview(path, path.mid(path.lastIndexOf('/') + 1));
    while (!done && t.elapsed() < 60000)
        loop.exec();
    QObject::disconnect(quit);
    if (!done)
        ++g_failures;
    while (p.Busy() && t.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    f.idleMs = t.nsecsElapsed() / 1e6;
    f.stallMs = stall.stopMs();
    QObject::disconnect(c);
    return f;
}

void Report(const char* what, const Figure& f, double targetMs, bool wantError)
{
    const bool ok = f.ms <= targetMs && f.error == wantError && f.stallMs <= 50;
    if (!ok)
        ++g_failures;
    std::printf("%-44s %9.1f ms  (target %5.0f ms)  %-13s  longest UI stall %5.1f ms  %s\n", what,
                f.ms, targetMs, f.error ? "error picture" : "picture", f.stallMs, ok ? "ok" : "MISSED");
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

    QTemporaryDir dir;
    const QString jpg = dir.filePath(QStringLiteral("photo24mp.jpg"));
    const QString png = dir.filePath(QStringLiteral("photo24mp.png"));
    const QString bombPng = dir.filePath(QStringLiteral("bomb30k.png"));
    const QString bombTif = dir.filePath(QStringLiteral("bomb30k.tif"));
    const QString big = dir.filePath(QStringLiteral("rgb16k.png"));
    {
        std::fprintf(stderr, "making fixtures in %s ...\n", qPrintable(dir.path()));
        const QImage photo = Photo(6000, 4000);
        QImageWriter wj(jpg, "jpeg");
        wj.setQuality(90);
        QImageWriter wp(png, "png");
        if (!wj.write(photo) || !wp.write(photo) || !Write(bombPng, BlackPng(30000, 30000, 2)) ||
            !Write(bombTif, BlackTiff(30000, 30000)) || !Write(big, BlackPng(16000, 16000, 2))) {
            std::fprintf(stderr, "cannot make the fixtures\n");
            return 2;
        }
    }
    for (const QString& f : {jpg, png, bombPng, bombTif, big})
        std::printf("fixture %-16s %8.1f MB\n", qPrintable(f.mid(f.lastIndexOf('/') + 1)),
                    QFile(f).size() / 1e6);

    Column col;
    PicturePreview preview({col.PicPreview, col.imgPreview, col.txtFilename, col.chkPreview});
    StallMeter stall;

    // Warm cache: every fixture read once, each picture shown once before measuring.
    for (const QString& f : {jpg, png, bombPng, bombTif})
        WarmCache(f), Click(preview, stall, f);
    WarmCache(big);

    // The same meter with nothing to do: what the machine itself holds the thread for.
    stall.start();
    QTest::qWait(1000);
    std::printf("%-44s %9s     longest UI stall %5.1f ms\n", "idle window, 1 s", "", stall.stopMs());

    auto best = [&](const QString& path) {
        Figure b;
        for (int i = 0; i < runs; ++i) {
            const Figure f = Click(preview, stall, path);
            b.stallMs = std::max(b.stallMs, f.stallMs);
            b.error = f.error;
            b.ms = std::min(b.ms, f.ms);
        }
        return b;
    };
    Report("24 MP JPEG (6000 x 4000, quality 90)", best(jpg), 250, false);
    Report("24 MP PNG (6000 x 4000)", best(png), 1000, false);
    Report("30,000 x 30,000 PNG bomb", best(bombPng), 50, true);
    Report("30,000 x 30,000 TIFF bomb", best(bombTif), 50, true);

    // A click on the JPEG while the 16,000 x 16,000 PNG is being read.
    {
        QtPictureDecoder d;
        QElapsedTimer t;
        t.start();
        const bool ok = d.decode(big, {145, 153}, [] { return false; }).ok();
        std::printf("%-44s %9.1f ms  (%s)\n", "16,000 x 16,000 PNG, read alone", t.nsecsElapsed() / 1e6,
                    ok ? "read" : "not read");
    }
    Figure b;
    for (int i = 0; i < runs; ++i) {
        stall.start();
        preview.Preview(big, QStringLiteral("rgb16k.png"));
        QTest::qWait(300); // the big read is well under way
        const double before = stall.stopMs();
        // Click also waits until the superseded read has stopped.
        const Figure f = Click(preview, stall, jpg);
        b.ms = std::min(b.ms, f.ms);
        b.idleMs = std::min(b.idleMs, f.idleMs);
        b.error = f.error;
        b.stallMs = std::max({b.stallMs, f.stallMs, before});
    }
    std::printf("%-44s %9.1f ms\n", "  no read left running (the big one stopped)", b.idleMs);
    Report("JPEG clicked during the 16,000 x 16,000 PNG", b, 300, false);

    std::printf("%s\n", g_failures ? "SOME TARGETS MISSED" : "all targets met");
    return g_failures ? 1 : 0;
}
