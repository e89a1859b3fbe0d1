#pragma once

#include "core/model/image_size.h"
#include "core/model/json.h"

#include <QString>

#include <cstdint>

namespace qv {

// The filled prompts of one image.
struct ImagePrompt {
    QString positive;
    QString negative; // "" when there is none

    bool operator==(const ImagePrompt &) const = default;
};

// POST "/v1/imagen": {"input": {"positive", "negative"}, "size", "seed", "pro"}.
struct ImageRequest {
    ImagePrompt input;
    ImageSize size = ImageSize::s1;
    std::int64_t seed = 0;
    bool pro = false;

    bool operator==(const ImageRequest &) const = default;
};

// The answer: the generated image's URL.
struct ImageResponse {
    QString url;

    bool operator==(const ImageResponse &) const = default;
};

Json imageRequestToJson(const ImageRequest &request);
// Throws JsonReadError.
ImageResponse imageResponseFromJson(const Json &json);

} // namespace qv
