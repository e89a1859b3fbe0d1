#pragma once

// A file chooser that answers what the test put in, in order, and records what it was asked.

#include "tables/import/file_chooser.h"

#include <QByteArray>
#include <QList>

#include <optional>

namespace qv::test {

class FakeFileChooser : public FileChooser {
public:
    struct File {
        QString name;
        QByteArray bytes;
    };

    QList<std::optional<File>> files;          // the next answers of chooseFile; none left: cancelled
    QList<std::optional<QString>> directories; // the next answers of chooseDirectory
    QList<QStringList> askedExtensions;        // one entry per chooseFile
    int directoryRequests = 0;

    QCoro::Task<std::optional<ChosenFile>> chooseFile(QObject *, QStringList extensions) override
    {
        askedExtensions.append(extensions);
        if (files.isEmpty() || !files.first()) {
            if (!files.isEmpty())
                files.removeFirst();
            co_return std::nullopt;
        }
        const File file = *files.takeFirst();
        co_return ChosenFile{file.name, std::make_unique<BufferByteStream>(file.bytes)};
    }

    QCoro::Task<std::optional<QString>> chooseDirectory(QObject *) override
    {
        ++directoryRequests;
        co_return directories.isEmpty() ? std::nullopt : directories.takeFirst();
    }
};

} // namespace qv::test
