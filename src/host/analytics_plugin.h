#pragma once

#include "platform/channel/method_channel.h"
#include "platform/host/plugin.h"
#include "platform/host/plugin_registrar.h"

#include <QCborMap>
#include <QNetworkAccessManager>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <deque>

namespace qv {

// Usage events. Logging never fails: events wait in a bounded queue (the oldest are dropped when
// it is full) and, when the build names an endpoint, are posted there in batches; a batch that
// fails stays queued for the next attempt.
class AnalyticsPlugin : public QObject, public Plugin {
    Q_OBJECT

public:
    struct Event {
        quint64 sequence = 0;
        QString name;
        QCborMap parameters;
        qint64 timeMs = 0; // milliseconds since the epoch, UTC
    };

    static constexpr int DefaultCapacity = 500;
    static constexpr int BatchSize = 20;
    static constexpr int FlushIntervalMs = 30000;
    // What Qt may hold of an answer before its status is in, as for every other reply.
    static constexpr qint64 ReadBufferBytes = 256 * 1024;

    static void registerWith(PluginRegistrar *registrar);

    // An empty or invalid endpoint keeps events queued and sends nothing.
    AnalyticsPlugin(BinaryMessenger &messenger, QUrl endpoint, int capacity = DefaultCapacity);
    ~AnalyticsPlugin() override;

    const std::deque<Event> &queuedEvents() const { return m_queue; }
    // Posts the oldest queued events, unless a batch is already on its way.
    void flush();

private:
    QCoro::Task<MethodReply> handle(MethodCall call);
    // A batch's answer: its status, once the reply was closed on it.
    struct Answer {
        int status = 0;
        bool closed = false;
    };
    void batchFinished(QNetworkReply *reply, quint64 lastSequence, const Answer &answer);

    MethodChannel m_channel;
    QUrl m_endpoint;
    int m_capacity;
    std::deque<Event> m_queue;
    quint64 m_nextSequence = 1;
    QNetworkAccessManager *m_network = nullptr;
    QTimer m_timer;
    bool m_sending = false;
};

} // namespace qv
