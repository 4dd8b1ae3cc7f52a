/*
 * Shows a subtitle project as a clickable card with thumbnail, title and caption, and works out
 * how many such cards fit a row. The project's change signals lead to refresh, which rereads the
 * project and keeps the full texts, from which elideTexts cuts what the labels show at the current
 * width. Deletion runs from the context menu through a confirmation to deleteSubtitleProject,
 * which removes the record together with its media. The project can go away during the card's
 * life, so the methods test for it before use.
 */
#include "ui/subtitles/ProjectCard.h"

#include "common/TimeText.h"
#include "platform/FileManager.h"
#include "store/Transcript.h"
#include "subtitles/TranscriptSubtitles.h"
#include "subtitles/WaveformPeaks.h"
#include "design/LayoutPieces.h"
#include "design/Theme.h"
#include "ui/main/RowTexts.h"
#include "ui/subtitles/VideoThumbnail.h"

#include <QContextMenuEvent>
#include <QFileInfo>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace qelo::ui::subtitles {

using namespace qelo::design;

QString projectCaption(const store::Transcript &project, const QDateTime &now)
{
    QStringList parts{rowDateLabel(project.createdAt().toLocalTime(), now)};
    const auto target = project.translationLanguage()
                            ? app::fromRawValue<app::TranslationTarget>(*project.translationLanguage())
                            : std::nullopt;
    // Both conditions count: a recorded language alone is not shown while the project has no
    // translated text.
    if (target && qelo::subtitles::hasSubtitleTranslation(project))
        parts << app::displayName(*target);
    return parts.join(QStringLiteral(" · "));
}

std::optional<QString> existingSource(const store::Transcript &project)
{
    const std::optional<QString> source = project.sourcePath();
    // isFile is false for a missing path and for a folder, so both give none, as does an empty
    // path.
    if (!source || source->isEmpty() || !QFileInfo(*source).isFile())
        return std::nullopt;
    return source;
}

std::expected<void, store::StoreError> deleteSubtitleProject(store::StoreContext &context, store::Transcript *project)
{
    // A null project, or one that does not belong to this context, counts as success with nothing
    // deleted.
    if (!project || project->context() != &context)
        return {};
    // The media goes once the deletion is written, now or by a later save. audioURL only ever names a plain file
    // inside the recordings folder, whatever the record holds.
    QStringList files;
    // The paths are collected before the removal because they come from the record. The waveform
    // cache goes with its media file.
    if (const std::optional<QString> media = project->audioURL())
        files << *media << qelo::subtitles::peaksCachePath(*media);
    context.remove(project, files);
    return context.save();
}

SubtitleProjectCard::SubtitleProjectCard(store::Transcript &project, platform::FileManager *fileManager,
                                         Confirm confirmDelete, QWidget *parent)
    : QAbstractButton(parent)
    , m_project(&project)
    , m_fileManager(fileManager)
    , m_confirmDelete(std::move(confirmDelete))
    , m_thumbnail(new VideoThumbnail(this))
    , m_title(new RoleLabel(Theme::ink, Theme::font(Face::medium, 15), this))
    , m_caption(new RoleLabel(Theme::inkTertiary, Theme::font(Face::regular, 13), this))
{
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the card, but a click does not move the keyboard focus to it.
    setFocusPolicy(Qt::TabFocus);
    // The layout asks heightForWidth for the height, as the thumbnail's height depends on the
    // card's width.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(m_thumbnail);
    layout->addSpacing(2);
    layout->addWidget(m_title);
    layout->addWidget(m_caption);
    // Mouse events pass through the children to the button, so a click anywhere on the card opens
    // it.
    for (QWidget *child : {static_cast<QWidget *>(m_thumbnail), static_cast<QWidget *>(m_title),
                           static_cast<QWidget *>(m_caption)})
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    for (RoleLabel *label : {m_title, m_caption}) {
        // Inside a button a label would take the button's text role; these keep their own colour. One line
        // each, as high for Latin as for Chinese text, so that the cards of a row line up.
        label->setForegroundRole(QPalette::WindowText);
        // Rounded up to whole pixels: a 13 pixel font gives 18.2 and so 19. heightForWidth reads
        // this height back through minimumHeight.
        label->setFixedHeight(int(std::ceil(label->font().pixelSize() * 1.4)));
    }
    connect(this, &QAbstractButton::clicked, this, &SubtitleProjectCard::openRequested);
    // The loop works because these signals share one signature. Each leads to a full refresh, so
    // no signal needs its own update.
    for (auto signal : {&store::Transcript::titleChanged, &store::Transcript::textChanged,
                        &store::Transcript::durationChanged, &store::Transcript::audioFileNameChanged,
                        &store::Transcript::segmentsDataChanged, &store::Transcript::translationLanguageChanged})
        connect(&project, signal, this, &SubtitleProjectCard::refresh);
    refresh();
}

