#pragma once

#include "design/Icon.h"
#include "design/Motion.h"
#include "design/Theme.h"

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

#include <optional>

class QHBoxLayout;

namespace qelo::design {

class Tag;
class FocusHalo;

// Plain text in one face whose colour follows a theme role through appearance changes (wrap it with
// setWordWrap for paragraphs).
//
//     auto *note = new RoleLabel(Theme::inkTertiary, Theme::font(Face::regular, 13));
class RoleLabel : public QLabel
{
    Q_OBJECT
public:
    RoleLabel(const DynamicColor &role, const QFont &font, QWidget *parent = nullptr);
    void setRole(const DynamicColor &role);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DynamicColor m_role;
};

// The 1-pixel rule between rows and sections (Theme::line; Theme::rule when strong); an upright one stands
// between columns.
class Hairline : public QWidget
{
    Q_OBJECT
public:
    explicit Hairline(bool strong = false, QWidget *parent = nullptr);
    explicit Hairline(Qt::Orientation orientation, bool strong = false, QWidget *parent = nullptr);
    bool isStrong() const { return m_strong; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_strong;
};

// A page or section title (condensed display face, 28 px) with optional trailing controls on the right.
//
//     auto *header = new SectionHeader(tr("歷史"));
//     header->addTrailing(new IconButton(Icon::trash, tr("全部刪除")));
class SectionHeader : public QWidget
{
    Q_OBJECT
public:
    explicit SectionHeader(const QString &title = {}, QWidget *parent = nullptr);
    void setTitle(const QString &title);
    QString title() const;
    void addTrailing(QWidget *widget);

private:
    class ElidedTitle *m_title;
    QHBoxLayout *m_row;
};

// A small upper-case caption above a group of rows.
class GroupLabel : public QWidget
{
    Q_OBJECT
public:
    explicit GroupLabel(const QString &title = {}, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
};

// A settings row: title, optional muted tag, optional wrapped detail line, the control at the right edge
// and a hairline under it. At least 36 + 2 × 10 px high plus the hairline.
//
//     auto *row = new SettingRow(tr("開機時啟動"), new QelSwitch);
//     row->setDetail(tr("登入後在系統匣待命。"));
class SettingRow : public QWidget
{
    Q_OBJECT
public:
    explicit SettingRow(const QString &title, QWidget *control = nullptr, QWidget *parent = nullptr);

    void setTag(const std::optional<QString> &tag);
    void setDetail(const std::optional<QString> &detail);
    void setControl(QWidget *control);
    QWidget *control() const { return m_control; }

private:
    QLabel *m_title;
    Tag *m_tag;
    QLabel *m_detail;
    QHBoxLayout *m_row;
    QWidget *m_control = nullptr;
};

// The centred placeholder of an empty page or list: a tinted badge with a glyph, one message and optional
// action buttons under it.
class EmptyState : public QWidget
{
    Q_OBJECT
public:
    enum class Tone { blue, none, risk };
    struct BadgeColors
    {
        QColor fill;
        QColor glyph;
    };
    static BadgeColors badgeColors(Tone tone, Appearance appearance);

    EmptyState(Icon icon, const QString &line, Tone tone = Tone::none, QWidget *parent = nullptr);
    void addAction(QWidget *button);

private:
    class Badge *m_badge;
    QHBoxLayout *m_actions;
};

// The large target media files are dropped on. The caller accepts the drops (setAcceptDrops on a parent
// or on the zone itself, handling the drag events), sets `targeted` while an acceptable drag hovers, and
// connects clicked() (usually to a file chooser).
//
//     auto *zone = new DropZone(tr("拖放檔案到這裡，或"), tr("選擇檔案"), tr("支援音訊與影片"));
//     connect(zone, &DropZone::clicked, this, &Page::chooseFiles);
class DropZone : public QAbstractButton
{
    Q_OBJECT
public:
    static EmptyState::BadgeColors badgeColors(bool targeted, Appearance appearance);
    // `line` then `link` as one sentence: a space between words of a language that spaces them ("…, or" and
    // "Choose file"), none after Chinese ("…，或" and "選擇檔案") or after a line that ends in a space.
    static QString sentence(const QString &line, const QString &link);

    DropZone(const QString &line, const QString &link, const std::optional<QString> &hint = std::nullopt,
             QWidget *parent = nullptr);

    bool isTargeted() const { return m_targeted; }
    void setTargeted(bool targeted);
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    QString m_line;
    QString m_link;
    std::optional<QString> m_hint;
    bool m_targeted = false;
    AnimatedValue m_target;
    FocusHalo *m_glow;
};

} // namespace qelo::design
