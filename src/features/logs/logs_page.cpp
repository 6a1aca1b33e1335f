#include "features/logs/logs_page.h"

#include "app/core/services.h"
#include "app/hosts/host_book.h"
#include "app/logs/work_log_book.h"
#include "app/settings/app_settings.h"
#include "l10n/app_localizations.h"
#include "ui/kit/grade_badge.h"
#include "ui/kit/styled_text.h"
#include "ui/theme/term_theme.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace vt {

std::optional<LogLine> LogLine::from(LogLineEvents source)
{
    if (source.events.empty())
        return std::nullopt;
    LogLine line;
    line.m_events = std::move(source.events);
    const auto ai =
        std::find_if(line.m_events.begin(), line.m_events.end(), [](const WorkLogEvent &e) { return e.actor.isAi; });
    line.m_actor = ai != line.m_events.end() ? ai->actor : line.m_events.front().actor;
    line.m_workRequest = std::move(source.requestId);
    return line;
}

bool LogLine::isWork() const
{
    if (m_events.size() > 1)
        return true;
    if (!head().requestId)
        return false;
    return m_actor.isAi;
}

QString two(int number)
{
    return QString::number(number).rightJustified(2, QLatin1Char('0'));
}

QString logTime(Instant time, Instant now)
{
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(time.millis(), Qt::LocalTime);
    const QDateTime today = QDateTime::fromMSecsSinceEpoch(now.millis(), Qt::LocalTime);
    const QString clock = two(at.time().hour()) + QLatin1Char(':') + two(at.time().minute());
    if (at.date() == today.date())
        return clock;
    return two(at.date().month()) + QLatin1Char('-') + two(at.date().day()) + QLatin1Char(' ') + clock;
}

QString logTypeLabel(const AppLocalizations &l10n, WorkLogType type)
{
    return l10n.logTypeLabel(int(type));
}

std::optional<ServerGrade> logHostGrade(const AppSettings *settings, const HostBook *hosts,
                                        const std::optional<QString> &hostId)
{
    if (!hostId)
        return std::nullopt;
    if (*hostId == QLatin1String("local"))
        return settings ? settings->localGrade() : ServerGrade::staging;
    if (!hosts)
        return std::nullopt;
    const std::optional<Host> host = hosts->host(hostId);
    if (!host)
        return std::nullopt;
    return host->grade;
}

std::optional<ServerGrade> logHostGrade(const Services &services, const std::optional<QString> &hostId)
{
    return logHostGrade(services.find<AppSettings>(), services.find<HostBook>(), hostId);
}

bool fromOtherMac(const LogLine &line, const std::function<bool(const WorkLogEvent &)> &otherMac)
{
    const bool ai = line.actor().isAi;
    return std::any_of(line.events().begin(), line.events().end(),
                       [&](const WorkLogEvent &e) { return e.actor.isAi == ai && otherMac(e); });
}

bool fromOtherMac(const LogLine &line, const WorkLogBook &book)
{
    return fromOtherMac(line, [&](const WorkLogEvent &e) { return book.fromOtherMac(e); });
}

namespace {

const QString kJoin = QStringLiteral(" · ");

QString timeText(const LogLine &line, Instant now)
{
    if (!line.isWork() || line.first() == line.last())
        return logTime(line.head().occurredAt, now);
    const QString end = logTime(line.last(), now);
    return logTime(line.first(), now) + QLatin1Char('~') + end.mid(end.lastIndexOf(QLatin1Char(' ')) + 1);
}

bool isCommandKind(WorkLogType type)
{
    return type == WorkLogType::aiRun || type == WorkLogType::command;
}

void fillWhat(const AppLocalizations &l10n, const LogLine &line, LogRowTexts &out)
{
    const auto &events = line.events();
    if (line.isWork()) {
        // The oldest request: the last one in the list.
        const auto request = std::find_if(events.rbegin(), events.rend(),
                                          [](const WorkLogEvent &e) { return e.type == WorkLogType::request; });
        const QString summary = request != events.rend() && request->summary ? *request->summary : l10n.logsNoValue();
        QStringList parts{l10n.logsWork(summary)};
        const auto commands =
            std::count_if(events.begin(), events.end(), [](const WorkLogEvent &e) { return isCommandKind(e.type); });
        if (commands > 0)
            parts << l10n.logsWorkCommands(commands);
        out.what = parts.join(kJoin);
        return;
    }
    const WorkLogEvent &head = line.head();
    const QString label = logTypeLabel(l10n, head.type);
    switch (head.type) {
    case WorkLogType::aiRun:
        out.what = head.command.value_or(label);
        out.whatCommand = head.command.value_or(QString());
        return;
    case WorkLogType::command:
        out.whatCommand = head.command.value_or(QString());
        out.what = label + kJoin + out.whatCommand;
        return;
    case WorkLogType::approve:
    case WorkLogType::extend:
        if (head.minutes) {
            out.what = label + QStringLiteral(" (") + l10n.logsMinutes(*head.minutes) + QLatin1Char(')');
            return;
        }
        break;
    default:
        break;
    }
    if (head.type != WorkLogType::result && head.summary)
        out.what = label + kJoin + *head.summary;
    else
        out.what = label;
}

void fillResult(const AppLocalizations &l10n, const LogLine &line, LogRowTexts &out)
{
    const auto &events = line.events();
    if (line.isWork()) {
        const bool ended =
            std::any_of(events.begin(), events.end(), [](const WorkLogEvent &e) { return e.type == WorkLogType::end; });
        QStringList parts{ended ? logTypeLabel(l10n, WorkLogType::end) : l10n.logsWorkRunning()};
        const auto result = std::find_if(events.begin(), events.end(),
                                         [](const WorkLogEvent &e) { return e.type == WorkLogType::result; });
        if (result != events.end() && result->summary)
            parts << l10n.logsQuoted(*result->summary);
        out.result = parts.join(kJoin);
        return;
    }
    const WorkLogEvent &head = line.head();
    if (head.exitCode)
        out.result = l10n.logsExit(*head.exitCode);
    else if (head.type == WorkLogType::result)
        out.result = head.summary.value_or(QString());
}

} // namespace

