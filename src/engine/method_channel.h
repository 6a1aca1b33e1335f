#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <qcoro/qcorotask.h>

#include <functional>
#include <stdexcept>

namespace vt {

// Which end of a channel: the runner (native) or the app library.
enum class ChannelSide { native, app };

// The three ways a channel call fails, kept apart because callers treat them apart:
// the other side has no handler at all (`MissingEnd`), its handler does not know the method
// (`NotImplemented`), or the handler reported a platform error with a code and message.
class ChannelError : public std::runtime_error
{
public:
    enum class Kind { missingEnd, notImplemented, platform };

    ChannelError(Kind kind, QString channel, QString method, QString code, QString message, QVariant details = {});

    static ChannelError notImplemented(const QString &method = {});
    static ChannelError platform(const QString &code, const QString &message, const QVariant &details = {});

    Kind kind() const { return m_kind; }
    const QString &channel() const { return m_channel; }
    const QString &method() const { return m_method; }
    const QString &code() const { return m_code; }
    const QString &message() const { return m_message; }
    const QVariant &details() const { return m_details; }

private:
    Kind m_kind;
    QString m_channel;
    QString m_method;
    QString m_code;
    QString m_message;
    QVariant m_details;
};

struct MethodCall {
    QString method;
    QVariant arguments;

    // The arguments as a map (empty when they are not one).
    QVariantMap argumentMap() const { return arguments.toMap(); }
};

class MethodChannel;

// The engine's messenger: knows every channel end by name and side and carries calls between
// them on the UI thread. Owned by the engine; channels must not outlive it.
class BinaryMessenger : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    MethodChannel *endpoint(const QString &name, ChannelSide side) const;
    // Names of channels in the order they were first created.
    QStringList channelNames() const { return m_order; }

private:
    friend class MethodChannel;
    void attach(MethodChannel *channel);
    void detachEnd(MethodChannel *channel);

    QHash<QString, QPointer<MethodChannel>> m_ends; // key: side + name
    QStringList m_order;
};

// One end of a named channel. Calls go to the other end's handler; the arguments and the result
// cross through `MessageCodec`. Delivery is never synchronous: the handler runs from the event
// loop, as it would across the engine boundary.
class MethodChannel : public QObject
{
    Q_OBJECT
public:
    // Throw `ChannelError::notImplemented()` for unknown methods, `ChannelError::platform()` for
    // failures; any other exception reaches the caller as a platform error "error".
    using Handler = std::function<QCoro::Task<QVariant>(MethodCall)>;

    MethodChannel(BinaryMessenger *messenger, QString name, ChannelSide side, QObject *parent = nullptr);
    ~MethodChannel() override;

    const QString &name() const { return m_name; }
    ChannelSide side() const { return m_side; }

    void setMethodCallHandler(Handler handler);
    bool hasHandler() const { return static_cast<bool>(m_handler); }

    // Calls `method` on the other end and awaits its result. Throws ChannelError.
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments = {});
    // Fire-and-forget form for events; a failure is logged, never thrown.
    void send(const QString &method, const QVariant &arguments = {});

private:
    QCoro::Task<QVariant> handle(MethodCall call);

    QPointer<BinaryMessenger> m_messenger;
    QString m_name;
    ChannelSide m_side;
    Handler m_handler;
};

} // namespace vt
