#include "dictation/TextInserter.h"

#include "dictation/Clock.h"
#include "platform/Clipboard.h"
#include "platform/InputSynthesizer.h"

#include <QPromise>

namespace qelo::dictation {

bool canPaste(const platform::Clipboard &clipboard, const platform::InputSynthesizer &input)
{
    // A Ctrl+V sent to another display server would paste whatever that server's clipboard holds.
    return input.canSynthesizeInput() && clipboard.displayServer() != platform::DisplayServer::none
           && clipboard.displayServer() == input.keystrokeServer();
}

TextInserter::TextInserter(platform::Clipboard &clipboard, platform::InputSynthesizer &input, Clock &clock,
                           QObject *parent)
    : QObject(parent), m_clipboard(clipboard), m_input(input), m_clock(clock)
{}

TextInserter::~TextInserter() = default;

QFuture<InsertionOutcome> TextInserter::insertText(const QString &text, app::InsertionMethod method, bool restore)
{
    if (text.isEmpty())
        return QtFuture::makeReadyValueFuture(InsertionOutcome::copied(false));

    const bool wantsPaste = method == app::InsertionMethod::paste;
    if (!wantsPaste || !canPaste(m_clipboard, m_input)) {
        // The text stays on the clipboard for the user to paste; nothing is restored.
        m_clipboard.write(platform::plainText(text));
        return QtFuture::makeReadyValueFuture(InsertionOutcome::copied(wantsPaste, m_clipboard.reachesEveryWindow()));
    }

    platform::ClipboardContent content = platform::plainText(text);
    if (!restore) {
        m_clipboard.write(content);
        m_input.postPaste(m_hotkeyKey);
        return QtFuture::makeReadyValueFuture(InsertionOutcome::pasted());
    }
    content.formats.append({QString::fromLatin1(platform::transientContentFormat), QByteArrayLiteral("secret")});

    auto promise = std::make_shared<QPromise<InsertionOutcome>>();
    promise->start();
    QFuture<InsertionOutcome> future = promise->future();
    // The user's content is read before the text replaces it; another program may take a moment to hand it over.
    m_clipboard.snapshot().then(this, [this, promise, content](platform::ClipboardContent saved) {
        const quint64 ticket = m_clipboard.write(content);
        m_input.postPaste(m_hotkeyKey);
        const quint64 id = ++m_lastRestore;
        PendingRestore &pending = m_restores[id];
        pending.restore = [this, promise, ticket, saved = std::move(saved)] {
            // Somebody who wrote to the clipboard meanwhile keeps their content.
            if (m_clipboard.holds(ticket))
                m_clipboard.write(saved);
            promise->addResult(InsertionOutcome::pasted());
            promise->finish();
        };
        pending.call = m_clock.after(clipboardRestoreDelay, [this, id] {
            // Taken out before it runs (a call may drop its own handle).
            if (auto node = m_restores.extract(id))
                node.mapped().restore();
        });
    });
    return future;
}

void TextInserter::restoreNow()
{
    for (auto &[id, pending] : std::exchange(m_restores, {})) {
        pending.call.reset();
        pending.restore();
    }
}

} // namespace qelo::dictation
