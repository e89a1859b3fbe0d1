#include "core/model/json.h"
#include "core/model/json_read_error.h"

#include <gtest/gtest.h>

#include <functional>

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

} // namespace
} // namespace qv
