#pragma once

#include "core/model/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

namespace qv {

// One AI text input: the filled prompt and the [prompt, answer] pairs that come before it, oldest
// first.
struct AutofillInput {
    QString text;
    std::vector<QStringList> context; // each exactly two texts

    bool operator==(const AutofillInput &) const = default;
};

// POST "/v1/autofill": {"inputs", "temperature", "maxOutputTokens"}.
struct AutofillRequest {
    QList<AutofillInput> inputs;
    double temperature = 0.7;
    int maxOutputTokens = 1000;

    bool operator==(const AutofillRequest &) const = default;
};

// The answer: one result per input, in input order.
struct AutofillResponse {
    QStringList results;

    bool operator==(const AutofillResponse &) const = default;
};

Json autofillRequestToJson(const AutofillRequest &request);
// Throws JsonReadError.
AutofillResponse autofillResponseFromJson(const Json &json);

} // namespace qv
