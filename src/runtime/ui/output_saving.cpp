#include "runtime/ui/output_saving.h"

#include "core/files/write_failure.h"
#include "ui/common/navigation/dialogs.h"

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

// The reason the copy failed, or nothing.
std::optional<QString> copyThroughTemporary(const QString &from, const QString &to)
{
    QFile source(from);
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
            if (source.error() == QFileDevice::NoError)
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

} // namespace

QCoro::Task<OutputSaveResult> saveOutputCopy(QWidget *context, QString stagedFile, QString directory, QString name)
{
    QPointer<QWidget> guard(context);
    // Output names are single path components; anything else would write outside the folder.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(u'/')
        || name.contains(u'\\')) {
        const QString message = QStringLiteral("\"%1\" could not be saved: the name is not a file name.").arg(name);
        co_await showErrorDialog(guard, message);
        co_return OutputSaveResult::failed;
    }
    const QString target = QDir(directory).filePath(name);
    if (QFileInfo::exists(target)) {
        auto ask = askToReplace(guard, name);
        const bool replace = co_await ask;
        if (!replace)
            co_return OutputSaveResult::skipped;
    }
    // A copy of a large output takes seconds; the window goes on meanwhile.
    auto copied = std::make_shared<std::optional<QString>>();
    const QFuture<void> copy =
        QtConcurrent::run([copied, stagedFile, target] { *copied = copyThroughTemporary(stagedFile, target); });
    co_await copy;
    if (const std::optional<QString> why = *copied) {
        const QString message = QStringLiteral("\"%1\" could not be saved: %2").arg(target, *why);
        co_await showErrorDialog(guard, message);
        co_return OutputSaveResult::failed;
    }
    co_return OutputSaveResult::saved;
}

} // namespace qv
