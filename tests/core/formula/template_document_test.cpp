/*
 * Checks the path of a template from stored text to editor text and back. convertTemplateDocument
 * swaps reference placeholders in the document's text for single characters and records in its
 * references map what each one stands for; templateToText uses that map to write the placeholders
 * out again. The map and the text therefore belong together.
 */
#include "core/formula/template_document.h"

#include "core/formula/reference_chars.h"
#include "support/formula_test_support.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Gives the n-th reference character, counted from 0, as a string for building expected texts.
QString ref(int n)
{
    return QString(QChar(char16_t(kFirstReferenceChar + n)));
}

} // namespace

TEST(TemplateDocument, OpeningAndSavingKeepsWhatCannotBeAChip)
{
    struct Case {
        QString stored;
        QString editor;
        // Counts distinct references, not occurrences: two uses of colP share one character, while
        // a variable and a column with the same id get one each.
        int references;
        QString saved;
    } cases[] = {
        {"Hi {::COLUMN:colP} and {::COLUMN:colP}", "Hi " + ref(0) + " and " + ref(0), 1,
         "Hi {::COLUMN:colP} and {::COLUMN:colP}"},
        {"{::VAR:varR}{::COLUMN:varR}", ref(0) + ref(1), 2, "{::VAR:varR}{::COLUMN:varR}"},
        // Unknown ids still become chips ("Unknown column").
        {"{::COLUMN:zz}", ref(0), 1, "{::COLUMN:zz}"},
        // The id is everything after the first colon.
        {"{::COLUMN:a:b}", ref(0), 1, "{::COLUMN:a:b}"},
        // Placeholders that cannot be chips stay as written, and are saved back whole.
        {"Date {::yyyy}!", "Date {::yyyy}!", 0, "Date {::yyyy}!"},
        {"{::COLUMN}{::VAR:}{::column:colP}{::}", "{::COLUMN}{::VAR:}{::column:colP}{::}", 0,
         "{::COLUMN}{::VAR:}{::column:colP}{::}"},
        {"a\nb {::x", "a\nb {::x", 0, "a\nb {::x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        TemplateDocument doc(c.stored);
        // Works in place, and must be repeatable: characters already handed out stay, and
        // placeholders refused once are refused again.
        convertTemplateDocument(doc);
        EXPECT_EQ(doc.text, c.editor);
        EXPECT_EQ(doc.references.size(), c.references);
        EXPECT_EQ(templateToText(doc), c.saved);
        // Converting again changes nothing.
        convertTemplateDocument(doc);
        EXPECT_EQ(doc.text, c.editor);
        EXPECT_EQ(doc.references.size(), c.references);
    }
}

TEST(TemplateDocument, ReferencesAreHandedOutInOrderAndNeverBeyondForty)
{
    QString stored;
    // One more than the range holds: c0 to c39 take the 40 characters, and c40 has to stay a
    // written placeholder.
    for (int i = 0; i < 41; ++i)
        stored += QStringLiteral("{::COLUMN:c%1}").arg(i);
    TemplateDocument doc(stored);
    convertTemplateDocument(doc);
    EXPECT_EQ(doc.references.size(), 40);
    // One past the last character marks the range as used up.
    EXPECT_EQ(doc.nextReferenceChar, kLastReferenceChar + 1);
    EXPECT_EQ(doc.references.value(kFirstReferenceChar).id, "c0");
    EXPECT_EQ(doc.references.value(kLastReferenceChar).id, "c39");
    EXPECT_TRUE(doc.text.endsWith(ref(39) + "{::COLUMN:c40}"));
    EXPECT_EQ(templateToText(doc), stored);
}

TEST(TemplateDocument, TextOfEditedDocument)
{
    // Filled by hand, without a conversion, the way a document looks after editing: characters in
    // another order and one that has no entry.
    TemplateDocument doc;
    doc.references.insert(kFirstReferenceChar, {"colP", false});
    doc.references.insert(kFirstReferenceChar + 1, {"varR", true});
    // A character without an entry stays; a placeholder typed into the text is written back whole.
    doc.text = "x" + ref(1) + ref(0) + ref(7) + "{::MM}";
    EXPECT_EQ(templateToText(doc), "x{::VAR:varR}{::COLUMN:colP}" + ref(7) + "{::MM}");
}

TEST(TemplateDocument, DocumentsShareSampleValues)
{
    auto samples = std::make_shared<FormulaVariables>();
    TemplateDocument a("x", samples);
    TemplateDocument b("y", samples);
    // Written through one document and read through the other, which works because both hold the
    // same pointer.
    a.sampleValues->insert("colP", FormulaValue::real(2.5));
    EXPECT_EQ(b.sampleValues->value("colP").asReal(), 2.5);
    EXPECT_NE(TemplateDocument().sampleValues, nullptr);
}
