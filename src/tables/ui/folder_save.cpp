#include "tables/ui/folder_save.h"

#include "core/files/write_failure.h"
#include "ui/common/navigation/dialogs.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>
#include <optional>

namespace qv {

namespace {

constexpr qint64 kCopyChunk = 1 << 20;

// What is saved: the file at `path`, or else `bytes`.
struct Content {
    std::optional<QString> path;
    QByteArray bytes;
};

QCoro::Task<bool> askToReplace(QWidget *context, QString name)
{
    auto replace = std::make_shared<bool>(false);
    AppDialogOptions options;
    options.width = 360;
    options.saveText = QStringLiteral("Replace");
    options.onSave = [replace](QWidget *, const Rebuild &) -> QCoro::Task<void> {
        *replace = true;
        co_return;
    };
    const QString text = QStringLiteral("A file named \"%1\" already exists in this folder. Replace it?").arg(name);
    DialogBuilder builder = [text](QWidget *, const Rebuild &) -> QWidget * {
        auto *label = new QLabel(text);
        label->setObjectName(QStringLiteral("replaceQuestion"));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        return label;
    };
    auto task = showAppDialog(std::move(builder), context, true, std::move(options));
    co_await task;
    co_return *replace;
}

// The reason the content could not be written to `to`, or nothing.
std::optional<QString> writeThroughTemporary(const Content &content, const QString &to)
{
    QFile file(content.path.value_or(QString()));
    QBuffer buffer;
    buffer.setData(content.bytes);
    QIODevice &source = content.path ? static_cast<QIODevice &>(file) : buffer;
    if (!source.open(QIODevice::ReadOnly))
        return source.errorString();
    QSaveFile target(to);
    // Written in place, the real name would hold half a file after a failure.
    target.setDirectWriteFallback(false);
    if (!target.open(QIODevice::WriteOnly))
        return target.errorString();
    // Read to the end the reads give, not to the size the file had when opened.
    for (;;) {
        const QByteArray chunk = source.read(kCopyChunk);
        if (chunk.isEmpty()) {
            if (!content.path || file.error() == QFileDevice::NoError)
                break;
            target.cancelWriting();
            return source.errorString();
        }
        if (target.write(chunk) != chunk.size()) {
            const QString why = writeFailureReason(target, chunk.size() + source.bytesAvailable());
            target.cancelWriting();
            return why;
        }
    }
    // The last bytes reach the disk at the flush; the cause is read while the temporary file
    // still takes its room.
    if (!target.flush()) {
        const QString why = writeFailureReason(target, source.size());
        target.cancelWriting();
        return why;
    }
    if (!target.commit())
        return writeFailureReason(target, 1);
    return std::nullopt;
}

QCoro::Task<FolderSaveResult> saveIntoFolder(QWidget *context, Content content, QString directory, QString name)
{
    QPointer<QWidget> guard(context);
    // Names are single path components; anything else would write outside the folder.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(u'/')
        || name.contains(u'\\')) {
        const QString message = QStringLiteral("\"%1\" could not be saved: the name is not a file name.").arg(name);
        co_await showErrorDialog(guard, message);
        co_return FolderSaveResult::failed;
    }
    const QString target = QDir(directory).filePath(name);
    if (QFileInfo::exists(target)) {
        auto ask = askToReplace(guard, name);
        const bool replace = co_await ask;
        if (!replace)
            co_return FolderSaveResult::skipped;
    }
    // A copy of a large file takes seconds; the window goes on meanwhile.
    auto failure = std::make_shared<std::optional<QString>>();
    const QFuture<void> write = QtConcurrent::run(
        [failure, content = std::move(content), target] { *failure = writeThroughTemporary(content, target); });
    co_await write;
    if (const std::optional<QString> why = *failure) {
        const QString message = QStringLiteral("\"%1\" could not be saved: %2").arg(target, *why);
        co_await showErrorDialog(guard, message);
        co_return FolderSaveResult::failed;
    }
    co_return FolderSaveResult::saved;
}

} // namespace

QCoro::Task<FolderSaveResult> saveFileIntoFolder(QWidget *context, QString sourceFile, QString directory, QString name)
{
    return saveIntoFolder(context, Content{std::move(sourceFile), {}}, std::move(directory), std::move(name));
}

QCoro::Task<FolderSaveResult> saveBytesIntoFolder(QWidget *context, QByteArray bytes, QString directory, QString name)
{
    return saveIntoFolder(context, Content{{}, std::move(bytes)}, std::move(directory), std::move(name));
}

} // namespace qv
