#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace qv {

// Single-shot timers keyed by a text tag, one per tag for the whole application: scheduling under a
// tag cancels what was pending under it. The action runs on `context`'s thread and is dropped when
// `context` is destroyed first.
void debounce(const QString &tag, int milliseconds, QObject *context, std::function<void()> action);
// Drops what is pending under the tag.
void cancelDebounce(const QString &tag);
bool isDebouncePending(const QString &tag);

} // namespace qv
