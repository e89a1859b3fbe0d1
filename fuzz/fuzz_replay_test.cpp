// Every committed corpus input and every past finding of each fuzz target, run through the
// target as the fuzzer ran it: none may crash, hang or trip a sanitizer.

#include "fuzz/fuzz_registry.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <exception>

namespace {

QStringList inputsOf(const QString &target)
{
    QStringList files;
    for (const char *kind : {"corpus", "findings"}) {
        const QDir dir(QStringLiteral(QV_SOURCE_DIR "/fuzz/%1/%2").arg(QLatin1String(kind), target));
        for (const QString &name : dir.entryList(QDir::Files, QDir::Name))
            files.push_back(dir.filePath(name));
    }
    return files;
}

TEST(FuzzReplay, EveryTargetRunsItsCorpusAndFindings)
{
    ASSERT_FALSE(qv::fuzz::targets().empty());
    for (const auto &[name, target] : qv::fuzz::targets()) {
        const QStringList files = inputsOf(QString::fromStdString(name));
        EXPECT_FALSE(files.isEmpty()) << "no corpus for " << name;
        for (const QString &path : files) {
            SCOPED_TRACE(path.toStdString());
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            try {
                EXPECT_EQ(target(reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size())),
                          0);
            } catch (const std::exception &e) {
                ADD_FAILURE() << "escaped: " << e.what();
            }
        }
    }
}

} // namespace
