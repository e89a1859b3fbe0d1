/*
 * Builds the ICU locale for dates, putting US English in place of an absent, empty or unusable
 * tag.
 */
#include "core/datetime/date_locale.h"

namespace qv {

QString dateLocaleTag(const std::optional<QString> &tag)
{
    if (!tag || tag->isEmpty())
        return QStringLiteral("en-US");
    return *tag;
}

icu::Locale dateLocale(const std::optional<QString> &tag)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(dateLocaleTag(tag).toStdString(), status);
    if (U_FAILURE(status) || locale.isBogus())
        locale = icu::Locale("en", "US");
    // ICU calls do nothing on a failing status, so each step starts from a fresh one, even after
    // the fallback.
    status = U_ZERO_ERROR;
    locale.setKeywordValue("calendar", "gregorian", status);
    status = U_ZERO_ERROR;
    locale.setKeywordValue("numbers", "latn", status);
    return locale;
}

} // namespace qv
