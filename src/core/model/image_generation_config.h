#pragma once

#include "core/model/image_size.h"
#include "core/model/json.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace qv {

// The AI image source of a column; both prompts are templates.
struct ImageGenerationConfig {
    QString prompt;
    std::optional<QString> negativePrompt;
    ImageSize size = ImageSize::s1;
    std::int64_t seed = 0;
    bool pro = false;

    bool operator==(const ImageGenerationConfig &) const = default;
};

ImageGenerationConfig imageGenerationConfigFromJson(const Json &json);
Json imageGenerationConfigToJson(const ImageGenerationConfig &config);
ImageGenerationConfig copyImageGenerationConfig(const ImageGenerationConfig &config);

} // namespace qv
