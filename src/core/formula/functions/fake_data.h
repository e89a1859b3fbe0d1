#pragma once

#include "core/formula/functions/random_generator.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace qv {

// Made-up personal data for filling test tables, drawn from the program's own word lists. Every
// e-mail address uses a reserved example domain; country names come from the locale data.
class FakeDataGenerator {
public:
    explicit FakeDataGenerator(RandomGenerator random);

    // The kinds FAKER knows, matched exactly: "email", "name", "country", "address", "job",
    // "color", "animal". Nothing for any other kind.
    std::optional<QString> generate(const QString &kind);

    QString email();
    QString name();
    QString country();
    QString address();
    QString job();
    QString color();
    QString animal();

private:
    const QString &pick(const QStringList &words);

    RandomGenerator m_random;
};

} // namespace qv
