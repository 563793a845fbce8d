#include "ui/Jpeg.h"

#include "platform/Exceptions.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>

#include <csetjmp>
#include <cstdio>
#include <string>

#include <jpeglib.h>

namespace {

// One decode's libjpeg state. It lives in the caller's frame, outside the function that calls
// setjmp, so that nothing libjpeg changed is left indeterminate by the jump back.
struct TJpegDecode {
    jpeg_decompress_struct Info;
    jpeg_error_mgr Errors;
    std::jmp_buf Jump;
    char Reason[JMSG_LENGTH_MAX];
};

// libjpeg hands its handlers the decompressor as a j_common_ptr; Info is the first member of
// this standard-layout struct, so the whole decode sits at the same address.
TJpegDecode& DecodeOf(j_common_ptr info) { return *reinterpret_cast<TJpegDecode*>(info); }

// libjpeg's error_exit must not return. A C++ exception may not unwind through libjpeg's C
// frames, so this keeps the reason and jumps back to Decode, which cleans up and reports.
[[noreturn]] void JpegErrorExit(j_common_ptr info) {
    TJpegDecode& decode = DecodeOf(info);
    decode.Errors.format_message(info, decode.Reason);
    std::longjmp(decode.Jump, 1);
}

// A warning (level -1) means damaged data that libjpeg would paint over with grey or guessed
// blocks: a skin must be whole, so a warning ends the decode like an error. Trace messages
// (level 0 and up) are of no interest.
void JpegEmitMessage(j_common_ptr info, int level) {
    if (level < 0) JpegErrorExit(info);
}

// Decodes `size` bytes at `data` into `image`. Returns false, with the reason in
// decode.Reason, when libjpeg refuses the data. Every object in this frame is trivially
// destructible, so the jump back from libjpeg skips no destructor.
bool Decode(const unsigned char* data, unsigned long size, QImage& image, TJpegDecode& decode) {
    decode.Info.err = jpeg_std_error(&decode.Errors);
    decode.Errors.error_exit = JpegErrorExit;
    decode.Errors.emit_message = JpegEmitMessage;
    if (setjmp(decode.Jump)) {
        jpeg_destroy_decompress(&decode.Info);
        return false;
    }
    jpeg_create_decompress(&decode.Info);
    jpeg_mem_src(&decode.Info, data, size);
    jpeg_read_header(&decode.Info, TRUE);
    if (decode.Info.image_width > MaxPictureSide || decode.Info.image_height > MaxPictureSide) {
        std::snprintf(decode.Reason, sizeof decode.Reason,
                      "A picture of %u x %u pixels is larger than any skin (%u pixels a side)",
                      decode.Info.image_width, decode.Info.image_height, MaxPictureSide);
        jpeg_destroy_decompress(&decode.Info);
        return false;
    }
    // Grey pictures come out as RGB too; scale_num/scale_denom stay 1/1: never stretched.
    decode.Info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&decode.Info);
    const JDIMENSION width = decode.Info.output_width;
    const JDIMENSION height = decode.Info.output_height;
    if (decode.Info.output_components == 3) image = QImage(width, height, QImage::Format_RGB888);
    if (image.isNull()) {
        std::snprintf(decode.Reason, sizeof decode.Reason,
                      "Cannot hold a picture of %u x %u pixels", width, height);
        jpeg_destroy_decompress(&decode.Info);
        return false;
    }
    while (decode.Info.output_scanline < height) {
        JSAMPROW row = image.scanLine(static_cast<int>(decode.Info.output_scanline));
        jpeg_read_scanlines(&decode.Info, &row, 1);
    }
    jpeg_finish_decompress(&decode.Info);
    jpeg_destroy_decompress(&decode.Info);
    return true;
}

QImage DecodeOrThrow(const QByteArray& data, const std::string& subject) {
    TJpegDecode decode{};
    QImage image;
    if (!Decode(reinterpret_cast<const unsigned char*>(data.constData()),
                static_cast<unsigned long>(data.size()), image, decode))
        throw Exception("Cannot decode " + subject + ". " + decode.Reason);
    return image;
}

}  // namespace

QImage DecodeJpeg(const QByteArray& data) { return DecodeOrThrow(data, "the picture"); }

QImage LoadJpeg(const QString& path) {
    const std::string subject = "the picture \"" + path.toStdString() + "\"";
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception("Cannot open " + subject + ". " + file.errorString().toStdString());
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Exception("Cannot read " + subject + ". " + file.errorString().toStdString());
    return DecodeOrThrow(data, subject);
}
