#pragma once

#include "tables/import/byte_stream.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace qv {

// A file the user chose: its name (without the folder) and its content, readable once.
struct ChosenFile {
    QString name;
    std::unique_ptr<ByteStream> stream;
};

// The native file dialogs, opened over the window of `context`. A cancelled dialog gives nothing.
// The desktop implementation comes with the screens; tests use a fake.
class FileChooser {
public:
    virtual ~FileChooser() = default;

    // One file whose extension (without the dot, compared without regard to letter case) is one of
    // `extensions`.
    virtual QCoro::Task<std::optional<ChosenFile>> chooseFile(QObject *context, QStringList extensions) = 0;
    // A directory, as an absolute path.
    virtual QCoro::Task<std::optional<QString>> chooseDirectory(QObject *context) = 0;
};

} // namespace qv
