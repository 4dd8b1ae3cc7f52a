/*
 * Checks the helpers around translating cues: the language offered first, the progress text, and
 * the matching of results to cue ids. The cases centre on input that does not fit, such as an
 * unknown language code, a fraction out of range or a result list of the wrong length.
 */
#include "ui/subtitles/CueTranslation.h"

#include <QTest>

#include <limits>

using namespace qelo::ui::subtitles;

class tst_CueTranslation : public QObject
{
    Q_OBJECT

private slots:
    void targets()
    {
        // A known stored code wins over the second argument. A missing or unknown code falls back
        // to it.
        QCOMPARE(initialTranslateTarget(QStringLiteral("ko"), qelo::app::TranslationTarget::english),
                 qelo::app::TranslationTarget::korean);
        QCOMPARE(initialTranslateTarget(std::nullopt, qelo::app::TranslationTarget::french),
                 qelo::app::TranslationTarget::french);
        QCOMPARE(initialTranslateTarget(QStringLiteral("xx"), qelo::app::TranslationTarget::german),
                 qelo::app::TranslationTarget::german);
    }

    void translationProgress_data()
    {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<QString>("text");
        // 42.6 percent shows as 42, where rounding would give 43.
        QTest::newRow("truncated") << 0.426 << QStringLiteral("翻譯中 42%");
        QTest::newRow("done") << 1.0 << QStringLiteral("翻譯中 100%");
        QTest::newRow("above one") << 7.5 << QStringLiteral("翻譯中 100%");
        QTest::newRow("negative") << -0.5 << QStringLiteral("翻譯中 0%");
        // Not a number fails every comparison, so it needs an expected value of its own: it counts
        // as 0, while infinity counts as full.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << QStringLiteral("翻譯中 0%");
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << QStringLiteral("翻譯中 100%");
    }

    void translationProgress()
    {
        QFETCH(double, fraction);
        QFETCH(QString, text);
        QCOMPARE(translationProgressText(fraction), text);
    }

    void translations()
    {
        const QList<QUuid> ids{QUuid::createUuid(), QUuid::createUuid(), QUuid::createUuid()};
        // Results match ids by position. The empty and missing ones are left out, and the fourth
        // has no id, so one entry remains.
        const QHash<QUuid, QString> map
            = translationMap(ids, {QStringLiteral("one"), QString(), std::nullopt, QStringLiteral("extra")});
        QCOMPARE(map.size(), 1);
        QCOMPARE(map.value(ids.at(0)), QStringLiteral("one"));
    }
};

QTEST_GUILESS_MAIN(tst_CueTranslation)
#include "tst_CueTranslation.moc"