QString SubtitleProjectCard::titleText() const
{
    return m_titleText;
}

QString SubtitleProjectCard::captionText() const
{
    return m_captionText;
}

void SubtitleProjectCard::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    elideTexts();
}

// Cuts from the stored full texts, not from the labels, so a card that grows wider shows more of
// its title again. The layout has no margins, so the card's whole width is available.
void SubtitleProjectCard::elideTexts()
{
    m_title->setText(m_title->fontMetrics().elidedText(m_titleText, Qt::ElideRight, width()));
    m_caption->setText(m_caption->fontMetrics().elidedText(m_captionText, Qt::ElideRight, width()));
}

void SubtitleProjectCard::refresh()
{
    if (!m_project)
        return;
    m_thumbnail->setMediaPath(m_project->audioURL());
    m_thumbnail->setBadgeText(common::clockText(m_project->duration()));
    m_titleText = m_project->displayTitle();
    m_captionText = projectCaption(*m_project);
    elideTexts();
    // Screen readers get the full title, not the shortened one.
    setAccessibleName(m_titleText);
}

int SubtitleProjectCard::heightForWidth(int width) const
{
    // Repeats the constructor's layout by hand and must change with it: spacing 4, extra 2, title,
    // spacing 4, caption. With text fonts of 15 and 13 pixels, 4 + 2 + 21 + 4 + 19 = 50 pixels lie
    // below the thumbnail.
    return m_thumbnail->heightForWidth(width) + 4 + 2 + m_title->minimumHeight() + 4 + m_caption->minimumHeight();
}

QSize SubtitleProjectCard::sizeHint() const
{
    return {CardGrid::minimumWidth, heightForWidth(CardGrid::minimumWidth)};
}

// QAbstractButton leaves this pure virtual, so the override is needed even though it draws
// nothing.
void SubtitleProjectCard::paintEvent(QPaintEvent *)
{
    // The children draw the card; keyboard focus shows as the highlighted border.
}

void SubtitleProjectCard::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    setHovering(true);
}

void SubtitleProjectCard::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    setHovering(false);
}

void SubtitleProjectCard::setHovering(bool hovering)
{
    m_hovering = hovering;
    m_thumbnail->setHighlighted(hovering);
}

QMenu *SubtitleProjectCard::buildContextMenu()
{
    auto *menu = new QMenu(this);
    if (const std::optional<QString> source = m_project ? existingSource(*m_project) : std::nullopt) {
        // The path is copied into the action, since `source` ends with this block. Whether the
        // file exists is checked when the menu is built, not when the entry is chosen.
        menu->addAction(tr("在檔案管理員中顯示原檔"), this, [this, path = *source] {
            if (m_fileManager)
                m_fileManager->showItem(path);
        });
        menu->addSeparator();
    }
    menu->addAction(tr("刪除…"), this, &SubtitleProjectCard::requestDelete);
    return menu;
}

void SubtitleProjectCard::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = buildContextMenu();
    // popup returns at once, so the menu must outlive this call; it deletes itself on closing,
    // otherwise each right click would leave one more child on the card.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void SubtitleProjectCard::requestDelete()
{
    if (!m_project || !m_project->context())
        return;
    const QString title = deleteConfirmationTitle(*m_project);
    // Without a confirmation callback the deletion goes ahead unasked.
    if (m_confirmDelete && !m_confirmDelete(this, title))
        return;
    // Tested again because the project may have gone away while the question was open.
    if (!m_project)
        return;
    // A failed save is only logged; the user gets no message from here.
    if (auto deleted = deleteSubtitleProject(*m_project->context(), m_project); !deleted)
        qWarning("Could not save after deleting a subtitle project: %s", qPrintable(deleted.error().description));
}

CardGrid CardGrid::forWidth(int width)
{
    CardGrid grid;
    // n columns need n * minimumWidth + (n - 1) * columnSpacing, which solves to this division.
    // Were the minimum 200 and the spacing 20, a width of 640 would give 660 / 220 = 3 columns.
    // Narrower than one card still gives one column.
    grid.columns = std::max(1, (width + columnSpacing) / (minimumWidth + columnSpacing));
    const int available = width - columnSpacing * (grid.columns - 1);
    // The width left after the gaps is shared out evenly, dropping the remainder. The lower bound
    // keeps a card at least 1 pixel wide when the grid has no width yet; the upper one leaves
    // spare room unused.
    grid.cardWidth = std::clamp(available / grid.columns, 1, maximumWidth);
    return grid;
}

} // namespace qelo::ui::subtitles
