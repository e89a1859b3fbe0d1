#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>

namespace qv::test {

// A red picture of `width` x `height`, encoded as `format` ("PNG", "JPG"), as an image host sends it.
inline QByteArray imageBytes(int width, int height, const char *format = "PNG")
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

} // namespace qv::test
