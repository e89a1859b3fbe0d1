/*
 * Prepares different things at the path where the user's private temporary directory belongs, then
 * checks whether privateTemporaryDirectory accepts them. A directory is accepted and ends with
 * mode 0700, whatever mode it had. A symbolic link, a file or a missing base gives the error
 * "unavailable".
 */
#include "host/private_temporary_directory.h"

#include "host/private_directory_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace qv {
namespace {

using test::permissionsOf;
using test::privateDirectoryName;

TEST(PrivateTemporaryDirectory, RefusesWhatIsNotAPrivateDirectoryOfTheUser)
{
    struct Case {
        const char *name;
        std::function<void(const QString &path, const QString &base)> prepare;
        bool available;
    };
    const Case cases[] = {
        {"existing and private", [](const QString &p, const QString &) { mkdir(QFile::encodeName(p), 0700); }, true},
        {"existing and open to others (tightened)",
         [](const QString &p, const QString &) {
             // mkdir is subject to the umask, for example 0777 becomes 0755 under 022, so chmod
             // sets the full mode explicitly.
             mkdir(QFile::encodeName(p), 0777);
             chmod(QFile::encodeName(p), 0777);
         },
         true},
        {"a symbolic link to another directory",
         [](const QString &p, const QString &base) {
             // The link leads to a real directory of the same user, so the refusal must come from
             // the link itself, not from its target.
             QDir(base).mkdir(QStringLiteral("elsewhere"));
             QFile::link(base + QStringLiteral("/elsewhere"), p);
         },
         false},
        {"a file",
         [](const QString &p, const QString &) {
             QFile f(p);
             (void)f.open(QIODevice::WriteOnly);
         },
         false},
    };
    for (const Case &c : cases) {
        QTemporaryDir base;
        const QString path = base.path() + privateDirectoryName();
        // Runs before the call under test, in a new base for each case, so nothing from one case
        // affects the next.
        c.prepare(path, base.path());
        const MethodReply reply = privateTemporaryDirectory(base.path());
        EXPECT_EQ(reply.isSuccess(), c.available) << c.name << ": " << reply.errorMessage().toStdString();
        if (c.available) {
            EXPECT_EQ(reply.result().toString(), path) << c.name;
            EXPECT_EQ(permissionsOf(path), mode_t(0700)) << c.name;
        } else {
            EXPECT_EQ(reply.errorCode(), QStringLiteral("unavailable")) << c.name;
        }
    }
    const MethodReply missing = privateTemporaryDirectory(QStringLiteral("/nonexistent/qv"));
    EXPECT_EQ(missing.errorCode(), QStringLiteral("unavailable"));
}

// The user's temporary folder as the system gives it may end with a separator.
TEST(PrivateTemporaryDirectory, ATrailingSeparatorOfTheBaseMakesNoDifference)
{
    QTemporaryDir base;
    // Simply appending the name would give two separators in a row; the expected path has one.
    const MethodReply reply = privateTemporaryDirectory(base.path() + QStringLiteral("/"));
    ASSERT_TRUE(reply.isSuccess()) << reply.errorMessage().toStdString();
    EXPECT_EQ(reply.result().toString(), base.path() + privateDirectoryName());
}

} // namespace
} // namespace qv
