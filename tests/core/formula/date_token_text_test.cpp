/*
 * Follows a stored date template through readDateTemplate into a DateTokenText, then out again as
 * a formatting pattern or as a template. The template must come back unchanged, while the pattern
 * quotes literal text so that its letters are not taken for date fields. The last test formats a
 * date to show that quotes survive the whole path.
 */
#include "core/formula/date_token_text.h"

#include "core/datetime/date_template.h"
#include "core/formula/formula_token.h"
#include "support/formula_test_support.h"

#include <gtest/gtest.h>

using namespace qv;

TEST(DateTokenText, PatternAndTemplateOfTexts)
{
    struct Case {
        QString stored;
        QString pattern;
        QString saved;
    } cases[] = {
        {kDefaultDateTemplate, "yyyy'-'MM'-'dd'T'HH':'mm':'ss", kDefaultDateTemplate},
        // Letters typed between tokens are literal; spaces stay bare.
        {"{::dd} de {::MMMM}", "dd 'de' MMMM", "{::dd} de {::MMMM}"},
        {"{::HH}h{::mm}", "HH'h'mm", "{::HH}h{::mm}"},
        // A literal quote is written as two, inside a quoted run or alone.
        {"{::HH}'{::mm}", "HH''mm", "{::HH}'{::mm}"},
        {"o'clock", "'o''clock'", "o'clock"},
        // A token the table lacks stays literal text and is saved back whole.
        {"{::yyyy}{::xyz}", "yyyy'{::xyz}'", "{::yyyy}{::xyz}"},
        {"", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        DateTokenText text;
        readDateTemplate(c.stored, text);
        EXPECT_EQ(dateTokenTextToPattern(text), c.pattern);
        EXPECT_EQ(dateTokenTextToTemplate(text), c.saved);
    }
}

TEST(DateTokenText, EveryTokenGetsItsOwnCharacterUpToForty)
{
    QString stored;
    // One token more than there are characters: the 41st stays in the text as the literal {::yy}.
    for (int i = 0; i < 41; ++i)
        stored += "{::yy}";
    DateTokenText text;
    readDateTemplate(stored, text);
    EXPECT_EQ(text.tokenOfChar.size(), 40);
    EXPECT_TRUE(text.text.endsWith("{::yy}"));
    // With all forty characters taken, handOut returns 0 even for a different token.
    EXPECT_EQ(text.handOut("dd"), 0);
    EXPECT_EQ(dateTokenTextToTemplate(text), stored);
}

TEST(DateTokenText, QuotesShowInTheFormattedDate)
{
    const qint64 micros = 0; // 1970-01-01T00:00:00Z
    for (const QString literal : {"'", "''", "o'clock", "'a", "a'", "'a'", "'a''"}) {
        SCOPED_TRACE(literal.toStdString());
        DateTokenText text;
        readDateTemplate("{::HH}" + literal + "{::mm}", text);
        // Hour and minute are both 00 at this instant, so whatever stands between them is the
        // literal: a single quote becomes the pattern HH''mm and prints as 00'00.
        EXPECT_EQ(formatDateWithPattern(dateTokenTextToPattern(text), micros, true), "00" + literal + "00");
    }
}
