#pragma once

#include <QFileDevice>
#include <QString>

namespace qv {

// Why writing `needed` more bytes into `file` failed, in words for the user: "The disk is full."
// when the device holding it has less room than that, else the system's text for the error.
// Asked before the partial file is removed, since removing it gives its room back.
QString writeFailureReason(const QFileDevice &file, qint64 needed);

} // namespace qv
