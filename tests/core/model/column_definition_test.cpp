/*
 * Checks how column definitions and their parts are written to JSON and read back. The writers are
 * pinned by exact text, the readers by a table of inputs that either succeed or raise a
 * JsonReadError with the path of the bad value, and round trips tie the two together. Further
 * tests cover the ids given to columns stored without one, the independence of copies and the
 * shared placeholder column.
 */
#include "core/model/column_definition.h"
#include "core/model/json_read_error.h"
#include "core/model/new_id.h"
#include "core/model/pipeline_input.h"

#include <gtest/gtest.h>

#include <QSet>

namespace qv {
namespace {

Json parse(const char *text)
{
    return Json::parse(text);
}

// The writers' exact text pins key order and the nulls of absent values.
TEST(ColumnRecords, GoldenTextsPinKeyOrderAndNulls)
{
    // An unset text is written as "" but an unset options list or source as null, so every key is
    // present even for a bare column.
    ColumnDefinition bare(QStringLiteral("Name"), ColumnType::number, QStringLiteral("abc123"));
    EXPECT_EQ(columnToJson(bare).dump(),
              R"j({"id":"abc123","type":"number","name":"Name","formula":false,"extra":false,"value":"",)j"
              R"j("format":"","locale":"","autofill":null,"imagen":null,"webhook":null,"options":null})j");

    WebhookConfig w;
    // The enumerator has an underscore because delete is a C++ keyword; the JSON name is plain
    // "delete".
    w.method = WebhookMethod::delete_;
    w.url = QStringLiteral("=CONCAT(\"https://x/\",COLUMN(\"a\"))");
    // Deliberately not in alphabetical order: the headers must be written in the order in which
    // they were added, which a sorted map would lose.
    w.headers = {{QStringLiteral("Z-First"), QStringLiteral("1")},
                 {QStringLiteral("A-Second"), QStringLiteral("=VAR(\"v\")")}};
    w.valueType = WebhookValueType::statusAndContent;
    // The j delimiter of the raw string is needed because the JSON itself contains a parenthesis
    // followed by a quote, which would end a plain raw string. Fields not set above show their
    // defaults, such as a timeout of 5000.
    EXPECT_EQ(webhookConfigToJson(w).dump(),
              R"j({"method":"delete","url":"=CONCAT(\"https://x/\",COLUMN(\"a\"))","headers":{"Z-First":"1",)j"
              R"j("A-Second":"=VAR(\"v\")"},"body":"","valueType":"statusAndContent","sleep":0,"timeout":5000,)j"
              R"j("jsonPath":"","strip":false})j");

    EXPECT_EQ(textGenerationConfigToJson(TextGenerationConfig{}).dump(),
              R"j({"temperature":0.7,"maxOutputTokens":1000,"prompt":"","saveContext":false})j");
    EXPECT_EQ(imageGenerationConfigToJson(ImageGenerationConfig{}).dump(),
              R"j({"prompt":"","negativePrompt":null,"size":"s1","seed":0,"pro":false})j");

    PipelineInput in;
    in.keepUnmapped = true;
    EXPECT_EQ(pipelineInputToJson(in).dump(), R"j({"columns":[],"variables":[],"keepUnmapped":true})j");
}

TEST(ColumnRecords, RoundTripKeepsEveryField)
{
    // Values are chosen to differ from the defaults and to be easy to lose: letters outside ASCII,
    // a surrogate pair in the name and an empty string among the options.
    ColumnDefinition c(QStringLiteral("Größe 😀"), ColumnType::date, QStringLiteral("c-1_xY"),
                       QStringLiteral("{::yyyy}"), QStringLiteral("de-DE"), QStringList{QStringLiteral("a"), QString()},
                       QStringLiteral("TODAY()"));
    c.formula = true;
    c.extra = true;
    c.autofill = TextGenerationConfig{1.5, 12, QStringLiteral("{::COLUMN:x}"), true};
    // The negative prompt is empty but present, and must not come back as absent, which is written
    // as null.
    c.imagen = ImageGenerationConfig{QStringLiteral("p"), QStringLiteral(""), ImageSize::sz, -7, true};
    WebhookConfig w;
    w.method = WebhookMethod::patch;
    w.url = QStringLiteral("u");
    w.headers = {{QStringLiteral("b"), QStringLiteral("2")}, {QStringLiteral("a"), QStringLiteral("1")}};
    w.body = QStringLiteral("{\"k\":1}");
    w.valueType = WebhookValueType::jsonPath;
    w.sleep = 10;
    w.timeout = 20;
    w.jsonPath = QStringLiteral("$.k");
    w.strip = true;
    c.webhook = w;

    // Goes through the dumped text, so escaping and parsing are covered too; the pipeline input
    // below goes through the JSON value alone.
    const ColumnDefinition back = columnFromJson(Json::parse(columnToJson(c).dump()));
    EXPECT_EQ(back, c);

    PipelineInput in{{c}, {ColumnDefinition(QStringLiteral("v"), ColumnType::number)}, true};
    EXPECT_EQ(pipelineInputFromJson(pipelineInputToJson(in)), in);
}

// One row of the reader table. A row with an error path must fail at that path, and an empty path
// stands for the document itself.
struct ReadCase {
    const char *name;
    const char *json;
    const char *errorPath; // nullptr: the read succeeds
    // Extra checks on the column that was read; rows that expect a failure leave it empty.
    std::function<void(const ColumnDefinition &)> check = {};
};

TEST(ColumnRecords, ReaderCases)
{
    const std::vector<ReadCase> cases = {
        {"minimal", R"j({"type":"text","name":"n","formula":false,"extra":false})j", nullptr,
         [](const ColumnDefinition &c) {
             // A missing id is not an error: the reader makes up one of six characters.
             EXPECT_EQ(c.id.size(), 6);
             EXPECT_FALSE(c.options);
             EXPECT_FALSE(c.autofill || c.imagen || c.webhook);
             EXPECT_EQ(c.value, QString());
         }},
        {"missing type", R"j({"name":"n","formula":false,"extra":false})j", "type"},
        {"null type", R"j({"type":null,"name":"n","formula":false,"extra":false})j", "type"},
        {"type names are case-sensitive", R"j({"type":"Text","name":"n","formula":false,"extra":false})j", "type"},
        {"missing name", R"j({"type":"text","formula":false,"extra":false})j", "name"},
        {"missing formula", R"j({"type":"text","name":"n","extra":false})j", "formula"},
        {"text where a boolean is required", R"j({"type":"text","name":"n","formula":"false","extra":false})j",
         "formula"},
        {"number id", R"j({"id":5,"type":"text","name":"n","formula":false,"extra":false})j", "id"},
        {"null options", R"j({"type":"text","name":"n","formula":false,"extra":false,"options":null})j", nullptr,
         [](const ColumnDefinition &c) { EXPECT_FALSE(c.options); }},
        {"empty options", R"j({"type":"text","name":"n","formula":false,"extra":false,"options":[]})j", nullptr,
         [](const ColumnDefinition &c) {
             // An empty list is not the same as no list: it stays present and is written as []
             // again, where null reads as absent.
             ASSERT_TRUE(c.options);
             EXPECT_TRUE(c.options->isEmpty());
             EXPECT_EQ(columnToJson(c)["options"], Json::array());
         }},
        {"number option", R"j({"type":"text","name":"n","formula":false,"extra":false,"options":["a",1]})j",
         "options[1]"},
        {"null sources",
         R"j({"type":"text","name":"n","formula":false,"extra":false,"autofill":null,"imagen":null,"webhook":null})j",
         nullptr, [](const ColumnDefinition &c) { EXPECT_FALSE(c.autofill || c.imagen || c.webhook); }},
        {"empty AI sources take defaults",
         R"j({"type":"text","name":"n","formula":false,"extra":false,"autofill":{"temperature":1,"maxOutputTokens":-3},"imagen":{"size":null}})j",
         nullptr,
         [](const ColumnDefinition &c) {
             // The integer 1 is accepted as temperature, the negative token limit is raised to 0,
             // and a null size counts as missing and takes the default. An unknown size name, in
             // the next row, is an error instead.
             ASSERT_TRUE(c.autofill && c.imagen);
             EXPECT_EQ(c.autofill->temperature, 1.0);
             EXPECT_EQ(c.autofill->maxOutputTokens, 0);
             EXPECT_EQ(c.autofill->prompt, QString());
             EXPECT_EQ(c.imagen->size, ImageSize::s1);
             EXPECT_FALSE(c.imagen->negativePrompt);
             EXPECT_EQ(columnToJson(c)["imagen"]["negativePrompt"], Json(nullptr));
         }},
        {"unknown size", R"j({"type":"text","name":"n","formula":false,"extra":false,"imagen":{"size":"s9"}})j",
         "imagen.size"},
        {"webhook defaults and truncation",
         R"j({"type":"text","name":"n","formula":false,"extra":false,"webhook":{"method":"post","url":"u","headers":{},"valueType":"content","timeout":250.7,"sleep":-5}})j",
         nullptr,
         [](const ColumnDefinition &c) {
             ASSERT_TRUE(c.webhook);
             // Fractions are cut off, not rounded: 250.7 gives 250. A negative sleep becomes 0.
             // The next row shows the upper end, where 1e300 is held at the largest int before it
             // could overflow the conversion.
             EXPECT_EQ(c.webhook->timeout, 250);
             EXPECT_EQ(c.webhook->sleep, 0);
             EXPECT_EQ(c.webhook->body, QString());
             EXPECT_FALSE(c.webhook->strip);
         }},
        {"huge timeout does not overflow",
         R"j({"type":"text","name":"n","formula":false,"extra":false,"webhook":{"method":"get","url":"u","headers":{},"valueType":"content","timeout":1e300}})j",
         nullptr, [](const ColumnDefinition &c) { EXPECT_EQ(c.webhook->timeout, std::numeric_limits<int>::max()); }},
        {"header with a number",
         R"j({"type":"text","name":"n","formula":false,"extra":false,"webhook":{"method":"get","url":"u","headers":{"a":1},"valueType":"content"}})j",
         "webhook.headers.a"},
        {"webhook without method",
         R"j({"type":"text","name":"n","formula":false,"extra":false,"webhook":{"url":"u","headers":{},"valueType":"content"}})j",
         "webhook.method"},
        {"webhook without headers",
         R"j({"type":"text","name":"n","formula":false,"extra":false,"webhook":{"method":"get","url":"u","valueType":"content"}})j",
         "webhook.headers"},
        {"not an object", R"j([1])j", ""},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.name);
        if (!tc.errorPath) {
            const ColumnDefinition c = columnFromJson(parse(tc.json));
            // Calling an empty std::function throws, hence the test before the call.
            if (tc.check)
                tc.check(c);
            continue;
        }
        try {
            columnFromJson(parse(tc.json));
            // Reached when the read returns normally. Without it, a reader that accepts bad input
            // would pass unnoticed.
            ADD_FAILURE() << "read did not fail";
        } catch (const JsonReadError &e) {
            // The path names nested keys with dots and list items with an index from 0, so the
            // second option is options[1].
            EXPECT_EQ(e.path(), QString::fromLatin1(tc.errorPath)) << e.what();
        }
    }
}

TEST(ColumnRecords, EnumErrorsListSupportedNames)
{
    // The message must quote the rejected text and list the accepted names; a missing value gets
    // its own wording with the same list.
    try {
        columnFromJson(parse(R"j({"type":"txt","name":"n","formula":false,"extra":false})j"));
        FAIL();
    } catch (const JsonReadError &e) {
        EXPECT_EQ(e.detail(), QStringLiteral("\"txt\" is not a supported value; supported values: text, number, date"));
    }
    try {
        columnFromJson(parse(R"j({"name":"n","formula":false,"extra":false})j"));
        FAIL();
    } catch (const JsonReadError &e) {
        EXPECT_EQ(e.detail(), QStringLiteral("a value must be provided; supported values: text, number, date"));
    }
}

TEST(ColumnRecords, MissingIdIsFreshOnEveryReadAndKeptAfterWriting)
{
    // Parsed once and read twice, so a difference between the two ids can come from the reader
    // alone.
    const Json stored = parse(R"j({"type":"text","name":"n","formula":false,"extra":false})j");
    const ColumnDefinition a = columnFromJson(stored);
    const ColumnDefinition b = columnFromJson(stored);
    EXPECT_NE(a.id, b.id);
    // Once written, the id is part of the JSON and the reader keeps it instead of making another.
    EXPECT_EQ(columnFromJson(columnToJson(a)).id, a.id);
}

TEST(ColumnRecords, NewIdUsesTheUrlSafeAlphabet)
{
    QSet<QString> seen;
    QSet<QChar> chars;
    // Six characters out of 64 give about 6.9e10 ids. With evenly drawn ids, the roughly two
    // million pairs among 2000 of them collide about 3 times in 100,000 runs, so the check for
    // distinct ids below is practically stable.
    for (int i = 0; i < 2000; ++i) {
        const QString id = newId();
        ASSERT_EQ(id.size(), 6);
        for (QChar ch : id) {
            // 26 upper-case and 26 lower-case letters, 10 digits, "-" and "_" make up the 64
            // characters counted at the end.
            ASSERT_TRUE((ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z') || (ch >= u'0' && ch <= u'9')
                        || ch == u'-' || ch == u'_')
                << id.toStdString();
            chars.insert(ch);
        }
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 2000);
    EXPECT_EQ(chars.size(), 64); // 12000 draws reach every one of the 64 characters
}

TEST(ColumnRecords, CopyDoesNotAlias)
{
    // Each optional part is filled, because a part left unset could not reveal that it is shared.
    ColumnDefinition c(QStringLiteral("n"), ColumnType::text, QStringLiteral("id0001"));
    c.options = QStringList{QStringLiteral("a")};
    WebhookConfig w;
    w.headers = {{QStringLiteral("h"), QStringLiteral("1")}};
    c.webhook = w;
    c.autofill = TextGenerationConfig{};
    c.imagen = ImageGenerationConfig{};

    ColumnDefinition copy = copyColumn(c);
    EXPECT_EQ(copy, c);
    // Changes are made inside the nested parts, both to an existing header and by appending;
    // replacing a whole part would not show whether the two columns share its contents.
    copy.webhook->headers[0].second = QStringLiteral("2");
    copy.webhook->headers.append({QStringLiteral("x"), QStringLiteral("y")});
    copy.options->append(QStringLiteral("b"));
    copy.autofill->prompt = QStringLiteral("changed");
    copy.imagen->negativePrompt = QStringLiteral("changed");
    // The original must still hold what it was given, whatever was done to the copy.
    EXPECT_EQ(c.webhook->headers.size(), 1);
    EXPECT_EQ(c.webhook->headers[0].second, QStringLiteral("1"));
    EXPECT_EQ(c.options->size(), 1);
    EXPECT_EQ(c.autofill->prompt, QString());
    EXPECT_FALSE(c.imagen->negativePrompt);
}

TEST(ColumnRecords, NoneColumnIsOneSharedPlaceholder)
{
    // Compares addresses, not contents: each call has to return the same object.
    EXPECT_EQ(&noneColumn(), &noneColumn());
    EXPECT_EQ(noneColumn().id, QStringLiteral("##NONE"));
    EXPECT_EQ(noneColumn().name, QStringLiteral("None"));
    EXPECT_EQ(noneColumn().type, ColumnType::text);
}

TEST(ColumnRecords, LoneSurrogateIsWrittenAsReplacementCharacter)
{
    // U+D800 is half of a surrogate pair and has no UTF-8 form of its own, so the name cannot be
    // encoded as it stands.
    ColumnDefinition c(QString(QChar(0xD800)) + QStringLiteral("x"), ColumnType::text, QStringLiteral("id0001"));
    // The three bytes are U+FFFD in UTF-8. The "x" after them can follow directly because it is
    // not a hex digit; a letter from a to f would be taken into the escape.
    EXPECT_EQ(columnToJson(c)["name"].get<std::string>(), "\xEF\xBF\xBDx");
}

} // namespace
} // namespace qv
