/*
 * Turns an autofill request into the JSON the backend takes, and reads the backend's answer back
 * into a list of texts.
 */
#include "services/autofill_request.h"

#include "core/model/json_object_reader.h"

namespace qv {

Json autofillRequestToJson(const AutofillRequest &request)
{
    // Starting from Json::array() writes an empty list as [] and not as null. An input with one
    // earlier pair gets a "context" of [["prompt", "answer"]], in the order the request holds
    // them.
    Json inputs = Json::array();
    for (const AutofillInput &input : request.inputs) {
        Json context = Json::array();
        for (const QStringList &pair : input.context) {
            Json p = Json::array();
            for (const QString &text : pair)
                p.push_back(jsonOf(text));
            context.push_back(std::move(p));
        }
        Json i = Json::object();
        i["text"] = jsonOf(input.text);
        i["context"] = std::move(context);
        inputs.push_back(std::move(i));
    }
    Json j = Json::object();
    j["inputs"] = std::move(inputs);
    j["temperature"] = request.temperature;
    j["maxOutputTokens"] = request.maxOutputTokens;
    return j;
}

AutofillResponse autofillResponseFromJson(const Json &json)
{
    const JsonObjectReader r(json);
    AutofillResponse response;
    response.results = r.textList(r.requiredArray("results"), "results");
    return response;
}

} // namespace qv
