// The design's scroll bars on a real scroll area: thin, without arrows, over the content, shown while scrolling
// and gone again after a rest.
#include "design/ScrollBars.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTest>

using namespace qelo::design;

class tst_ScrollBars : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qputenv("QELO_REDUCE_MOTION", "1");
        installDesignStyle();
        QVERIFY(qobject_cast<DesignStyle *>(QApplication::style()));
    }

    void aLongPageScrollsUnderAThinBarThatRests()
    {
        QScrollArea area;
        auto *content = new QWidget;
        content->setFixedSize(300, 3000);
        area.setWidget(content);
        area.resize(320, 400);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        QScrollBar *bar = area.verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);

        // Over the content, not beside it, and thin.
        QCOMPARE(area.viewport()->width(), area.width() - 2 * area.frameWidth());
        QVERIFY(bar->isVisible());
        QVERIFY(bar->width() <= 12);

        // No arrow buttons: the thumb runs the whole length.
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = Qt::Vertical;
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.pageStep = bar->pageStep();
        option.sliderPosition = bar->maximum();
        option.rect = bar->rect();
        for (const auto arrow : {QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine})
            QVERIFY(bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, arrow, bar).isEmpty());
        QCOMPARE(bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar).bottom(),
                 bar->rect().bottom());

        // At rest nothing shows; scrolling brings the thumb, a rest takes it away.
        QTRY_COMPARE_WITH_TIMEOUT(DesignStyle::thumbOpacity(bar), 0.0, DesignStyle::restMs * 3);
        bar->setValue(500);
        QCOMPARE(DesignStyle::thumbOpacity(bar), 1.0);
        QTRY_COMPARE_WITH_TIMEOUT(DesignStyle::thumbOpacity(bar), 0.0, DesignStyle::restMs * 3);
    }
};

QTEST_MAIN(tst_ScrollBars)
#include "tst_ScrollBars.moc"
