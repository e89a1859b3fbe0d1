/*
 * Turns an image request into the JSON body the service takes, field by field with the prompts
 * nested under "input", and reads the answer, which must hold a text under "url".
 */
#include "services/image_request.h"

#include "core/model/json_object_reader.h"

namespace qv {

Json imageRequestToJson(const ImageRequest &request)
{
    Json input = Json::object();
    input["positive"] = jsonOf(request.input.positive);
    input["negative"] = jsonOf(request.input.negative);
    Json j = Json::object();
    j["input"] = std::move(input);
    j["size"] = enumNameStd(request.size);
    j["seed"] = request.seed;
    j["pro"] = request.pro;
    return j;
}

ImageResponse imageResponseFromJson(const Json &json)
{
    const JsonObjectReader r(json);
    return ImageResponse{r.requiredText("url")};
}

} // namespace qv
