#pragma once

#include "core/model/json.h"

#include <QString>

namespace qv {

// The AI text source of a column.
struct TextGenerationConfig {
    double temperature = 0.7;
    int maxOutputTokens = 1000; // >= 0
    QString prompt;             // template with column and variable placeholders
    bool saveContext = false;   // the prompt and answer join the row's AI context

    bool operator==(const TextGenerationConfig &) const = default;
};

TextGenerationConfig textGenerationConfigFromJson(const Json &json);
Json textGenerationConfigToJson(const TextGenerationConfig &config);
TextGenerationConfig copyTextGenerationConfig(const TextGenerationConfig &config);

} // namespace qv
