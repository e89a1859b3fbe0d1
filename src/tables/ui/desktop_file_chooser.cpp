/*
 * Lets a coroutine wait for Qt's file dialog, which reports its result through signals. Both
 * choosers set up a dialog, attach a DialogAnswer to it, open it and suspend; the dialog's signals
 * fill the shared State and queue the resumption. An empty list of files stands for no choice and
 * becomes nullopt.
 */
#include "tables/ui/desktop_file_chooser.h"

#include "tables/file_byte_stream.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <coroutine>
#include <memory>

namespace qv {
namespace {

// Resumes its waiter once the dialog finishes or is destroyed; the selection is read before the
// dialog goes.
class DialogAnswer {
public:
    explicit DialogAnswer(QFileDialog *dialog)
    {
        // The handlers share ownership of the state, so it lives as long as either they or the
        // awaiter need it.
        auto state = m_state;
        QObject::connect(dialog, &QFileDialog::finished, dialog, [state, dialog](int result) {
            if (result == QDialog::Accepted)
                state->files = dialog->selectedFiles();
            finish(state);
        });
        // Covers a dialog deleted without finishing, for example along with its parent window: the
        // waiter is resumed with no files instead of being left suspended.
        QObject::connect(dialog, &QObject::destroyed, [state] { finish(state); });
    }

    // If the answer came before the co_await, the coroutine goes on at once without suspending.
    bool await_ready() const noexcept { return m_state->done; }
    void await_suspend(std::coroutine_handle<> waiter) { m_state->waiter = waiter; }
    QStringList await_resume() const { return m_state->files; }

private:
    struct State {
        bool done = false;
        QStringList files;
        std::coroutine_handle<> waiter;
    };
    static void finish(const std::shared_ptr<State> &state)
    {
        // A dialog that closes normally reports twice, first finished and then destroyed; only the
        // first report counts.
        if (state->done)
            return;
        state->done = true;
        // Resumed from the event loop, never inside the dialog's own signal.
        if (auto waiter = std::exchange(state->waiter, {}))
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

QWidget *windowOf(QObject *context)
{
    auto *widget = qobject_cast<QWidget *>(context);
    return widget ? widget->window() : nullptr;
}

QFileDialog *newDialog(QObject *context)
{
    auto *dialog = new QFileDialog(windowOf(context));
    // The dialog deletes itself once closed, so the choosers must not touch it after their
    // co_await.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setOption(QFileDialog::DontUseNativeDialog, false);
    return dialog;
}

} // namespace

QString fileDialogFilter(const QStringList &extensions)
{
    QStringList patterns;
    for (const QString &e : extensions) {
        patterns << QStringLiteral("*.") + e.toLower();
        if (e.toUpper() != e.toLower())
            patterns << QStringLiteral("*.") + e.toUpper();
    }
    // Extensions that differ only in case give the same patterns: {"csv", "CSV"} yields four, of
    // which "*.csv" and "*.CSV" remain.
    patterns.removeDuplicates();
    return QStringLiteral("Files (%1)").arg(patterns.join(QLatin1Char(' ')));
}

QCoro::Task<std::optional<ChosenFile>> DesktopFileChooser::chooseFile(QObject *context, QStringList extensions)
{
    QFileDialog *dialog = newDialog(context);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(fileDialogFilter(extensions));
    // Attached before the dialog opens, so that no answer can be missed.
    DialogAnswer answer(dialog);
    dialog->open();
    // A path typed as the dialog opens goes to its file name, where Return opens it (Qt's own
    // dialog starts with the focus on its list of files; a native one has no such field).
    if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        name->setFocus(Qt::OtherFocusReason);
    const QStringList files = co_await answer;
    if (files.isEmpty())
        co_return std::nullopt;
    const QString path = files.first();
    co_return ChosenFile{QFileInfo(path).fileName(), std::make_unique<FileByteStream>(path)};
}

QCoro::Task<std::optional<QString>> DesktopFileChooser::chooseDirectory(QObject *context)
{
    QFileDialog *dialog = newDialog(context);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    DialogAnswer answer(dialog);
    dialog->open();
    const QStringList files = co_await answer;
    if (files.isEmpty())
        co_return std::nullopt;
    co_return QFileInfo(files.first()).absoluteFilePath();
}

} // namespace qv
