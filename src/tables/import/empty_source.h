#pragma once

#include "tables/import/input_source.h"

namespace qv {

// An empty table: no file and no rows until the run asks for its blank rows.
class EmptySource : public InputSource {
public:
    InputSourceKind kind() const override { return InputSourceKind::empty; }
    QCoro::Task<void> load() override;
    void applyLoadConfig(const LoadConfig &config) override;
    QList<ColumnDefinition> inferColumns() const override { return {}; }
    // The load settings' rowCount rows (at most 1,000,000), each of empty texts.
    RunTable toTableRows(const PipelineInput &input, RuntimeRecord &record) override;
    RunTable displayRows() const override { return RunTable(); }
    QString displayCell(qsizetype, qsizetype) const override { return {}; }
    qsizetype rowCount() const override { return 0; }
};

} // namespace qv
