/*
 * Translates the runner's "move", "leave" and "drop" calls into drag events. The arguments an
 * event needs are checked while it is being built, before `events` is emitted, so a call of the
 * wrong shape throws ChannelError and no listener hears of it.
 */
#include "platform/runner/runner_file_drops.h"

#include "engine/channel_names.h"

namespace vt {

namespace {

// "x" and "y" are numbers; an absent coordinate counts as 0. Any other shape fails the call.
double coordinate(const QVariantMap &args, const QString &key)
{
    const QVariant v = args.value(key);
    switch (v.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return 0;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
        return v.toDouble();
    default:
        throw ChannelError::platform(QStringLiteral("bad-arguments"), key + QStringLiteral(" is not a number"));
    }
}

// An absent or null list counts as no paths. One entry that is not a text fails the whole list, so
// a drop is never delivered with some of its files missing.
QStringList paths(const QVariantMap &args)
{
    const QVariant v = args.value(QStringLiteral("paths"));
    if (!v.isValid() || v.isNull())
        return {};
    if (v.typeId() != QMetaType::QVariantList)
        throw ChannelError::platform(QStringLiteral("bad-arguments"), QStringLiteral("paths is not a list"));
    QStringList out;
    for (const QVariant &p : v.toList()) {
        if (p.typeId() != QMetaType::QString)
            throw ChannelError::platform(QStringLiteral("bad-arguments"), QStringLiteral("a path is not a string"));
        out << p.toString();
    }
    return out;
}

} // namespace

RunnerFileDrops::RunnerFileDrops(BinaryMessenger *messenger, QObject *parent)
    : FileDrops(parent)
    , m_channel(new MethodChannel(messenger, channels::drop, ChannelSide::app, this))
{
    m_channel->setMethodCallHandler([this](MethodCall c) { return handle(std::move(c)); });
}

RunnerFileDrops::~RunnerFileDrops() = default;

QCoro::Task<QVariant> RunnerFileDrops::handle(MethodCall call)
{
    const QVariantMap args = call.argumentMap();
    if (call.method == QLatin1String("move")) {
        Q_EMIT events(std::make_shared<FileDragMove>(coordinate(args, QStringLiteral("x")),
                                                                coordinate(args, QStringLiteral("y"))));
    } else if (call.method == QLatin1String("leave")) {
        Q_EMIT events(FileDragLeave::instance());
    } else if (call.method == QLatin1String("drop")) {
        // Position and paths are all read before the emit, so an error in any of them stops the
        // drop.
        const double x = coordinate(args, QStringLiteral("x"));
        const double y = coordinate(args, QStringLiteral("y"));
        Q_EMIT events(std::make_shared<FileDropped>(x, y, paths(args)));
    }
    // Every call that did not throw is answered with an empty value, an unknown method included.
    co_return QVariant();
}

} // namespace vt
