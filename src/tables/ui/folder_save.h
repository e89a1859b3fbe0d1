#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

namespace qv {

enum class FolderSaveResult { saved, skipped, failed };

// Saves a file named `name` into `directory`, off the window's thread: written to a temporary name
// there first, flushed, and renamed into place, so a failed write never leaves half a file under
// the real name. The name must be a single path component. A file of that name is replaced only
// after the user answered "Replace" (else skipped). A failure shows the error dialog naming the
// file and the reason ("The disk is full." where the device has no room).
//
// The content is a file's, read to the end its reads give (a staged output), or bytes at hand.
QCoro::Task<FolderSaveResult> saveFileIntoFolder(QWidget *context, QString sourceFile, QString directory, QString name);
QCoro::Task<FolderSaveResult> saveBytesIntoFolder(QWidget *context, QByteArray bytes, QString directory, QString name);

} // namespace qv
