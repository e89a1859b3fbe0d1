#pragma once

#include "gallery_editor_scenes.h"

#include "core/model/column_definition.h"
#include "core/model/schema_context.h"
#include "runtime/ui/value_source_panel.h"

#include <QPointer>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace qv::dev {

// The editor frame the scenes open: a column's value source panel, rebuilt after every change it
// makes, with Save handing the column back.
class ValueSourceHost : public QWidget {
public:
    ValueSourceHost(ColumnDefinition column, SchemaContext schema,
                    std::function<void(const ColumnDefinition &)> onSave);

    ColumnDefinition &column() { return *m_column; }
    QWidget *panel() const { return m_panel; }
    void rebuild();

private:
    std::shared_ptr<ColumnDefinition> m_column;
    SchemaContext m_schema;
    QWidget *m_holder;
    QVBoxLayout *m_slot;
    QPointer<QWidget> m_panel;
};

struct ValueSourceScene {
    QString name;
    std::function<ColumnDefinition()> column;
    // Opens the scene's screen from the shown panel (nothing for the panel scenes).
    std::function<void(ValueSourceHost *host)> open;
};

// Starts the scenes' loopback backend and image host. Call before anything reads the hosts: it points
// the image host at the loopback one.
void prepareValueSourceScenes();
// The scenes' schema: four columns, a variable and a logged-in session on the loopback backend.
SchemaContext valueSourceSchema(bool wide);
const std::vector<ValueSourceScene> &valueSourceScenes();
// Opens the host with the scene's column (or `column`) from `context`; returns the host.
// `onClosed` runs when the host closes (after Save or Cancel).
ValueSourceHost *openValueSourceScene(const ValueSourceScene &scene, QWidget *context, bool wide,
                                      const ColumnDefinition *column,
                                      std::function<void(const ColumnDefinition &)> onSave = {},
                                      std::function<void()> onClosed = {});

std::vector<std::pair<QString, GalleryScene>> valueSourceGalleryScenes();

} // namespace qv::dev
