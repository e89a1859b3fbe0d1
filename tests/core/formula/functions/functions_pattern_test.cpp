#include "support/formula_test_support.h"

#include <gtest/gtest.h>

using namespace qv;
using qv::test::FormulaFixture;

namespace {

FormulaFixture fixture()
{
    const std::pair<const char *, const char16_t *> texts[] = {
        {"lines", u"one\ntwo"},
        {"json", uR"({"a":[1,2.0,{"b":"x"}],"n":null,"t":true})"},
        {"quoted", uR"({"q":"say \"hi\""})"},
        {"escaped", uR"({\"name\":\"foo\"})"},
        {"items", uR"([{"id":1},{"id":2}])"},
    };
    FormulaFixture f;
    f.column("n", FormulaValue::real(12));
    f.emptyColumn("e");
    f.column("aaa", FormulaValue::text(QString(40, QLatin1Char('a')) + QLatin1Char('!')));
    for (const auto &[id, text] : texts)
        f.column(QString::fromLatin1(id), FormulaValue::text(QString::fromUtf16(text)));
    f.column("deep", FormulaValue::text(QString(150, u'[') + QStringLiteral("1") + QString(150, u']')));
    return f;
}

// A general failure is written "#FAIL(message" and its message compared up to the length given,
// so positions need not be spelled out.
void expectShown(const FormulaFixture &f, const char *expr, const char *shown)
{
    const FormulaResult r = f.eval(QString::fromUtf8(expr));
    const QString want = QString::fromUtf8(shown);
    if (!want.startsWith(QLatin1String("#FAIL("))) {
        EXPECT_EQ(FormulaFixture::shown(r), want) << expr;
        return;
    }
    if (r.ok() || r.failure().isFormulaError()) {
        ADD_FAILURE() << expr << " gave " << FormulaFixture::shown(r).toStdString();
        return;
    }
    EXPECT_TRUE(r.failure().message.startsWith(want.mid(6))) << expr << " gave " << r.failure().message.toStdString();
}

} // namespace

TEST(PatternFunctions, RegexmatchAndRegexextract)
{
    const FormulaFixture f = fixture();
    struct Case {
        const char *expr;
        const char *shown;
    } cases[] = {
        {R"f(REGEXMATCH("Spreadsheets", "S.r"))f", "TRUE"},
        {R"f(REGEXMATCH("spreadsheets", "S.r"))f", "FALSE"},
        {R"f(REGEXEXTRACT("My favorite number is 241", "\d+"))f", "241"},
        {R"f(REGEXEXTRACT("abc", "x"))f", "#NOMATCH"},
        {R"f(REGEXEXTRACT("ab12 cd34", "([a-z]+)(\d+)"))f", "ab12"}, // the whole match, not a group
        // Arguments are read as plain text: a real cell is "12.0", an empty one "null".
        {R"f(REGEXMATCH(COLUMN("n"), "^12\.0$"))f", "TRUE"},
        {R"f(REGEXMATCH(COLUMN("e"), "^null$"))f", "TRUE"},
        // "^" and "$" hold at the ends of the whole text only; "." stops at line breaks.
        {R"f(REGEXMATCH(COLUMN("lines"), "^two"))f", "FALSE"},
        {R"f(REGEXMATCH(COLUMN("lines"), "one.two"))f", "FALSE"},
        {R"f(REGEXEXTRACT(COLUMN("lines"), "\s"))f", "\n"},
        // A pattern that does not parse, and one that backtracks without end, fail the call.
        {R"f(REGEXMATCH("a", "(a"))f", "#FAIL(invalid regular expression /(a/: unterminated group"},
        {R"f(REGEXEXTRACT("a", "*"))f", "#FAIL(invalid regular expression /*/: nothing to repeat"},
        {R"f(REGEXMATCH(COLUMN("aaa"), "(a+)+$"))f", "#FAIL(regular expression too complex"},
    };
    for (const Case &c : cases)
        expectShown(f, c.expr, c.shown);
}

TEST(PatternFunctions, Jsonpath)
{
    const FormulaFixture f = fixture();
    struct Case {
        const char *expr;
        const char *shown;
    } cases[] = {
        {R"f(JSONPATH("[1,2]", "$[*]"))f", "1,2"},
        {R"f(JSONPATH(COLUMN("json"), "$.a[*]"))f", "1,2.0,{b: x}"},
        {R"f(JSONPATH(COLUMN("json"), "$.a"))f", "[1, 2.0, {b: x}]"},
        {R"f(JSONPATH(COLUMN("json"), "$.n"))f", "null"},
        {R"f(JSONPATH(COLUMN("json"), "$.t"))f", "true"},
        {R"f(JSONPATH(COLUMN("json"), "$.missing"))f", ""},
        {R"f(JSONPATH(COLUMN("items"), "$[?@.id > 1].id"))f", "2"},
        {R"f(JSONPATH(COLUMN("items"), "$..id"))f", "1,2"},
        // Backslashes before quotes are removed only when the text does not decode as it is.
        {R"f(JSONPATH("{\"name\":\"foo\"}", "$.name"))f", "foo"},
        {R"f(JSONPATH(COLUMN("escaped"), "$.name"))f", "foo"},
        {R"f(JSONPATH(COLUMN("quoted"), "$.q"))f", "say \"hi\""},
        {R"f(JSONPATH("{", "$"))f", "#FAIL(invalid JSON at"},
        {R"f(JSONPATH("[]", "$["))f", "#FAIL(invalid JSONPath query at"},
        {R"f(JSONPATH("[]", "$[?length(@.*) > 1]"))f", "#FAIL(invalid JSONPath query"},
        // A selection that would run away fails for its row, quickly.
        {R"f(JSONPATH(COLUMN("deep"), "$..*..*..*..*"))f", "#FAIL(the query "},
    };
    for (const Case &c : cases)
        expectShown(f, c.expr, c.shown);
}
