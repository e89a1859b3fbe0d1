#include "core/model/json.h"
#include "core/model/json_read_error.h"

#include <gtest/gtest.h>

#include <functional>
#include <variant>

namespace qv {
namespace {

constexpr int kJsonNestingLimit = 200;

QByteArray nestedArrays(int depth)
{
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

QByteArray nestedObjects(int depth)
{
    return QByteArray("{\"a\":").repeated(depth) + "1" + QByteArray(depth, '}');
}

// Documents from outside (a share link, a backend answer, a file) may nest without end; the reader
// refuses them before building them instead of running out of stack on the way in or out.
TEST(ParseJsonDocument, RefusesNestingPastTheLimitAndKeepsWhatIsWithinIt)
{
    for (const auto &make : {std::function<QByteArray(int)>(nestedArrays), std::function<QByteArray(int)>(nestedObjects)}) {
        EXPECT_NO_THROW(parseJsonDocument(make(kJsonNestingLimit)));
        for (const int depth : {kJsonNestingLimit + 1, 200000}) {
            try {
                parseJsonDocument(make(depth));
                ADD_FAILURE() << "accepted a document " << depth << " levels deep";
            } catch (const JsonReadError &e) {
                const std::string what = e.what();
                EXPECT_NE(what.find("deeper than 200 levels"), std::string::npos) << what;
                EXPECT_LT(what.size(), 200u) << "the message quotes the path";
            }
        }
    }
}

JsonItemLimit limit(std::vector<std::string> path, std::size_t maxItems)
{
    return JsonItemLimit{std::move(path), maxItems,
                         [](std::size_t items) { return QStringLiteral("%1 items").arg(items); }};
}

// The items of an array are counted over the bytes, before anything is built: only the array at
// the limit's path, only its own items (not those of arrays inside them), never brackets, commas
// or names inside strings. The refusal names the array's path and comes after its last item, so
// the count is whole, and before the parse, which would have failed on what follows.
TEST(ParseJsonDocument, RefusesAnArrayPastItsItemLimitFromTheBytes)
{
    const std::string any = JsonItemLimit::kAnyItem;
    const struct {
        const char *document;
        std::vector<std::string> path;
        const char *refusedPath; // nullptr: read
        int items;
    } cases[] = {
        {R"({"s": [1, 2]})", {"s"}, nullptr, 0},
        {R"({"s": [1, 2, 3]})", {"s"}, "s", 3},
        {R"({"s": []})", {"s"}, nullptr, 0},
        {R"({"s": [[1, 2, 3], {"a": [4, 5, 6]}]})", {"s"}, nullptr, 0},
        {R"({"s": ["a,b", "[c", "\"", "d]"]})", {"s"}, "s", 4},
        {R"({"s": ["a,b,c", "\\", "{,,}"]})", {"s"}, "s", 3},
        {R"({"s": ["a,b,c", "[,]"]})", {"s"}, nullptr, 0},
        {R"({"t": [1, 2, 3], "x": {"s": [1, 2, 3]}, "s": [1]})", {"s"}, nullptr, 0},
        {R"({"x": "s", "y": [1, 2, 3]})", {"s"}, nullptr, 0},
        {R"({"a": {"b": {"s": [1, 2, 3]}}})", {"a", "b", "s"}, "a.b.s", 3},
        {R"({"\u0073": [1, 2, 3]})", {"s"}, "s", 3},
        {R"({"s": {"a": 1, "b": 2, "c": 3}})", {"s"}, nullptr, 0},
        {R"([{"s": [1]}, {"s": [1, 2, 3]}])", {any, "s"}, "[1].s", 3},
        {R"({"s": [1, 2, 3], "end": tru})", {"s"}, "s", 3},
    };
    for (const auto &c : cases) {
        const JsonItemLimit limits[] = {limit({"other"}, 0), limit(c.path, 2)};
        try {
            const Json read = parseJsonDocument(QByteArray(c.document), limits);
            EXPECT_EQ(c.refusedPath, nullptr) << c.document;
            EXPECT_EQ(read, Json::parse(c.document)) << c.document;
        } catch (const JsonReadError &e) {
            ASSERT_NE(c.refusedPath, nullptr) << c.document << ": " << e.what();
            EXPECT_EQ(e.path(), QString::fromLatin1(c.refusedPath)) << c.document;
            EXPECT_EQ(e.detail(), QStringLiteral("%1 items").arg(c.items)) << c.document;
        }
    }
    // Within the limits, a document that is not JSON fails as before.
    try {
        const JsonItemLimit limits[] = {limit({"s"}, 2)};
        parseJsonDocument(QByteArray(R"({"s": [1], "end": tru})"), limits);
        ADD_FAILURE() << "read";
    } catch (const JsonReadError &e) {
        EXPECT_TRUE(e.detail().startsWith(QStringLiteral("not a JSON document: "))) << e.what();
    }
}

// A list whose items are past a limit keeps the others: each item is refused or read on its own.
// A list that is not JSON, or whose items are not separated as JSON says, fails whole.
TEST(ParseJsonList, RefusesTheItemsPastALimitAndReadsTheOthers)
{
    const JsonItemLimit limits[] = {limit({"s"}, 2)};
    const auto read =
        parseJsonList(QByteArray(R"([{"s": [1, 2, 3]}, {"s": [1]}, 7, {"s": [1, 2, 3, 4]}, "x"])"), limits);
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->size(), 5u);
    const auto refusal = [&](std::size_t i) { return std::get_if<JsonReadError>(&(*read)[i]); };
    ASSERT_TRUE(refusal(0) && refusal(3));
    EXPECT_EQ(refusal(0)->path(), QStringLiteral("s"));
    EXPECT_EQ(refusal(0)->detail(), QStringLiteral("3 items"));
    EXPECT_EQ(refusal(3)->detail(), QStringLiteral("4 items"));
    EXPECT_EQ(std::get<Json>((*read)[1]), Json::parse(R"({"s": [1]})"));
    EXPECT_EQ(std::get<Json>((*read)[2]), Json(7));
    EXPECT_EQ(std::get<Json>((*read)[4]), Json("x"));

    const auto within = parseJsonList(QByteArray(R"([{"s": [1]}, 2])"), limits);
    ASSERT_TRUE(within.has_value());
    EXPECT_EQ(within->size(), 2u);
    EXPECT_FALSE(parseJsonList(QByteArray(R"({"s": [1, 2, 3]})"), limits).has_value());
    for (const char *broken :
         {R"([{"s": [1, 2, 3]} {"s": []}])", R"([{"s": [1, 2, 3]},, 1])", R"([{"s": [1, 2, 3]}, 1,])",
          R"([{"s": [1, 2, 3]}] 1)", R"([{"s": [1, 2, 3]}, tru])", R"([{"s": [1, 2, 3]}, 1)"}) {
        try {
            parseJsonList(QByteArray(broken), limits);
            ADD_FAILURE() << broken << " was read";
        } catch (const JsonReadError &e) {
            EXPECT_TRUE(e.detail().startsWith(QStringLiteral("not a JSON document: "))) << broken << ": " << e.what();
        }
    }
}

} // namespace
} // namespace qv
