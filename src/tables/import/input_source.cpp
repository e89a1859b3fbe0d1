/*
 * Turns a file name or kind into a source object, and optionally loads it. The extension serves as
 * the kind that selects the class, and the stream's ownership passes into the source created.
 */
#include "tables/import/input_source.h"

#include "tables/csv/csv_source.h"
#include "tables/import/empty_source.h"
#include "tables/import/json_source.h"
#include "tables/xlsx/xlsx_source.h"

namespace qv {

QString fileExtensionOf(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // "a.tar.gz" gives "gz", "report." gives the empty text.
    return dot < 0 ? name : name.mid(dot + 1);
}

std::unique_ptr<InputSource> createInputSource(const QString &kind, std::unique_ptr<ByteStream> stream)
{
    // File kinds come from file names, whose letter case means nothing ("DATA.CSV" is a CSV file).
    const QString k = kind.toLower();
    if (k == QLatin1String("csv"))
        return std::make_unique<CsvSource>(std::move(stream));
    if (k == QLatin1String("xlsx"))
        return std::make_unique<XlsxSource>(std::move(stream));
    if (k == QLatin1String("json"))
        return std::make_unique<JsonSource>(std::move(stream));
    if (k == QLatin1String("temp"))
        return std::make_unique<EmptySource>();
    return nullptr;
}

QCoro::Task<std::unique_ptr<InputSource>> loadInputSource(QString kind, std::unique_ptr<ByteStream> stream)
{
    std::unique_ptr<InputSource> source = createInputSource(kind, std::move(stream));
    // An unknown kind skips loading and returns null, so callers must check; an ImportError from
    // load passes through and the source is destroyed.
    if (source)
        co_await source->load();
    co_return source;
}

} // namespace qv