LogRowTexts logRowTexts(const AppLocalizations &l10n, const LogLine &line, bool otherMac, Instant now)
{
    LogRowTexts out;
    out.time = timeText(line, now);
    const WorkLogActor &actor = line.actor();
    out.whoIsAi = actor.isAi;
    out.who = actor.isAi ? l10n.logsAiActor(actor.aiName.value_or(QStringLiteral("AI"))) : l10n.logsMe();
    if (otherMac)
        out.whoOtherMac = l10n.logsOtherMac();
    out.host = line.hostName().value_or(l10n.logsNoValue());
    fillWhat(l10n, line, out);
    fillResult(l10n, line, out);
    return out;
}

namespace {

StyledText *cell(const QString &text, QWidget *parent)
{
    auto *t = new StyledText(text, parent);
    t->size(13).maxLines(1);
    t->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return t;
}

QWidget *column(int width, QWidget *parent)
{
    auto *w = new QWidget(parent);
    if (width > 0)
        w->setFixedWidth(width);
    else
        w->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 12, 0);
    l->setSpacing(6);
    return w;
}

} // namespace

LogRow::LogRow(const AppLocalizations &l10n, const LogLine &line, bool otherMac, Instant now,
               std::optional<ServerGrade> grade, std::function<void()> open, QWidget *parent)
    : QWidget(parent)
    , m_texts(logRowTexts(l10n, line, otherMac, now))
    , m_open(std::move(open))
{
    setObjectName(QStringLiteral("logRow"));
    setAttribute(Qt::WA_Hover);
    if (m_open)
        setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 4, 10);
    row->setSpacing(0);

    QWidget *time = column(timeWidth, this);
    StyledText *timeText = cell(m_texts.time, time);
    timeText->role(&Sem::muted).setObjectName(QStringLiteral("logTime"));
    time->layout()->addWidget(timeText);
    row->addWidget(time);

    QWidget *who = column(whoWidth, this);
    StyledText *whoText = cell(m_texts.who, who);
    whoText->setObjectName(QStringLiteral("logWho"));
    if (m_texts.whoIsAi)
        whoText->weight(600).role(&Sem::ai);
    whoText->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    static_cast<QHBoxLayout *>(who->layout())->addWidget(whoText, 0);
    if (!m_texts.whoOtherMac.isEmpty()) {
        StyledText *other = cell(m_texts.whoOtherMac, who);
        other->role(&Sem::muted).setObjectName(QStringLiteral("logOtherMac"));
        who->layout()->addWidget(other);
        static_cast<QHBoxLayout *>(who->layout())->setSpacing(0);
    } else {
        static_cast<QHBoxLayout *>(who->layout())->addStretch(1);
    }
    row->addWidget(who);

    QWidget *host = column(hostWidth, this);
    if (grade) {
        m_grade = new GradeBadge(*grade, true, host);
        m_grade->setObjectName(QStringLiteral("logGrade"));
        host->layout()->addWidget(m_grade);
    }
    StyledText *hostText = cell(m_texts.host, host);
    hostText->setObjectName(QStringLiteral("logHost"));
    host->layout()->addWidget(hostText);
    row->addWidget(host);

    QWidget *what = column(0, this);
    const qsizetype plain = m_texts.what.size() - m_texts.whatCommand.size();
    if (plain > 0) {
        StyledText *label = cell(m_texts.what.left(plain), what);
        label->setObjectName(QStringLiteral("logWhat"));
        label->setSizePolicy(m_texts.whatCommand.isEmpty() ? QSizePolicy::Ignored : QSizePolicy::Preferred,
                             QSizePolicy::Preferred);
        what->layout()->addWidget(label);
        static_cast<QHBoxLayout *>(what->layout())->setSpacing(0);
    }
    if (!m_texts.whatCommand.isEmpty()) {
        StyledText *command = cell(m_texts.whatCommand, what);
        command->mono().setObjectName(QStringLiteral("logCommand"));
        what->layout()->addWidget(command);
    }
    row->addWidget(what, 1);

    QWidget *result = column(resultWidth, this);
    StyledText *resultText = cell(m_texts.result, result);
    resultText->role(&Sem::textSub).setObjectName(QStringLiteral("logResult"));
    result->layout()->addWidget(resultText);
    row->addWidget(result);
}

void LogRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const Sem &sem = Tokens::c(this);
    if (m_hovered)
        p.fillRect(rect(), sem.hover);
    p.fillRect(QRectF(0, height() - 1, width(), 1), sem.line);
}

void LogRow::enterEvent(QEnterEvent *e)
{
    QWidget::enterEvent(e);
    if (m_open) {
        m_hovered = true;
        update();
    }
}

void LogRow::leaveEvent(QEvent *e)
{
    QWidget::leaveEvent(e);
    if (m_hovered) {
        m_hovered = false;
        update();
    }
}

void LogRow::mouseReleaseEvent(QMouseEvent *e)
{
    if (m_open && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
        auto open = m_open; // the action may delete the row
        open();
        return;
    }
    QWidget::mouseReleaseEvent(e);
}

} // namespace vt
