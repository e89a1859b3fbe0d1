/*
 * Turns a language id into a tag by one table lookup.
 */
#include "core/format/format_language_tag.h"

#include "core/datetime/date_template.h"

namespace qv {

QString formatLanguageTagForLcid(const QString &lcid)
{
    return lcidLanguageTags().value(lcid);
}

} // namespace qv
