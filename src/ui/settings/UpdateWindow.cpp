/*
 * Puts the outcome of an update check into words and shows them in a dialog sized to its content.
 * updateWindowText makes the texts without any widget, and the constructor lays out what it
 * returns: empty notes get no label, and the link decides between the download buttons and a
 * single OK button.
 */
#include "ui/settings/UpdateWindow.h"

#include "design/AlertDialog.h"
#include "design/LayoutPieces.h"
#include "design/QelButton.h"
#include "design/Theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace qelo::ui::settings {

namespace Theme = design::Theme;
using design::Face;
using Kind = services::UpdateCheckResult::Kind;

namespace {

// Notes longer than this are cut: the page behind the link has the rest.
constexpr qsizetype longestNotes = 1500;

design::RoleLabel *wrappedText(const QString &text, const design::DynamicColor &role, int size, QWidget *parent)
{
    auto *label = new design::RoleLabel(role, Theme::font(Face::regular, size), parent);
    label->setText(text);
    label->setWordWrap(true);
    // Left to itself QLabel guesses the format, and notes or an error with tags in them would be
    // drawn as rich text.
    label->setTextFormat(Qt::PlainText);
    // Lets the user copy the address shown when the browser does not open.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The window is 380 to 520 wide (less its margins); a longer text wraps.
    label->setMinimumWidth(332);
    label->setMaximumWidth(472);
    return label;
}

} // namespace

UpdateWindowText updateWindowText(const services::UpdateCheckResult &result)
{
    switch (result.kind) {
    case Kind::newer: {
        QString notes = result.release.notes;
        // Notes of 1600 characters become the first 1500, less any white space at the cut, and an
        // ellipsis; notes of exactly 1500 stay whole.
        if (notes.size() > longestNotes)
            notes = notes.left(longestNotes).trimmed() + u'…';
        // The two-argument arg fills both places in one pass, so a percent sign in a version is
        // not taken for a place marker.
        return {
            .heading = UpdateWindow::tr("有新版本的 QELO"),
            .body = UpdateWindow::tr("QELO %1 已經推出，你現在用的是 %2。")
                        .arg(result.release.version, result.currentVersion),
            .notes = notes,
            .link = result.release.link,
        };
    }
    case Kind::upToDate:
        return {
            .heading = UpdateWindow::tr("QELO 已是最新版本"),
            .body = UpdateWindow::tr("你現在用的 %1 是最新的版本。").arg(result.currentVersion),
            .notes = {},
            .link = {},
        };
    case Kind::failed: break;
    }
    // A failed check ends here, with the error itself as the body.
    return {.heading = UpdateWindow::tr("無法檢查更新"), .body = result.error, .notes = {}, .link = {}};
}

UpdateWindow::UpdateWindow(const services::UpdateCheckResult &result, std::function<bool(const QUrl &)> openUrl,
                           QWidget *parent)
    : QDialog(parent)
{
    const UpdateWindowText text = updateWindowText(result);
    setObjectName(QStringLiteral("updateWindow"));
    setWindowTitle(tr("軟體更新"));
    // Accepting, rejecting or closing the window deletes it, so it has to be created with new, and
    // a pointer kept to it needs a QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    design::offerNoMaximise(this);

    auto *column = new QVBoxLayout(this);
    // Its size is its content's, so no window manager offers to resize or maximise it; it grows when the
    // address is shown.
    column->setSizeConstraint(QLayout::SetFixedSize);
    // The side margins add up to 48, which wrappedText has already taken off its limits: 380 - 48
    // = 332 and 520 - 48 = 472. Change them together.
    column->setContentsMargins(24, 22, 24, 20);
    column->setSpacing(12);
    auto *heading = new design::RoleLabel(Theme::ink, Theme::font(Face::medium, 16), this);
    heading->setText(text.heading);
    heading->setObjectName(QStringLiteral("heading"));
    column->addWidget(heading);
    auto *body = wrappedText(text.body, Theme::inkSecondary, 14, this);
    body->setObjectName(QStringLiteral("body"));
    column->addWidget(body);
    if (!text.notes.isEmpty()) {
        column->addWidget(new design::Hairline(false, this));
        auto *notes = wrappedText(text.notes, Theme::ink, 13, this);
        notes->setObjectName(QStringLiteral("notes"));
        column->addWidget(notes);
    }

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    // An empty QUrl is not valid, so a failed check and a newest version take the other branch, as
    // does a newer version without a usable link.
    if (text.link.isValid()) {
        auto *later = new design::QelButton(tr("稍後"), design::ButtonKind::secondary, design::QelSize::md, this);
        auto *get = new design::QelButton(tr("前往下載"), design::ButtonKind::primary, design::QelSize::md, this);
        get->setObjectName(QStringLiteral("getUpdate"));
        buttons->addWidget(later);
        buttons->addWidget(get);
        get->setFocus();
        connect(later, &QAbstractButton::clicked, this, &QDialog::reject);
        auto *unopened = wrappedText(tr("無法開啟瀏覽器。請到以下網址下載：\n%1").arg(text.link.toString()), Theme::risk,
                                     13, this);
        unopened->setObjectName(QStringLiteral("browserFailed"));
        // Hidden widgets take no room in the layout, so the window grows only when this one is
        // shown.
        unopened->hide();
        column->addWidget(unopened);
        // The click comes after the constructor has returned, so the lambda owns its function and
        // link. An empty function counts as a browser that did not open; the window then stays,
        // and the button can be tried again.
        connect(get, &QAbstractButton::clicked, this, [this, unopened, openUrl = std::move(openUrl), link = text.link] {
            if (openUrl && openUrl(link)) {
                accept();
                return;
            }
            unopened->show();
        });
    } else {
        auto *ok = new design::QelButton(tr("好"), design::ButtonKind::primary, design::QelSize::md, this);
        ok->setObjectName(QStringLiteral("ok"));
        buttons->addWidget(ok);
        connect(ok, &QAbstractButton::clicked, this, &QDialog::accept);
    }
    column->addSpacing(6);
    // Added last, so the buttons stay below the address, which is already in the column.
    column->addLayout(buttons);
}

void UpdateWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::surface.in(this));
}

} // namespace qelo::ui::settings
