#include "command.h"

#include "common/run_to_completion.h"
#include "core/model/enum_names.h"
#include "tables/csv/csv_source.h"
#include "tables/export/export_text_buffer.h"
#include "tables/import/input_source.h"
#include "tables/xlsx/xlsx_source.h"

#include <QCoro/QCoroTask>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

// The command's JSON, written to standard output as it is made, in the form the JSON codec's
// dump(2) gives: texts go from UTF-16 straight into UTF-8 with the codec's escapes, part by part,
// so that a field of hundreds of megabytes is converted once and never held again as a
// std::string, a JSON value and a whole document text.
class PrettyJsonOut {
public:
    PrettyJsonOut() = default;
    PrettyJsonOut(const PrettyJsonOut &) = delete;
    PrettyJsonOut &operator=(const PrettyJsonOut &) = delete;
    ~PrettyJsonOut() { flush(); }

    void raw(const char *ascii)
    {
        m_buffer.append(std::string_view(ascii));
        if (m_buffer.size() >= kFlushBytes)
            flush();
    }
    // A long text goes out in parts, none splitting a surrogate pair, so that its UTF-8 is never
    // held whole.
    void text(QStringView text)
    {
        m_buffer.append('"');
        for (qsizetype at = 0; at < text.size();) {
            qsizetype n = std::min(kPartUnits, text.size() - at);
            if (at + n < text.size() && text[at + n - 1].isHighSurrogate())
                --n;
            m_buffer.appendJsonEscaped(text.sliced(at, n));
            at += n;
            if (m_buffer.size() >= kFlushBytes)
                flush();
        }
        m_buffer.append('"');
    }
    // An array of texts whose closing bracket stands at `indent`.
    void textArray(const QStringList &texts, int indent)
    {
        if (texts.isEmpty()) {
            raw("[]");
            return;
        }
        const std::string item = "\n" + std::string(std::size_t(indent) + 2, ' ');
        raw("[");
        for (qsizetype i = 0; i < texts.size(); ++i) {
            if (i > 0)
                raw(",");
            m_buffer.append(item);
            text(texts[i]);
        }
        m_buffer.append("\n" + std::string(std::size_t(indent), ' ') + "]");
    }

private:
    static constexpr qsizetype kFlushBytes = 1 << 20;
    static constexpr qsizetype kPartUnits = 1 << 18;

    void flush()
    {
        std::fwrite(m_buffer.data(), 1, std::size_t(m_buffer.size()), stdout);
        m_buffer.clear(); // keeps its memory for the next part
    }

    qv::ExportTextBuffer m_buffer;
};

int readCommand(const QStringList &args)
{
    using namespace qv;
    QString file;
    LoadConfig config;
    std::optional<QString> sheet;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        auto next = [&]() -> QString {
            if (i + 1 >= args.size())
                throw std::runtime_error(QStringLiteral("%1 needs a value").arg(a).toStdString());
            return args[++i];
        };
        auto count = [&]() {
            bool ok = false;
            const QString v = next();
            const qlonglong n = v.toLongLong(&ok);
            if (!ok)
                throw std::runtime_error(QStringLiteral("%1 needs a whole number, not \"%2\"").arg(a, v).toStdString());
            return int(std::clamp<qlonglong>(n, 0, std::numeric_limits<int>::max()));
        };
        if (a == QLatin1String("--sheet"))
            sheet = next();
        else if (a == QLatin1String("--skip-rows"))
            config.skipRows = count();
        else if (a == QLatin1String("--skip-columns"))
            config.skipColumns = count();
        else if (a == QLatin1String("--no-header"))
            config.includeHeader = false;
        else if (a.startsWith(QLatin1String("--")) || !file.isEmpty())
            return dev::fail(QStringLiteral("unexpected argument %1").arg(a));
        else
            file = a;
    }
    if (file.isEmpty())
        return dev::fail(QStringLiteral("no file given"));

    const QString kind = fileExtensionOf(QFileInfo(file).fileName()).toLower();
    if (kind != QLatin1String("csv") && kind != QLatin1String("xlsx"))
        return dev::fail(QStringLiteral("%1 is neither a CSV nor an XLSX file").arg(file));
    auto stream = std::make_unique<BufferByteStream>(dev::readFileOrThrow(file));
    // The workbook decode finishes on a worker; a file of any size is read, so there is no time limit.
    std::unique_ptr<InputSource> source = runToCompletion(loadInputSource(kind, std::move(stream)), kNoTimeLimit);

    QStringList sheets;
    if (auto *x = dynamic_cast<XlsxSource *>(source.get())) {
        sheets = x->sheetNames();
        config.sheetName = sheet ? *sheet : x->sheetNames().value(0);
    }
    source->applyLoadConfig(config);
    const QList<ColumnDefinition> columns = source->inferColumns();

    PrettyJsonOut out;
    out.raw("{\n  \"sheets\": ");
    out.textArray(sheets, 2);
    out.raw(",\n  \"headers\": ");
    out.textArray(source->headers(), 2);
    out.raw(",\n  \"columns\": ");
    out.raw(columns.isEmpty() ? "[]" : "[");
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const ColumnDefinition &c = columns[i];
        out.raw(i == 0 ? "\n    {\n      \"name\": " : ",\n    {\n      \"name\": ");
        out.text(c.name);
        out.raw(",\n      \"type\": ");
        out.text(QString::fromStdString(enumNameStd(c.type)));
        out.raw(",\n      \"format\": ");
        out.text(c.format);
        out.raw(",\n      \"locale\": ");
        out.text(c.locale);
        out.raw("\n    }");
    }
    if (!columns.isEmpty())
        out.raw("\n  ]");
    // The rows follow one at a time as the viewer makes their cells, so that a long sheet is never
    // held twice (as a table and as its JSON text).
    out.raw(",\n  \"rows\": [");
    // Cells as the viewer shows them; null for an empty unquoted CSV field or an absent cell.
    auto *csv = dynamic_cast<CsvSource *>(source.get());
    auto *xlsx = dynamic_cast<XlsxSource *>(source.get());
    const qsizetype rowCount = source->rowCount();
    const qsizetype columnCount = source->headers().size();
    for (qsizetype r = 0; r < rowCount; ++r) {
        out.raw(r == 0 ? "\n    " : ",\n    ");
        out.raw(columnCount == 0 ? "[]" : "[");
        for (qsizetype c = 0; c < columnCount; ++c) {
            out.raw(c == 0 ? "\n      " : ",\n      ");
            const bool none = csv ? !csv->value(r, c).has_value() : xlsx && !xlsx->cellAt(r, c);
            if (none)
                out.raw("null");
            else
                out.text(source->displayCell(r, c));
        }
        if (columnCount > 0)
            out.raw("\n    ]");
    }
    out.raw(rowCount > 0 ? "\n  ]\n}\n" : "]\n}\n");
    return 0;
}

} // namespace

QV_DEV_COMMAND("read", "qv-dev read FILE [--sheet NAME] [--skip-rows N] [--skip-columns N] [--no-header]",
               "reads a CSV or XLSX file: sheets, headers, inferred columns and rows", readCommand);
