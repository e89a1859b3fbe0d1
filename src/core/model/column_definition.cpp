/*
 * Creates column definitions, converts them to and from JSON, and provides the shared None column.
 * Reading passes type, name and id through the constructor, which settles the id, and then fills
 * in the other fields one by one. A field added to the column therefore needs a line in both the
 * reader and the writer, or it is lost on saving.
 */
#include "core/model/column_definition.h"

#include "core/model/json_object_reader.h"
#include "core/model/new_id.h"

namespace qv {

ColumnDefinition::ColumnDefinition() : id(newId()) { }

// Only a missing id is replaced by a new one; an id that is present but empty is kept.
ColumnDefinition::ColumnDefinition(QString name_, ColumnType type_, std::optional<QString> id_, QString format_,
                                   QString locale_, std::optional<QStringList> options_, QString value_)
    : id(id_ ? std::move(*id_) : newId()), type(type_), name(std::move(name_)), value(std::move(value_)),
      format(std::move(format_)), locale(std::move(locale_)), options(std::move(options_))
{ }

ColumnDefinition columnFromJson(const Json &json)
{
    const JsonObjectReader r(json);
    const ColumnType type = r.requiredEnum<ColumnType>("type");
    QString name = r.requiredText("name");
    std::optional<QString> id = r.optionalText("id");
    std::optional<QStringList> options;
    if (const Json *o = r.optionalArray("options"))
        options = r.textList(*o, "options");
    ColumnDefinition c(std::move(name), type, std::move(id));
    c.options = std::move(options);
    c.value = r.text("value");
    c.locale = r.text("locale");
    c.format = r.text("format");
    c.formula = r.requiredBool("formula");
    c.extra = r.requiredBool("extra");
    // The three configs are read independently of each other, so a column may have none, one or
    // several; one that is absent stays unset.
    if (const Json *a = r.optionalObject("autofill"))
        c.autofill = r.nested(*a, "autofill", textGenerationConfigFromJson);
    if (const Json *i = r.optionalObject("imagen"))
        c.imagen = r.nested(*i, "imagen", imageGenerationConfigFromJson);
    if (const Json *w = r.optionalObject("webhook"))
        c.webhook = r.nested(*w, "webhook", webhookConfigFromJson);
    return c;
}

Json columnToJson(const ColumnDefinition &c)
{
    Json j = Json::object();
    j["id"] = jsonOf(c.id);
    j["type"] = enumNameStd(c.type);
    j["name"] = jsonOf(c.name);
    j["formula"] = c.formula;
    j["extra"] = c.extra;
    j["value"] = jsonOf(c.value);
    j["format"] = jsonOf(c.format);
    j["locale"] = jsonOf(c.locale);
    j["autofill"] = c.autofill ? textGenerationConfigToJson(*c.autofill) : Json(nullptr);
    j["imagen"] = c.imagen ? imageGenerationConfigToJson(*c.imagen) : Json(nullptr);
    j["webhook"] = c.webhook ? webhookConfigToJson(*c.webhook) : Json(nullptr);
    // A column without an options list is written as null and one with an empty list as [], which
    // keeps the two cases apart in the stored form.
    if (c.options) {
        Json options = Json::array();
        for (const QString &o : *c.options)
            options.push_back(jsonOf(o));
        j["options"] = std::move(options);
    } else {
        j["options"] = nullptr;
    }
    return j;
}

// The id is copied as well, so a caller that needs a distinct column must assign a new one.
ColumnDefinition copyColumn(const ColumnDefinition &column)
{
    // Every member is a value (the sources and the options list included), so a copy shares
    // nothing that an edit of either side could reach.
    return column;
}

// Built on the first call and shared by all callers, so the reference stays valid while the
// program runs. The fixed id keeps newId() out of it, which makes the column recognizable by the
// same id in every run.
const ColumnDefinition &noneColumn()
{
    static const ColumnDefinition none(QStringLiteral("None"), ColumnType::text, QStringLiteral("##NONE"));
    return none;
}

} // namespace qv
