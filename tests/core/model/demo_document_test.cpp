/*
 * Reads a stored demo document, writes it back and compares the two JSON trees, so the writer may
 * add keys but may not alter a stored value. A recursive walk reports an altered value as a
 * failure on the spot and collects the paths of added and dropped keys in two sets, which the test
 * then holds against exact lists.
 */
#include "core/model/shared_pipeline.h"
#include "core/model/validation.h"
#include "support/fixture_files.h"

#include <gtest/gtest.h>

#include <set>

namespace qv {
namespace {

// Compares a document with its rewrite: every stored value must come back unchanged; keys the
// rewrite adds are collected with list positions written as [*].
void diff(const Json &before, const Json &after, const std::string &path, std::set<std::string> &added,
          std::set<std::string> &dropped)
{
    if (before.is_object() && after.is_object()) {
        for (auto it = before.begin(); it != before.end(); ++it) {
            const std::string p = path.empty() ? it.key() : path + "." + it.key();
            if (!after.contains(it.key()))
                dropped.insert(p);
            else
                diff(it.value(), after[it.key()], p, added, dropped);
        }
        // The second pass finds keys that only the rewrite has. Such a key may hold null or 0 and
        // nothing else, so an added default cannot bring in real data unnoticed.
        for (auto it = after.begin(); it != after.end(); ++it) {
            if (!before.contains(it.key())) {
                added.insert(path + "." + it.key());
                EXPECT_TRUE(it.value().is_null() || it.value() == Json(0))
                    << path << "." << it.key() << " = " << it.value();
            }
        }
        return;
    }
    // Arrays of unequal length skip this branch and fail as a whole below. The index is left out
    // of the path, so the same key added to several columns gives one set entry.
    if (before.is_array() && after.is_array() && before.size() == after.size()) {
        for (std::size_t i = 0; i < before.size(); ++i)
            diff(before[i], after[i], path + "[*]", added, dropped);
        return;
    }
    EXPECT_EQ(before, after) << path;
}

TEST(DemoDocument, RewritesWithOnlyTheAddedKeys)
{
    const Json stored = parseJsonDocument(test::readFixture("core/model/fixtures/demo_document.json"));
    const SharedPipeline shared = sharedPipelineFromJson(stored);
    const Json rewritten = sharedPipelineToJson(shared);

    std::set<std::string> added;
    std::set<std::string> dropped;
    diff(stored, rewritten, "", added, dropped);
    EXPECT_EQ(dropped, (std::set<std::string>{"id"})); // the demo's backend id is not part of the record
    // The sets must match exactly: a further key from the writer, or one it stops adding, fails
    // here until the list follows.
    EXPECT_EQ(added,
              (std::set<std::string>{
                  "detail.input.columns[*].imagen",
                  "detail.stages[*].saveAs",
                  "detail.stages[*].applyMain",
                  "detail.stages[*].rawConfig.expandCount",
                  "detail.stages[*].rawConfig.column.imagen",
                  "detail.exports[*].fileNameFormula",
                  "detail.exports[*].sheetNameFormula",
                  "detail.exports[*].configs[*].format",
                  "detail.exports[*].configs[*].locale",
                  "detail.exports[*].configs[*].maxDecimalPlaces",
              }));

    // Rewriting is stable, and the demo validates.
    EXPECT_EQ(sharedPipelineToJson(sharedPipelineFromJson(rewritten)), rewritten);
    EXPECT_TRUE(validatePipeline(shared.detail));
}

} // namespace
} // namespace qv
