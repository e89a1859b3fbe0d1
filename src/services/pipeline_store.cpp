/*
 * Holds what the stores share: the default share settings, and the checks an id or share code
 * passes before it becomes a preference key or part of a path.
 */
#include "services/pipeline_store.h"

#include <QUrl>

#include <algorithm>

namespace qv {

namespace {

bool isIdCharacter(QChar c)
{
    // The ranges are spelled out because QChar::isLetterOrNumber() would also admit characters
    // outside ASCII.
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_';
}

bool isCodeCharacter(QChar c)
{
    return isIdCharacter(c) || c == u'.' || c == u'~' || c == u':' || c == u'+' || c == u'=';
}

// Ids and codes come from documents and links; a long one is not one of ours.
constexpr qsizetype kMaxKeyLength = 256;

} // namespace

ShareSettings defaultShareSettings(int rowCount)
{
    ShareSettings s;
    s.enable = false;
    s.inputType = ShareInputType::file;
    s.rowCount = rowCount;
    s.canClone = true;
    s.variables = Json::object();
    return s;
}

QString checkedPipelineId(const QString &id)
{
    if (id.isEmpty() || id.size() > kMaxKeyLength || !std::all_of(id.begin(), id.end(), isIdCharacter))
        throw StoreError(QStringLiteral("The pipeline id \"%1\" is not valid.").arg(id.left(40)));
    return id;
}

QString checkedShareCode(const QString &code)
{
    if (code.isEmpty() || code.size() > kMaxKeyLength || code == u"." || code == u".."
        || !std::all_of(code.begin(), code.end(), isCodeCharacter))
        throw StoreError(QStringLiteral("The share code is not valid."));
    // Every accepted character is ASCII, so Latin-1 loses nothing. "YQ==:1" becomes
    // "YQ%3D%3D%3A1", while "-", ".", "_" and "~" stay as they are.
    return QString::fromLatin1(QUrl::toPercentEncoding(code));
}

} // namespace qv
