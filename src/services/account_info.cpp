/*
 * Converts the account from and to JSON with the same two keys on both sides, so an object written
 * here can be read back.
 */
#include "services/account_info.h"

#include "core/model/json_object_reader.h"

namespace qv {

AccountInfo accountInfoFromJson(const Json &json)
{
    const JsonObjectReader r(json);
    AccountInfo info;
    info.email = r.requiredText("email");
    info.pro = r.requiredBool("pro");
    return info;
}

Json accountInfoToJson(const AccountInfo &info)
{
    Json j = Json::object();
    j["email"] = jsonOf(info.email);
    j["pro"] = info.pro;
    return j;
}

} // namespace qv
