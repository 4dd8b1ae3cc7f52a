#pragma once

#include "store/StoreContext.h"
#include "store/Transcript.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QPointer>

#include <expected>
#include <functional>
#include <optional>

class QMenu;

namespace qelo::design {
class RoleLabel;
}
namespace qelo::platform {
class FileManager;
}

namespace qelo::ui::subtitles {

class VideoThumbnail;

// The caption under a card's title: the date, and the translation language when the project holds
// translations ("3月4日 下午2:15 · 繁體中文").
QString projectCaption(const store::Transcript &project, const QDateTime &now = QDateTime::currentDateTime());

// The source file a project was made from, while it is still there.
std::optional<QString> existingSource(const store::Transcript &project);

// Deletes a project: the record is removed and the store saved first; only then are the project's media copy
// and its waveform cache removed from the recordings folder. A failed save leaves both files where they are.
// The source file is never touched.
std::expected<void, store::StoreError> deleteSubtitleProject(store::StoreContext &context, store::Transcript *project);

// A project in the Subtitles page's grid: the still frame with the project's length, the title and the
// caption. A click opens it; the context menu shows its source in the file manager or deletes it after asking.
class SubtitleProjectCard : public QAbstractButton
{
    Q_OBJECT

public:
    // Asks the user whether to go ahead with `title`; the page's default asks with a message box.
    using Confirm = std::function<bool(QWidget *parent, const QString &title)>;

    SubtitleProjectCard(store::Transcript &project, platform::FileManager *fileManager, Confirm confirmDelete,
                        QWidget *parent = nullptr);

    store::Transcript *project() const { return m_project; }
    VideoThumbnail *thumbnail() const { return m_thumbnail; }
    QString titleText() const;
    QString captionText() const;
    bool isHovering() const { return m_hovering; }

    // The context menu as it is built at this moment (the caller owns it).
    QMenu *buildContextMenu();
    // "刪除…": asks, then deletes.
    void requestDelete();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

signals:
    void openRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    // Shows the title and caption on one line each, cut with an ellipsis when they are wider than the card.
    void elideTexts();
    void setHovering(bool hovering);

    QPointer<store::Transcript> m_project;
    platform::FileManager *m_fileManager;
    Confirm m_confirmDelete;
    VideoThumbnail *m_thumbnail;
    design::RoleLabel *m_title;
    design::RoleLabel *m_caption;
    QString m_titleText;
    QString m_captionText;
    bool m_hovering = false;
};

// Places the cards in columns at least 200 and at most 300 wide, 20 apart, rows 24 apart, from the left.
struct CardGrid
{
    static constexpr int minimumWidth = 200;
    static constexpr int maximumWidth = 300;
    static constexpr int columnSpacing = 20;
    static constexpr int rowSpacing = 24;

    int columns = 1;
    int cardWidth = minimumWidth;

    static CardGrid forWidth(int width);
};

} // namespace qelo::ui::subtitles
