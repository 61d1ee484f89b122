// TGA pictures for display: the map previews and the converter's minimaps, decoded with the
// converter's own TGA reader (Qt's TGA plugin refuses the footer-less files maps carry, and has
// no run-length decoding), then handed to QImage.
#pragma once

#include <QByteArray>
#include <QImage>

namespace keldra {

// The picture of the TGA file `tga`, upright: true-colour (types 2 and 10, 24 or 32 bits) or
// colour-mapped (types 1 and 9, 8- or 16-bit indices into 15-, 16-, 24- or 32-bit entries), any
// ID field, either origin. 32-bit pixels or entries whose header declares alpha bits keep their
// alpha; others are opaque. A null image when the file is not a TGA picture the reader accepts
// (for a colour-mapped one also: an index outside its colour map), or when it claims more than
// 4096 x 4096 pixels.
QImage decode_tga(const QByteArray& tga);

// The bytes of a BMP file of decode_tga(tga), its colours without alpha; empty when the picture
// cannot be decoded.
QByteArray tga_to_bmp(const QByteArray& tga);

} // namespace keldra
