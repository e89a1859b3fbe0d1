#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace qv {

struct RunOutput;

// A CSV or JSON file as its runs are joined: written to a part file of its own in the staging
// folder instead of being held whole. The output reads its bytes back from the part, saving links
// the staged file to it (or copies it where links cannot be made), and the part goes when the
// output does; the staged file stays.
class OutputPart {
public:
    // Creates the part in `stagingDirectory`/.parts; `label` names the file in failures ("report.csv").
    // `trailer` bytes at the very end belong to the staged file but not to the output's bytes (the
    // line end after a CSV file's last row). Throws ExportError when the part cannot be created.
    static std::shared_ptr<OutputPart> open(const QString &stagingDirectory, QString label, qsizetype trailer = 0);

    ~OutputPart();
    OutputPart(const OutputPart &) = delete;
    OutputPart &operator=(const OutputPart &) = delete;

    // Appends; the first failure is kept and later writes are skipped.
    void write(const char *bytes, qsizetype size);
    // Flushes and closes; the failure, if any, in words for the user.
    std::optional<QString> finish();

    // The output's bytes: the part without its trailer.
    QByteArray bytes() const;
    QString path() const { return m_path; }

private:
    OutputPart() = default;
    void fail(qint64 needed);

    QString m_path;
    QString m_label;
    QFile m_file;
    qsizetype m_trailer = 0;
    std::optional<QString> m_failure;
};

// The prepare action of a CSV or JSON output made as a part: `path` becomes the staged file.
QCoro::Task<void> stageOutputPart(std::weak_ptr<RunOutput> output, std::shared_ptr<const OutputPart> part,
                                  QString path);

} // namespace qv
