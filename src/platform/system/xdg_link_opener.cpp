#include "platform/system/xdg_link_opener.h"

#include "domain/async/completer.h"
#include "domain/ports/clock.h"
#include "platform/system/link_targets.h"

#include <QProcess>
#include <QStandardPaths>

#include <memory>

namespace vt {

XdgLinkOpener::XdgLinkOpener(Clock &clock, QString opener)
    : m_clock(clock)
    , m_opener(std::move(opener))
{
}

bool XdgLinkOpener::isAllowed(const QUrl &uri)
{
    return isWebOrMailAddress(uri) || openableLocalFile(uri).has_value();
}

QCoro::Task<> XdgLinkOpener::open(QUrl uri)
{
    if (!isAllowed(uri))
        throw LinkOpenError("이 주소는 열 수 없습니다: " + uri.scheme().toStdString());
    // A file is opened by the path that was checked, links resolved.
    if (const std::optional<QString> file = openableLocalFile(uri))
        uri = QUrl::fromLocalFile(*file);
    const QString program = QStandardPaths::findExecutable(m_opener);
    if (program.isEmpty())
        throw LinkOpenError("링크를 열 프로그램이 없습니다: " + m_opener.toStdString());

    // Empty: handed over; otherwise why the opener failed. Shared with the process's handlers and
    // the timer, since the process may outlive this call (and this opener).
    auto verdict = std::make_shared<Completer<QString>>();
    const QString name = m_opener;
    // No parent: a browser that the opener keeps in the foreground must survive the app's teardown
    // (deleting a QProcess kills it). It deletes itself once it has ended.
    auto *process = new QProcess();
    process->setProgram(program);
    // The encoded form keeps the address one argument that the opener cannot read as an option.
    process->setArguments({QString::fromLatin1(uri.toEncoded())});
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process,
                     [process, verdict, name](int code, QProcess::ExitStatus status) {
                         if (status != QProcess::NormalExit)
                             verdict->complete(QStringLiteral("링크를 열지 못했습니다: %1 비정상 종료").arg(name));
                         else if (code != 0)
                             verdict->complete(QStringLiteral("링크를 열지 못했습니다: %1 종료 코드 %2").arg(name).arg(code));
                         else
                             verdict->complete(QString());
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, verdict, name](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return; // a crash also ends with `finished`
        verdict->complete(QStringLiteral("링크를 열지 못했습니다: %1 실행 실패").arg(name));
        process->deleteLater();
    });
    const std::unique_ptr<ClockTimer> patience =
        m_clock.schedule(handOverWait, [verdict] { verdict->complete(QString()); });
    process->start();
    auto deciding = verdict->wait();
    const QString failure = co_await deciding;
    if (!failure.isEmpty())
        throw LinkOpenError(failure.toStdString());
}

} // namespace vt
