#pragma once

#include <QString>

#include <stdexcept>

namespace qv {

// A document that does not have the form its reader needs. `path` names the offending key from the
// top of the document ("stages[2].rawConfig.condition.operator"); `detail` says what is wrong.
class JsonReadError : public std::runtime_error {
public:
    JsonReadError(QString path, QString detail);

    const QString &path() const { return m_path; }
    const QString &detail() const { return m_detail; }

    // The same failure seen from the enclosing record: `segment` is the key or "[index]" under
    // which the failing value sits.
    JsonReadError within(const QString &segment) const;

private:
    static std::string compose(const QString &path, const QString &detail);

    QString m_path;
    QString m_detail;
};

// A record that has no JSON form (a stage without a configuration). Thrown before anything is
// returned, so no partial document can be stored.
class JsonWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace qv
