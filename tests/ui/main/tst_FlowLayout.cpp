/*
 * Checks with chips of a fixed size that FlowLayout wraps by width, reports the height to match
 * and closes the gap a deleted chip leaves.
 */
#include "ui/main/FlowLayout.h"

#include <QTest>
#include <QWidget>

using namespace qelo::ui;

namespace {

// A chip of a fixed ideal size.
class Chip : public QWidget
{
public:
    explicit Chip(QSize size) : m_size(size) {}
    QSize sizeHint() const override { return m_size; }

private:
    QSize m_size;
};

} // namespace

class tst_FlowLayout : public QObject
{
    Q_OBJECT

private slots:
    void wrapsChipsInTheWidthItHas()
    {
        QWidget page;
        auto *flow = new FlowLayout(6, &page);
        QList<Chip *> chips;
        for (int i = 0; i < 3; ++i) {
            chips << new Chip(QSize(40, 28));
            flow->addWidget(chips.last());
        }
        QVERIFY(flow->hasHeightForWidth());
        // Two chips and a gap take 40 + 6 + 40 = 86, and a third would need at least 132, so there
        // are two rows: 28 + 6 + 28 = 62.
        QCOMPARE(flow->heightForWidth(100), 62);
        QCOMPARE(flow->heightForWidth(200), 28);
        // The hint is one row with a gap counted after each chip, the last too: 3 * 46 = 138.
        QCOMPARE(flow->sizeHint(), QSize(138, 28));

        page.resize(100, 62);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QCOMPARE(chips.at(0)->geometry(), QRect(0, 0, 40, 28));
        QCOMPARE(chips.at(1)->geometry(), QRect(46, 0, 40, 28));
        QCOMPARE(chips.at(2)->geometry(), QRect(0, 34, 40, 28));

        // Deleting a chip closes the gap.
        delete chips.takeAt(0);
        // Lays out at once instead of on a later event. After takeAt, index 1 is the chip that was
        // third, and it moves up into the first row.
        flow->activate();
        QCOMPARE(chips.at(1)->geometry(), QRect(46, 0, 40, 28));
    }
};

QTEST_MAIN(tst_FlowLayout)
#include "tst_FlowLayout.moc"
