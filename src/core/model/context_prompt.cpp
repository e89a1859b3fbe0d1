/*
 * Splits a stored prompt text into its first-row and following-row parts and lifts an optional key
 * off the front of the first part.
 */
#include "core/model/context_prompt.h"

#include <QStringList>

namespace qv {

namespace {

bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029);
}

} // namespace

std::optional<ContextPrompt> parseContextPrompt(const QString &text)
{
    static const QString kFirst = QStringLiteral("[FIRST]");
    static const QString kEnd = QStringLiteral("[END]");
    static const QString kKey = QStringLiteral("[KEY::");
    if (!text.startsWith(kFirst))
        return std::nullopt;
    const QStringList pieces = text.mid(kFirst.size()).split(kEnd);
    ContextPrompt prompt;
    prompt.first = pieces.value(0);
    prompt.following = pieces.size() >= 2 ? pieces[1] : QString();
    if (prompt.first.startsWith(kKey)) {
        // For "[KEY::c1]Hi" the scan starts at index 6 and meets "]" at index 8, giving the key
        // "c1" and the prompt "Hi"; a line break met earlier leaves the marker in the prompt.
        for (qsizetype i = kKey.size(); i < prompt.first.size(); ++i) {
            const QChar c = prompt.first.at(i);
            if (isLineBreak(c))
                break;
            if (c == u']') {
                prompt.key = prompt.first.mid(kKey.size(), i - kKey.size());
                prompt.first = prompt.first.mid(i + 1);
                break;
            }
        }
    }
    return prompt;
}

} // namespace qv
