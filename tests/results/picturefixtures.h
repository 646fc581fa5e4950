#pragma once
// Picture files for the preview's tests and benchmark: headers that claim huge pictures.

#include <QByteArray>

namespace picturefixtures {

// A PNG of width x height 8-bit grey pixels whose file holds the header and no pixel data.
QByteArray PngHeaderOnly(quint32 width, quint32 height);

// A TIFF of width x height 8-bit grey pixels, uncompressed in one strip, whose file holds the
// header and no pixel data.
QByteArray TiffHeaderOnly(quint32 width, quint32 height);

} // namespace picturefixtures
