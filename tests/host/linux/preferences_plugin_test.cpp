/*
 * Drives the preferences plug-in through its client and compares what the client reports with the
 * JSON file on disk. A start of the program is imitated by a new messenger, plug-in and client,
 * followed by load(); letting them go out of scope and building them again shows what survives in
 * the file alone. The tests cover the round trip, unreadable files, the file's mode, a full disk
 * and arguments of the wrong type. The fixture redirects HOME, while the full-disk test passes its
 * own path to the plug-in.
 */
#include "host/linux/preferences_plugin.h"

#include "platform/channel/local_binary_messenger.h"
#include "platform/channel/platform_exception.h"
#include "platform/clients/preferences_client.h"

#include "support/await_task.h"
#include "support/small_disk.h"

#include <QCborArray>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace qv {
namespace {

// Every test gets its own HOME, so the default preferences file is a fresh one.
class PreferencesPluginTest : public ::testing::Test {
protected:
    // Saves both variables before changing them. XDG_CONFIG_HOME has to go, since it would take
    // precedence over the .config folder below HOME and lead the plug-in to the developer's real
    // preferences.
    void SetUp() override
    {
        m_oldHome = qgetenv("HOME");
        m_oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", QFile::encodeName(m_home.path()));
        qunsetenv("XDG_CONFIG_HOME");
    }
    void TearDown() override
    {
        qputenv("HOME", m_oldHome);
        // qgetenv gives an empty array for an unset variable, and SetUp has already removed this
        // one, so skipping the call leaves it unset as before.
        if (!m_oldConfig.isEmpty())
            qputenv("XDG_CONFIG_HOME", m_oldConfig);
    }
    QString file() const { return m_home.path() + QStringLiteral("/.config/quorvellan/preferences.json"); }
    // Gives an empty array for a missing file as well as for an empty one; tests that need the
    // difference ask QFileInfo::exists.
    QByteArray stored() const
    {
        QFile f(file());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Creates the folder first, because no plug-in has written there yet. A failed ASSERT_TRUE
    // leaves only this helper, not the test that called it. The file is flushed and closed when f
    // goes out of scope.
    void store(const QByteArray &bytes) const
    {
        QDir().mkpath(QFileInfo(file()).absolutePath());
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // GoogleTest builds a new fixture object for each test, so this folder is new each time and is
    // deleted with the object, after TearDown has restored HOME.
    QTemporaryDir m_home;
    QByteArray m_oldHome;
    QByteArray m_oldConfig;
};

TEST_F(PreferencesPluginTest, WritesOneJsonDocumentThatTheNextStartReads)
{
    {
        // The inner scope ends the first run before the file is examined, so the second run below
        // cannot draw on anything held in memory.
        LocalBinaryMessenger messenger;
        PreferencesPlugin plugin(messenger);
        EXPECT_EQ(plugin.filePath(), file());
        PreferencesClient preferences(messenger);
        test::awaitTask(preferences.load());
        EXPECT_TRUE(preferences.keys().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(file())); // nothing written before the first change

        test::awaitTask(preferences.setString(QStringLiteral("themeMode"), QStringLiteral("light")));
        test::awaitTask(preferences.setStringList(QStringLiteral("ids"), {QStringLiteral("a1"), QStringLiteral("b2")}));
        // The value is itself JSON with quotes and a non-ASCII letter, and its key equals an entry
        // of the list "ids". Removing the key later must leave that list entry alone.
        test::awaitTask(preferences.setString(QStringLiteral("a1"), QStringLiteral("{\"name\":\"Zoë\"}")));
        test::awaitTask(preferences.setStringList(QStringLiteral("empty"), {}));
        test::awaitTask(preferences.remove(QStringLiteral("a1")));
        // Removing a key that was never set has to succeed, not raise an exception.
        test::awaitTask(preferences.remove(QStringLiteral("never-set")));
    }
    const QJsonObject document = QJsonDocument::fromJson(stored()).object();
    EXPECT_EQ(document,
              QJsonObject::fromVariantMap(
                  {{"themeMode", "light"}, {"ids", QStringList{"a1", "b2"}}, {"empty", QStringList{}}}));
    // A single entry shows that writing left no temporary file beside the document.
    EXPECT_EQ(QDir(QFileInfo(file()).absolutePath()).entryList(QDir::Files), QStringList{"preferences.json"});

    LocalBinaryMessenger messenger;
    PreferencesPlugin plugin(messenger);
    PreferencesClient preferences(messenger);
    test::awaitTask(preferences.load());
    // The keys come back in alphabetical order, although they were set as themeMode, ids, empty.
    EXPECT_EQ(preferences.keys(), (QStringList{"empty", "ids", "themeMode"}));
    EXPECT_EQ(preferences.getString(QStringLiteral("themeMode")), QStringLiteral("light"));
    EXPECT_EQ(preferences.getStringList(QStringLiteral("ids")), (QStringList{"a1", "b2"}));
    EXPECT_EQ(preferences.getStringList(QStringLiteral("empty")), QStringList{});
    // A key that holds a list reads as absent when asked for as a text; it is neither converted
    // nor an error.
    EXPECT_EQ(preferences.getString(QStringLiteral("ids")), std::nullopt);
    EXPECT_EQ(preferences.getString(QStringLiteral("a1")), std::nullopt);
}

// For each damaged document, the first start must log one reason, begin empty, move the bytes
// unchanged to another name and tell the user once. A second start then has to read what the first
// one stored. The last document opens 300 arrays inside an object, 301 levels in all, which
// exceeds the limit of 200.
TEST_F(PreferencesPluginTest, AFileThatCannotBeReadIsKeptAsideAndTheProgramStartsWithDefaults)
{
    // Each with the reason the log gives; the nesting is refused before Qt's reader builds it.
    const std::pair<QByteArray, const char *> documents[] = {
        {"{\"themeMode\": \"dark\"", "is not valid JSON"},
        {"[\"a\"]", "does not hold a JSON object"},
        {"{\"n\": 5}", "neither a text nor a list of texts"},
        {"{\"ids\": [\"a\", 1]}", "neither a text nor a list of texts"},
        {"{\"ids\": " + QByteArray(300, '[') + QByteArray(300, ']') + "}", "deeper than 200 levels"},
    };
    const QDir folder = QFileInfo(file()).absoluteDir();
    // QtMessageHandler is a plain function pointer, so the lambda below may not capture anything;
    // a static variable can be used without capture.
    static QStringList logged;
    for (const auto &[document, reason] : documents) {
        SCOPED_TRACE(document.left(40).toStdString());
        // Removes the file set aside in the previous round, which would otherwise make the count
        // of such files 2. In the first round the folder does not exist yet and the list is empty.
        for (const QString &name : folder.entryList(QDir::Files))
            QFile::remove(folder.filePath(name));
        store(document);
        {
            LocalBinaryMessenger messenger;
            PreferencesPlugin plugin(messenger);
            PreferencesClient preferences(messenger);
            logged.clear();
            const QtMessageHandler previous = qInstallMessageHandler(
                [](QtMsgType, const QMessageLogContext &, const QString &message) { logged.append(message); });
            test::awaitTask(preferences.load());
            // The earlier handler is put back before the first ASSERT, since a failing ASSERT
            // returns at once and would leave the test's handler installed.
            qInstallMessageHandler(previous);
            ASSERT_EQ(logged.size(), 1);
            EXPECT_TRUE(logged[0].contains(QString::fromUtf8(reason))) << logged[0].toStdString();
            EXPECT_TRUE(preferences.keys().isEmpty());
            const std::optional<QString> notice = preferences.takeLoadNotice();
            ASSERT_TRUE(notice);
            EXPECT_EQ(preferences.takeLoadNotice(), std::nullopt); // said once
            const QStringList aside = folder.entryList({QStringLiteral("preferences.unreadable-*.json")}, QDir::Files);
            ASSERT_EQ(aside.size(), 1);
            EXPECT_TRUE(notice->contains(aside[0])) << notice->toStdString();
            QFile kept(folder.filePath(aside[0]));
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            // The copy must match byte for byte, so that the user can still recover the contents
            // by hand.
            EXPECT_EQ(kept.readAll(), document);
            // Stored by the run that found the damage, which shows that setting the old file aside
            // leaves the normal path free for writing.
            test::awaitTask(preferences.setString(QStringLiteral("k"), QStringLiteral("v")));
        }
        // The next start reads what this one stored, and has nothing to tell.
        LocalBinaryMessenger messenger;
        PreferencesPlugin plugin(messenger);
        PreferencesClient preferences(messenger);
        test::awaitTask(preferences.load());
        EXPECT_EQ(preferences.getString(QStringLiteral("k")), QStringLiteral("v"));
        EXPECT_EQ(preferences.takeLoadNotice(), std::nullopt);
    }
}

// A full device fails the write with its cause and leaves the stored file, or its absence, as it
// was, so that the next start still reads the preferences.
// The file may hold keys of request headers: only its owner reads it, also after an older file
// with a wider mode is written again.
TEST_F(PreferencesPluginTest, TheFileIsPrivateToTheUser)
{
    // The owner, group and others bits, without those of the user who asks.
    const auto mode = [this] { return QFileInfo(file()).permissions() & QFileDevice::Permissions(0x7077); };
    // In Qt's flags these are 0x4000 and 0x2000. Qt also reports 0x0600 for the current user,
    // which the mask 0x7077 drops, so the modes can be compared exactly.
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    LocalBinaryMessenger messenger;
    PreferencesPlugin plugin(messenger);
    PreferencesClient preferences(messenger);
    test::awaitTask(preferences.load());
    test::awaitTask(preferences.setString(QStringLiteral("themeMode"), QStringLiteral("light")));
    EXPECT_EQ(mode(), ownerOnly);
    // Widens the mode from 0600 to 0644. It is an ASSERT because the last check would prove
    // nothing if the mode had never changed.
    ASSERT_TRUE(QFile::setPermissions(file(), ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    test::awaitTask(preferences.setString(QStringLiteral("themeMode"), QStringLiteral("dark")));
    EXPECT_EQ(mode(), ownerOnly);
}

// Fills the disk at two moments: before anything was ever stored, and after a good document
// exists. Each refused write must raise write-failed and change neither the file nor the client's
// values, and writing must work again once there is room.
TEST_F(PreferencesPluginTest, AWriteToAFullDiskKeepsTheStoredFileAndNamesTheCause)
{
    const test::SmallDisk disk(64);
    if (disk.path().isEmpty())
        GTEST_SKIP() << "no small file system can be mounted here";
    const QString path = disk.path() + QStringLiteral("/quorvellan/preferences.json");
    // Takes a function, not a task, so that the call itself also runs inside the try block. A
    // write that succeeds is recorded as a failure without ending the test.
    const auto expectFullDisk = [](const std::function<QCoro::Task<void>()> &write) {
        try {
            test::awaitTask(write());
            ADD_FAILURE() << "the write succeeded";
        } catch (const PlatformException &e) {
            EXPECT_EQ(e.code(), QStringLiteral("write-failed"));
            EXPECT_TRUE(e.message().contains(QStringLiteral("The disk is full."))) << e.message().toStdString();
        }
    };
    {
        // The first write of a new user: nothing is stored, not even an empty file.
        disk.fill();
        LocalBinaryMessenger messenger;
        PreferencesPlugin plugin(messenger, path);
        PreferencesClient preferences(messenger);
        test::awaitTask(preferences.load());
        expectFullDisk([&] { return preferences.setStringList(QStringLiteral("ids"), {}); });
        EXPECT_FALSE(QFileInfo::exists(path));
        disk.unfill();
        // The same plug-in and client go on after the refused write; no new start is needed once
        // the disk has room.
        test::awaitTask(preferences.setStringList(QStringLiteral("ids"), {QStringLiteral("a1")}));
        test::awaitTask(preferences.setString(QStringLiteral("a1"), QStringLiteral("{}")));
    }
    QFile before(path);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    // Snapshot of the good document, holding "ids" and "a1", against which the file is compared at
    // the end.
    const QByteArray stored = before.readAll();
    {
        LocalBinaryMessenger messenger;
        PreferencesPlugin plugin(messenger, path);
        PreferencesClient preferences(messenger);
        test::awaitTask(preferences.load());
        // Filled only after load(), so that the refused changes meet a client that already holds
        // values.
        disk.fill();
        // Larger than the buffer and smaller: either shows the full disk.
        for (const qsizetype size : {qsizetype(10), qsizetype(100000)})
            expectFullDisk([&] { return preferences.setString(QStringLiteral("b2"), QString(size, u'b')); });
        // A removal rewrites the document too, so it fails on a full disk like any other change.
        expectFullDisk([&] { return preferences.remove(QStringLiteral("a1")); });
        // What the program holds is what the file holds, so the next write stores nothing refused.
        EXPECT_FALSE(preferences.containsKey(QStringLiteral("b2")));
        EXPECT_EQ(preferences.getString(QStringLiteral("a1")), QStringLiteral("{}"));
        disk.unfill();
        // This write would carry a wrongly kept "b2", or a lost "a1", into the file. Removing "c3"
        // again brings the contents back to the snapshot.
        test::awaitTask(preferences.setString(QStringLiteral("c3"), QStringLiteral("{}")));
        test::awaitTask(preferences.remove(QStringLiteral("c3")));
    }
    QFile after(path);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    // Parsed documents are compared, so a difference in layout alone would not count.
    EXPECT_EQ(QJsonDocument::fromJson(after.readAll()), QJsonDocument::fromJson(stored));
    EXPECT_EQ(QFileInfo(path).absoluteDir().entryList(QDir::Files), QStringList{"preferences.json"});
    LocalBinaryMessenger messenger;
    PreferencesPlugin plugin(messenger, path);
    PreferencesClient preferences(messenger);
    test::awaitTask(preferences.load());
    EXPECT_EQ(preferences.getStringList(QStringLiteral("ids")), QStringList{QStringLiteral("a1")});
}

// Calls the channel directly, because the client's typed methods cannot send such arguments: a
// number as the text, a list with a number in it, and a call without a key.
TEST_F(PreferencesPluginTest, RefusesValuesThatAreNotTexts)
{
    LocalBinaryMessenger messenger;
    PreferencesPlugin plugin(messenger);
    const MethodChannel channel(messenger, QStringLiteral("quorvellan/preferences"));
    const std::pair<const char *, QCborValue> calls[] = {
        {"setString", callArguments(QStringLiteral("key"), QStringLiteral("k"), QStringLiteral("value"), 3)},
        {"setStringList",
         callArguments(QStringLiteral("key"), QStringLiteral("k"), QStringLiteral("value"),
                       QCborArray{QCborValue(QStringLiteral("a")), QCborValue(1)})},
        {"setString", callArguments(QStringLiteral("value"), QStringLiteral("no key"))},
    };
    for (const auto &[method, arguments] : calls) {
        const MethodReply reply = test::awaitTask(channel.invoke(QString::fromLatin1(method), arguments));
        EXPECT_EQ(reply.errorCode(), QStringLiteral("invalid-arguments")) << method;
    }
    // The refusal has to come before any write, so not even an empty document may appear.
    EXPECT_FALSE(QFileInfo::exists(file()));
}

} // namespace
} // namespace qv
