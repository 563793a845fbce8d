// Decoding the JPEG pictures that the programs carry, always at their natural size.
#pragma once

class QByteArray;
class QImage;
class QString;

// The widest and tallest picture the decoder takes. A skin is drawn at its natural size, so no
// skin is larger than a window on a large screen; the cap lets a damaged or hostile header that
// claims, say, 65500 x 65500 pixels (12.8 GB) be refused before any of that memory is asked for.
inline constexpr unsigned MaxPictureSide = 4096;

// Decodes a whole JPEG picture held in memory into an RGB image of the picture's own size; the
// decoder never scales. Returns a non-null image. Throws Exception, naming the decoder's reason,
// when the data is empty, is no JPEG, is cut short or is damaged anywhere (a picture that would
// show grey or garbled parts is refused, not shown), or when its header claims a side longer
// than MaxPictureSide.
QImage DecodeJpeg(const QByteArray& data);

// Reads the JPEG at `path` (a resource path such as ":/skins/hash/face.jpg", or a file) and
// decodes it as DecodeJpeg does. Throws Exception, naming the path, when it cannot be read or is
// not a sound JPEG picture.
QImage LoadJpeg(const QString& path);
