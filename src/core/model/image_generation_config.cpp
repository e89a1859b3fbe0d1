/*
 * Maps an image generation config to and from a JSON object with five keys. Reading tolerates
 * absent or null keys by using defaults, while a value of the wrong kind or an unknown size name
 * throws JsonReadError; writing always emits all five keys.
 */
#include "core/model/image_generation_config.h"

#include "core/model/json_object_reader.h"

namespace qv {

ImageGenerationConfig imageGenerationConfigFromJson(const Json &json)
{
    const JsonObjectReader r(json);
    ImageGenerationConfig c;
    c.prompt = r.text("prompt");
    c.negativePrompt = r.optionalText("negativePrompt");
    c.size = r.optionalEnum<ImageSize>("size", ImageSize::s1);
    // The limits span the whole 64-bit range, so only larger numbers are clamped; 7.9 reads as 7.
    c.seed = r.integer("seed", 0, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
    c.pro = r.boolean("pro", false);
    return c;
}

Json imageGenerationConfigToJson(const ImageGenerationConfig &c)
{
    Json j = Json::object();
    j["prompt"] = jsonOf(c.prompt);
    j["negativePrompt"] = jsonOrNull(c.negativePrompt);
    j["size"] = enumNameStd(c.size);
    j["seed"] = c.seed;
    j["pro"] = c.pro;
    return j;
}

ImageGenerationConfig copyImageGenerationConfig(const ImageGenerationConfig &config)
{
    return config;
}

} // namespace qv
