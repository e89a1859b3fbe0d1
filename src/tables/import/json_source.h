#pragma once

#include "core/model/json.h"
#include "tables/import/input_source.h"

namespace qv {

// A JSON output of the program read back for viewing: an array of objects, the keys of the first
// object naming the columns. Load settings are never applied; there is nothing to infer or convert.
class JsonSource : public InputSource {
public:
    explicit JsonSource(std::unique_ptr<ByteStream> stream) : m_stream(std::move(stream)) { }

    InputSourceKind kind() const override { return InputSourceKind::json; }
    QCoro::Task<void> load() override;
    void applyLoadConfig(const LoadConfig &) override { }
    QList<ColumnDefinition> inferColumns() const override { return {}; }
    RunTable toTableRows(const PipelineInput &, RuntimeRecord &record) override;
    // Each object's values in its own key order as texts; null and absent values as empty texts.
    RunTable displayRows() const override;
    QString displayCell(qsizetype row, qsizetype column) const override;
    qsizetype rowCount() const override { return qsizetype(m_rows.size()); }

    const std::vector<std::vector<Json>> &rows() const { return m_rows; }

private:
    std::unique_ptr<ByteStream> m_stream;
    std::vector<std::vector<Json>> m_rows;
};

} // namespace qv
