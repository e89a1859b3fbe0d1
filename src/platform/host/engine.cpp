/*
 * Starts the application from a shared library: run looks for the file, loads it, resolves its
 * entry function and calls it with the messenger interface, the root view and the start location.
 * Whichever step goes wrong ends in fail, which records the reason, logs it and shows it in the
 * view. m_error doubles as the outcome, empty for success.
 */
#include "platform/host/engine.h"

#include "platform/channel/messenger_api.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QLabel>
#include <QVBoxLayout>

namespace qv {

Engine::Engine(BinaryMessenger &messenger, QWidget *rootView, QObject *parent)
    : QObject(parent), m_messenger(messenger), m_rootView(rootView)
{ }

// The library is deliberately never unloaded: the App's widgets and code live until exit.
Engine::~Engine() = default;

QStringList Engine::appLibraryCandidates(const QString &executableDir)
{
#if defined(Q_OS_MACOS)
    return {executableDir + QStringLiteral("/../Frameworks/App.framework/App"),
            executableDir + QStringLiteral("/../Frameworks/libApp.dylib"),
            executableDir + QStringLiteral("/libApp.dylib")};
#else
    // The order is the order of preference: a library beside the executable wins over one in the
    // neighbouring lib directory.
    return {executableDir + QStringLiteral("/libApp.so"), executableDir + QStringLiteral("/../lib/libApp.so")};
#endif
}

bool Engine::run()
{
    // A second call starts nothing; it repeats the outcome of the first, read from m_error.
    if (m_ran)
        return m_error.isEmpty();
    // Set before the first step that can fail, so a failed start is not tried again.
    m_ran = true;
    if (!m_rootView) {
        fail(QStringLiteral("there is no view to show the application in"));
        return false;
    }
    const QStringList candidates = appLibraryCandidates(QCoreApplication::applicationDirPath());
    for (const QString &candidate : candidates) {
        if (QFileInfo::exists(candidate)) {
            // Resolves links and ".." parts, so /opt/app/bin/../lib/libApp.so becomes
            // /opt/app/lib/libApp.so.
            m_libraryPath = QFileInfo(candidate).canonicalFilePath();
            break;
        }
    }
    if (m_libraryPath.isEmpty()) {
        fail(
            QStringLiteral("the App library was not found (looked for %1)").arg(candidates.join(QStringLiteral(", "))));
        return false;
    }
    m_library.setFileName(m_libraryPath);
    // Makes a missing symbol fail the load, where it can be reported, instead of a later call into
    // the library.
    m_library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!m_library.load()) {
        fail(QStringLiteral("the App library could not be loaded: %1").arg(m_library.errorString()));
        return false;
    }
    // resolve gives an untyped function pointer. The compiler cannot check the cast, so the
    // exported function must match QvAppEntryFn exactly.
    auto entry = reinterpret_cast<QvAppEntryFn>(m_library.resolve(QV_APP_ENTRY_SYMBOL));
    if (!entry) {
        fail(QStringLiteral("the App library has no entry: %1").arg(m_library.errorString()));
        return false;
    }
    // Held in a member, so the bridge outlives this call.
    m_bridge = std::make_unique<MessengerBridge>(m_messenger);
    // The named byte array keeps the pointer from constData valid while entry runs; it ends with
    // this function.
    const QByteArray location = m_startLocation.toUtf8();
    const int status = entry(m_bridge->api(), m_rootView.data(), location.constData());
    if (status != 0) {
        fail(QStringLiteral("the App library refused to start (status %1)").arg(status));
        return false;
    }
    return true;
}

void Engine::fail(const QString &message)
{
    m_error = message;
    qInfo().noquote() << "The application could not start:" << message;
    // Without a view, the log and m_error are all that carry the message.
    if (!m_rootView)
        return;
    auto *layout = new QVBoxLayout(m_rootView);
    // The view is the parent of label and layout and deletes them with itself.
    auto *label = new QLabel(QStringLiteral("The application could not start.\n\n") + message, m_rootView);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(label);
}

} // namespace qv
