/*
 * Builds a column of cards from the requests pending on the host key board and sends the person's
 * decision back to it. The list watches the board through the services; a notification clears the
 * column and builds the cards anew, so a decided request leaves the list by the same path that
 * adds a new one. A card composes its title, body and buttons before its base is constructed, and
 * its buttons reach the board by request id alone.
 */
#include "features/shell/host_key_cards.h"

#include "app/core/services.h"
#include "app/terminal/host_key_board.h"
#include "features/shell/waiting_card.h"
#include "l10n/app_localizations.h"
#include "ui/kit/column.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/theme/fonts.h"
#include "ui/theme/term_theme.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace vt {

namespace {

// A fingerprint on a line of its own that the person can select and copy.
class FingerprintText : public QLabel
{
public:
    explicit FingerprintText(const QString &text)
        : QLabel(text)
    {
        setObjectName(QStringLiteral("hostKeyFingerprint"));
        QFont font(fonts::monoFamily());
        font.setFamilies(fonts::monoFamilies());
        font.setPixelSize(12);
        setFont(font);
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
    }

protected:
    // The theme is known only once the card sits in a themed window.
    void paintEvent(QPaintEvent *e) override
    {
        // A new palette asks for another paint, so it is set only when the colour differs; the
        // following paint finds it equal and the cycle ends.
        const QColor fg = Tokens::c(this).text;
        if (palette().color(QPalette::WindowText) != fg) {
            QPalette p = palette();
            p.setColor(QPalette::WindowText, fg);
            setPalette(p);
        }
        QLabel::paintEvent(e);
    }
};

// One request's card; its buttons decide by id, so a card left from before changes nothing.
class HostKeyCard : public WaitingCard
{
public:
    HostKeyCard(const HostKeyRequest &request, HostKeyBoard &board, const AppLocalizations &l10n)
        : WaitingCard(l10n.hostKeyCardTitle(request.aiName), body(request, l10n), actions(request.id, board, l10n))
    {
        setObjectName(QStringLiteral("hostKeyCard"));
    }

private:
    // Static, like actions(), because it runs while the base's arguments are evaluated, before
    // this object exists. The order is the place, one label per fingerprint, then the hint; two
    // fingerprints give four widgets.
    static QList<QWidget *> body(const HostKeyRequest &request, const AppLocalizations &l10n)
    {
        auto *where = new StyledText(l10n.hostKeyCardBody(request.hostName, request.gitServer()));
        where->setObjectName(QStringLiteral("hostKeyWhere"));
        where->size(13).weight(600).role(&Sem::text).wrap();
        QList<QWidget *> parts{where};
        for (const QString &fingerprint : request.fingerprints())
            parts << new FingerprintText(fingerprint);
        auto *hint = new StyledText(l10n.hostKeyHint());
        hint->size(12).role(&Sem::muted).wrap();
        parts << hint;
        return parts;
    }

    static QList<QWidget *> actions(const QString &id, HostKeyBoard &board, const AppLocalizations &l10n)
    {
        // The handlers keep a copy of the id and a guarded pointer, never the request itself,
        // which need not live until the click. Once the board is destroyed the guard reads null
        // and a click does nothing.
        QPointer<HostKeyBoard> guard(&board);
        auto *trust = new TermButton(l10n.hostKeyTrust(), {.onPressed =
                                                               [guard, id] {
                                                                   if (guard)
                                                                       guard->approve(id);
                                                               },
                                                           .kind = TermButtonKind::primary,
                                                           .small = true});
        trust->setObjectName(QStringLiteral("hostKeyTrust"));
        auto *reject = new TermButton(l10n.hostKeyReject(), {.onPressed =
                                                                 [guard, id] {
                                                                     if (guard)
                                                                         guard->reject(id);
                                                                 },
                                                             .kind = TermButtonKind::normal,
                                                             .small = true});
        reject->setObjectName(QStringLiteral("hostKeyReject"));
        return {trust, reject};
    }
};

} // namespace

// Keeps a reference to the context, which must outlive this widget because every rebuild reads its
// services and texts.
HostKeyWaitingCards::HostKeyWaitingCards(const ShellContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("hostKeyWaitingCards"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(8);
    context.services.watch<HostKeyBoard>(this, [this] { rebuild(); });
    // Requests already pending at construction get their cards here, without waiting for a change
    // of the board.
    rebuild();
}

// The board is looked up on every run instead of being kept, so its absence is an ordinary case:
// the count stays 0 and the widget hides. With two pending requests it holds two cards and shows;
// when both are decided the next run hides it again.
void HostKeyWaitingCards::rebuild()
{
    clearColumn(m_column);
    m_count = 0;
    if (HostKeyBoard *board = m_context.services.find<HostKeyBoard>()) {
        for (const HostKeyRequest *request : board->pending()) {
            m_column->addWidget(new HostKeyCard(*request, *board, m_context.l10n));
            ++m_count;
        }
    }
    setVisible(m_count > 0);
}

} // namespace vt
