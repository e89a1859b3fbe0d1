#include "command.h"

#include "common/run_to_completion.h"
#include "core/model/json.h"
#include "tables/csv/csv_source.h"
#include "tables/import/input_source.h"
#include "tables/xlsx/xlsx_source.h"

#include <QCoro/QCoroTask>
#include <QFileInfo>

#include <algorithm>

namespace {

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

    Json sheets = Json::array();
    if (auto *x = dynamic_cast<XlsxSource *>(source.get())) {
        for (const QString &name : x->sheetNames())
            sheets.push_back(jsonOf(name));
        config.sheetName = sheet ? *sheet : x->sheetNames().value(0);
    }
    source->applyLoadConfig(config);

    Json headers = Json::array();
    for (const QString &h : source->headers())
        headers.push_back(jsonOf(h));
    Json columns = Json::array();
    for (const ColumnDefinition &c : source->inferColumns()) {
        Json col = Json::object();
        col["name"] = jsonOf(c.name);
        col["type"] = enumNameStd(c.type);
        col["format"] = jsonOf(c.format);
        col["locale"] = jsonOf(c.locale);
        columns.push_back(std::move(col));
    }
    Json outJson = Json::object();
    outJson["sheets"] = std::move(sheets);
    outJson["headers"] = std::move(headers);
    outJson["columns"] = std::move(columns);
    // The rows follow as the document's last key, written one at a time as the viewer makes its
    // cells, so that a long sheet is never held twice (as a table and as its JSON text).
    std::string head = outJson.dump(2);
    head.resize(head.size() - 2); // the closing "\n}"
    head += ",\n  \"rows\": [";
    dev::out(QString::fromStdString(head));
    // Cells as the viewer shows them; null for an empty unquoted CSV field or an absent cell.
    auto *csv = dynamic_cast<CsvSource *>(source.get());
    auto *xlsx = dynamic_cast<XlsxSource *>(source.get());
    const qsizetype rowCount = source->rowCount();
    const qsizetype columnCount = source->headers().size();
    for (qsizetype r = 0; r < rowCount; ++r) {
        Json row = Json::array();
        for (qsizetype c = 0; c < columnCount; ++c) {
            const bool none = csv ? !csv->value(r, c).has_value() : xlsx && !xlsx->cellAt(r, c);
            row.push_back(none ? Json(nullptr) : jsonOf(source->displayCell(r, c)));
        }
        std::string text = r == 0 ? "\n" : ",\n";
        const std::string rowText = row.dump(2);
        text += "    ";
        for (const char ch : rowText) {
            text += ch;
            if (ch == '\n')
                text += "    ";
        }
        dev::out(QString::fromStdString(text));
    }
    dev::out(QString::fromLatin1(rowCount > 0 ? "\n  ]\n}\n" : "]\n}\n"));
    return 0;
}

} // namespace

QV_DEV_COMMAND("read", "qv-dev read FILE [--sheet NAME] [--skip-rows N] [--skip-columns N] [--no-header]",
               "reads a CSV or XLSX file: sheets, headers, inferred columns and rows", readCommand);
