#include "core/formula/reference_chars.h"

#include "support/formula_test_support.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

QString ref(int n)
{
    return QString(QChar(char16_t(kFirstReferenceChar + n)));
}

} // namespace

TEST(FormulaEditorText, ConvertsReferenceCallsAndBack)
{
    struct Case {
        QString stored;
        QString editor;    // expected editor text
        int references;    // distinct characters handed out
        QString savedBack; // editorTextToFormula of the editor text, without "="
    } cases[] = {
        // One character for both calls of the same column; Save gives the formula back as it came.
        {R"(COLUMN("colP")+COLUMN("colP"))", ref(0) + "+" + ref(0), 1, R"(COLUMN("colP")+COLUMN("colP"))"},
        // Any letter case, and spaces inside the call, still make a reference; the spaces go.
        {R"(column ( "colP" ) * 2)", ref(0) + " * 2", 1, R"(COLUMN("colP") * 2)"},
        {R"(VAR("varR") + COLUMN("varR"))", ref(0) + " + " + ref(1), 2, R"(VAR("varR") + COLUMN("varR"))"},
        // Other shapes stay text.
        {R"(COLUMN("a","b"))", R"(COLUMN("a","b"))", 0, R"(COLUMN("a","b"))"},
        {"COLUMN(x)", "COLUMN(x)", 0, "COLUMN(x)"},
        {R"(COLUMN("a")", R"(COLUMN("a")", 0, R"(COLUMN("a")"},
        {"   ", "   ", 0, "   "},
        {"", "", 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        ReferenceMap map;
        char16_t next = kFirstReferenceChar;
        const QString editor = formulaToEditorText(c.stored, map, next);
        EXPECT_EQ(editor, c.editor);
        EXPECT_EQ(map.size(), c.references);
        EXPECT_EQ(next, kFirstReferenceChar + c.references);
        EXPECT_EQ(editorTextToFormula(editor, map), "=" + c.savedBack);
    }
}

TEST(FormulaEditorText, FortyFirstDistinctReferenceStaysText)
{
    QStringList calls;
    for (int i = 0; i < 41; ++i)
        calls << QStringLiteral("COLUMN(\"c%1\")").arg(i);
    const QString stored = calls.join("+");
    ReferenceMap map;
    char16_t next = kFirstReferenceChar;
    const QString editor = formulaToEditorText(stored, map, next);
    EXPECT_EQ(map.size(), 40);
    EXPECT_TRUE(editor.endsWith(ref(39) + R"(+COLUMN("c40"))"));
    EXPECT_EQ(editorTextToFormula(editor, map), "=" + stored);
    // The map is full: nothing more is handed out, not even for a kind already known by id.
    EXPECT_FALSE(referenceCharFor(map, next, "c40", false));
    EXPECT_FALSE(referenceCharFor(map, next, "c0", true));
    EXPECT_EQ(referenceCharFor(map, next, "c7", false), kFirstReferenceChar + 7);
}

TEST(FormulaEditorText, UnknownCharacterIsKeptOnSave)
{
    ReferenceMap map{{kFirstReferenceChar, {"colP", false}}};
    EXPECT_EQ(editorTextToFormula(ref(0) + "&" + ref(5), map), "=" + QString(R"(COLUMN("colP")&)") + ref(5));
}
