#pragma once

#include "core/model/shared_pipeline.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace qv {

// One built-in demo: a shared pipeline the backend serves under `shareCode`, carried whole as well
// so that it opens without internet access.
struct DemoPipeline {
    QString title;
    QString description;
    QString shareCode;
    // The shared-pipeline document: "detail" (the pipeline), "share" (its share settings) and "id"
    // (the backend's id, which the reader ignores).
    QString document;
    // Names of sample input files among the application assets ("assets/" + name); two or none.
    QStringList sampleFiles;
};

// The four demos, in the gallery's order; the first is the one "Load Sample Pipeline" copies.
const std::vector<DemoPipeline> &builtInDemos();

// The demo's document read into a record; throws JsonReadError when it cannot be read.
SharedPipeline demoSharedPipeline(const DemoPipeline &demo);

} // namespace qv
