#include "core/model/new_id.h"

#include <QRandomGenerator>

namespace qv {

QString newId()
{
    static constexpr char16_t alphabet[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    static_assert(sizeof(alphabet) / sizeof(alphabet[0]) == 65);
    // QRandomGenerator::system() reads the operating system's secure source; 64 divides 2^32, so
    // bounded(64) is exactly uniform.
    QRandomGenerator *rng = QRandomGenerator::system();
    QString id(6, Qt::Uninitialized);
    for (qsizetype i = 0; i < 6; ++i)
        id[i] = QChar(alphabet[rng->bounded(64)]);
    return id;
}

} // namespace qv
