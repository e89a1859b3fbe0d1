/*
 * Checks which kind of input a column's value comes from, as worked out from the column's type and
 * settings. The tests build bare column definitions, change them by hand or through
 * resetValueSource and changeColumnType, and read the outcome back with valueSourceKind. The last
 * two tests also look at the fields themselves, since a leftover setting need not show in the
 * kind.
 */
#include "core/model/value_source.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

ColumnDefinition column(ColumnType type)
{
    return ColumnDefinition(QStringLiteral("c"), type);
}

TEST(ValueSource, KindFollowsTheColumnsFields)
{
    struct Case {
        const char *name;
        ColumnType type;
        bool formula;
        bool autofill;
        bool imagen;
        bool webhook;
        InputType expected;
    };
    // The rows fix which setting wins when several are present. In a text column a webhook beats
    // the formula flag, and autofill beats a webhook. Number and date columns ignore autofill,
    // imagen and webhook, so there only the formula flag changes the kind.
    const Case cases[] = {
        {"plain text", ColumnType::text, false, false, false, false, InputType::text},
        {"text formula", ColumnType::text, true, false, false, false, InputType::formula},
        {"request", ColumnType::text, true, false, false, true, InputType::api},
        {"AI text over a request", ColumnType::text, false, true, false, true, InputType::ai},
        {"AI image", ColumnType::text, false, false, true, false, InputType::ai},
        {"number", ColumnType::number, false, true, true, true, InputType::number},
        {"number formula", ColumnType::number, true, false, false, true, InputType::formula},
        {"date", ColumnType::date, false, false, false, true, InputType::date},
        {"date formula", ColumnType::date, true, true, false, false, InputType::formula},
    };
    for (const Case &c : cases) {
        ColumnDefinition col = column(c.type);
        col.formula = c.formula;
        // Presence alone counts for these optional settings: a default-constructed configuration
        // is enough to change a text column's kind.
        if (c.autofill)
            col.autofill = TextGenerationConfig{};
        if (c.imagen)
            col.imagen = ImageGenerationConfig{};
        if (c.webhook)
            col.webhook = defaultWebhookConfig();
        EXPECT_EQ(valueSourceKind(col), c.expected) << c.name;
    }
}

TEST(ValueSource, ResetGivesEachKindsStartAndChoosingItAgainDerivesIt)
{
    for (ColumnType type : {ColumnType::text, ColumnType::number, ColumnType::date}) {
        for (InputType kind : inputTypesForColumnType(type)) {
            ColumnDefinition col = column(type);
            // The format belongs to the column and not to its source, so it has to survive every
            // reset below.
            col.format = QStringLiteral("yyyy");
            col.autofill = TextGenerationConfig{};
            col.value = QStringLiteral("old");
            resetValueSource(col, kind);
            EXPECT_EQ(valueSourceKind(col), kind) << inputTypeLabel(kind).toStdString();
            EXPECT_EQ(col.format, QStringLiteral("yyyy"));
            EXPECT_FALSE(col.autofill);
        }
    }
    // One column goes through several kinds in a row, so each step also shows that the previous
    // kind's state is gone: the "=" a formula starts with does not stay behind as plain text.
    ColumnDefinition col = column(ColumnType::text);
    resetValueSource(col, InputType::formula);
    EXPECT_EQ(col.value, QStringLiteral("="));
    resetValueSource(col, InputType::text);
    EXPECT_EQ(col.value, QString());
    EXPECT_FALSE(col.formula);
    resetValueSource(col, InputType::api);
    ASSERT_TRUE(col.webhook);
    EXPECT_EQ(col.webhook->timeout, 5000);
    EXPECT_EQ(col.webhook->method, WebhookMethod::get);
    EXPECT_TRUE(col.webhook->headers.isEmpty());
    resetValueSource(col, InputType::ai);
    ASSERT_TRUE(col.autofill);
    EXPECT_EQ(col.autofill->maxOutputTokens, 1000);
    // Checked directly, because a webhook left beside autofill would still read as the AI kind.
    EXPECT_FALSE(col.webhook);
    ColumnDefinition date = column(ColumnType::date);
    resetValueSource(date, InputType::date);
    // A date column starts with an expression as its value while its formula flag stays off, which
    // keeps the kind at date.
    EXPECT_EQ(date.value, QStringLiteral("TODAY()"));
    EXPECT_FALSE(date.formula);
    EXPECT_EQ(inputTypesForColumnType(ColumnType::number).size(), 2u);
}

TEST(ValueSource, TypeChangeDropsSourcesTheNewTypeCannotShow)
{
    ColumnDefinition col = column(ColumnType::text);
    col.formula = true;
    col.value = QStringLiteral("=1+2");
    col.format = QStringLiteral("0.00");
    col.locale = QStringLiteral("de");
    col.webhook = defaultWebhookConfig();
    col.imagen = ImageGenerationConfig{};
    col.autofill = TextGenerationConfig{};
    // Choosing the type the column already has keeps all three sources, yet the value still goes
    // from "=1+2" back to the bare "=".
    changeColumnType(col, ColumnType::text);
    EXPECT_TRUE(col.webhook && col.imagen && col.autofill);
    EXPECT_EQ(col.value, QStringLiteral("="));
    // A real change of type clears the format, the locale and the sources a number column cannot
    // use. The formula flag stays, so the column reads as a formula.
    changeColumnType(col, ColumnType::number);
    EXPECT_EQ(col.type, ColumnType::number);
    EXPECT_EQ(col.value, QStringLiteral("="));
    EXPECT_TRUE(col.formula);
    EXPECT_TRUE(col.format.isEmpty() && col.locale.isEmpty());
    EXPECT_FALSE(col.webhook || col.imagen || col.autofill);
    EXPECT_EQ(valueSourceKind(col), InputType::formula);
}

} // namespace
} // namespace qv
