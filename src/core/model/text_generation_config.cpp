/*
 * Reads, writes and copies the AI text settings of a column; the fallback values given to the
 * reader repeat the struct's member defaults, so the two must change together.
 */
#include "core/model/text_generation_config.h"

#include "core/model/json_object_reader.h"

namespace qv {

TextGenerationConfig textGenerationConfigFromJson(const Json &json)
{
    const JsonObjectReader r(json);
    TextGenerationConfig c;
    c.temperature = r.number("temperature", 0.7);
    // The range 0 to kIntMax goes to the reader so that narrowing to int keeps the value.
    c.maxOutputTokens = int(r.integer("maxOutputTokens", 1000, 0, kIntMax));
    c.prompt = r.text("prompt");
    c.saveContext = r.boolean("saveContext", false);
    return c;
}

Json textGenerationConfigToJson(const TextGenerationConfig &c)
{
    Json j = Json::object();
    j["temperature"] = c.temperature;
    j["maxOutputTokens"] = c.maxOutputTokens;
    j["prompt"] = jsonOf(c.prompt);
    j["saveContext"] = c.saveContext;
    return j;
}

TextGenerationConfig copyTextGenerationConfig(const TextGenerationConfig &config)
{
    return config;
}

} // namespace qv
