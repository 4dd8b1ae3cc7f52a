#pragma once

#include <QTextEdit>

#include <functional>
#include <optional>
#include <utility>

class QPropertyAnimation;
class QTimer;

namespace qelo::ui {

// The text view under the transcript and notes documents: a column at most `maxTextWidth` wide at the left,
// `sideInset` from each side, clickable runs that report their action instead of moving the caret, and a
// bar beside the marked character range.
class DocumentTextView : public QTextEdit
{
    Q_OBJECT

public:
    explicit DocumentTextView(bool editable, QWidget *parent = nullptr);

    qreal maxTextWidth() const { return m_maxTextWidth; }
    void setMaxTextWidth(qreal width);
    qreal sideInset() const { return m_sideInset; }
    // The margins around the text column inside the view.
    void setTextInsets(qreal horizontal, qreal vertical);
    qreal columnWidth() const { return m_columnWidth; }
    // Fits the text column to the view's width: its width less both side insets, at most maxTextWidth, at
    // least 120.
    void updateContainerWidth();

    // Called with the action of a clicked run.
    std::function<void(const QString &action)> onAction;
    // The action of the character under a point of the viewport, if the point lies on that character.
    std::optional<QString> actionAt(const QPoint &viewportPoint) const;

    // The character range [first, end) marked by the bar.
    std::optional<std::pair<int, int>> marker() const { return m_marker; }
    void setMarker(const std::optional<std::pair<int, int>> &marker);
    // The document rectangle covered by the lines of a character range, laying the text out that far first.
    QRectF rangeRect(int first, int end) const;
    // Scrolls so that the middle of the range sits in the middle of the view, as far as the text allows.
    void scrollToRange(int first, int end);

protected:
    // Scrolls to `value`, as far as the text allows, while the text may still be laid out in steps.
    void restoreScroll(int value);
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    // Called when the colour scheme changes: the text is to be drawn again in the new colours.
    virtual void restyle() {}

private:
    void applyTextColor();
    // A long text is laid out in steps from the event loop, and until it is done the scroll bar reaches only
    // as far as the part laid out when it last heard. This lays the text out down to `bottom` and lets the
    // scroll bar reach it.
    void layOutDownTo(qreal bottom);
    // The lines of [first, end) that are laid out already, without laying out more.
    QRectF laidOutRangeRect(int first, int end) const;
    // Lays out the next few thousand characters of a text that is not laid out to its end yet.
    void layOutStep();

    qreal m_maxTextWidth = 760;
    qreal m_sideInset = 24;
    qreal m_columnWidth = 0;
    std::optional<std::pair<int, int>> m_marker;
    QPropertyAnimation *m_scroll = nullptr;
    // Drives the layout of the rest of a long text from the event loop, a short step at a time.
    QTimer *m_layoutSteps = nullptr;
};

} // namespace qelo::ui
