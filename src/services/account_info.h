#pragma once

#include "core/model/json.h"

#include <QString>

namespace qv {

// The account of the logged-in user, as the backend answers GET "/v1/accounts/me".
struct AccountInfo {
    QString email;
    bool pro = false;

    bool operator==(const AccountInfo &) const = default;
};

// Both keys are required with their types; throws JsonReadError otherwise.
AccountInfo accountInfoFromJson(const Json &json);
// {"email", "pro"}
Json accountInfoToJson(const AccountInfo &info);

} // namespace qv
