/*
 * Checks the decisions behind the general settings rows as plain function calls: whether recording
 * or dictation makes the page busy, which capsule rows show, and what the polish and Cantonese
 * rows say without a language model. The first two are table-driven: Qt Test runs the _data slot
 * first, then calls the slot of the same name once per row, where QFETCH reads the values by
 * column name. A row must therefore stream its values in the order and with the types of the
 * addColumn calls.
 */
#include "ui/settings/GeneralRows.h"
#include "ui/settings/LanguageRows.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace qelo;
using namespace qelo::ui::settings;

Q_DECLARE_METATYPE(std::optional<QString>)

class tst_GeneralRows : public QObject
{
    Q_OBJECT

private slots:
    void busy_data()
    {
        QTest::addColumn<RecorderPhase>("memo");
        QTest::addColumn<RecorderPhase>("meeting");
        QTest::addColumn<DictationPhase>("dictation");
        QTest::addColumn<bool>("busy");
        const auto idle = RecorderPhase::idle;
        QTest::newRow("all idle") << idle << idle << DictationPhase::idle << false;
        QTest::newRow("memo recording") << RecorderPhase::recording << idle << DictationPhase::idle << true;
        QTest::newRow("meeting recording") << idle << RecorderPhase::recording << DictationPhase::idle << true;
        // Recorders and dictation follow different rules. A recorder that is finishing or has
        // failed gives false, while the dictation rows below expect true even for done and failed.
        QTest::newRow("finishing does not count") << RecorderPhase::finishing << RecorderPhase::finishing
                                                  << DictationPhase::idle << false;
        QTest::newRow("failed recorder does not count") << RecorderPhase::failed << idle << DictationPhase::idle
                                                        << false;
        QTest::newRow("dictation done") << idle << idle << DictationPhase::done << true;
        QTest::newRow("dictation failed") << idle << idle << DictationPhase::failed << true;
        QTest::newRow("dictation transcribing") << idle << idle << DictationPhase::transcribing << true;
    }

    void busy()
    {
        QFETCH(RecorderPhase, memo);
        QFETCH(RecorderPhase, meeting);
        QFETCH(DictationPhase, dictation);
        QFETCH(bool, busy);
        QCOMPARE(generalIsBusy(memo, meeting, dictation), busy);
    }

    void capsuleRowsVisibility_data()
    {
        QTest::addColumn<bool>("always");
        QTest::addColumn<bool>("indicator");
        QTest::addColumn<bool>("position");
        QTest::addColumn<bool>("reset");
        QTest::addColumn<bool>("style");
        // A saved position shows nothing by itself: the reset row needs both always and position,
        // while the style row follows indicator.
        QTest::newRow("never") << false << false << true << false << false;
        QTest::newRow("while recording, position saved") << false << true << true << false << true;
        QTest::newRow("always without position") << true << true << false << false << true;
        QTest::newRow("always with position") << true << true << true << true << true;
    }

    void capsuleRowsVisibility()
    {
        QFETCH(bool, always);
        QFETCH(bool, indicator);
        QFETCH(bool, position);
        QFETCH(bool, reset);
        QFETCH(bool, style);
        QCOMPARE(capsuleRows(always, indicator, position), (CapsuleRows{reset, style}));
    }

    void polishAndCantonese()
    {
        QCOMPARE(polishRow(true), (PolishRow{u"刪去口頭禪，修正錯字。"_s, true}));
        QCOMPARE(polishRow(false), (PolishRow{u"需要先下載語言模型。"_s, false}));
        // The warning needs both conditions, the written style and no language model; changing
        // either one, as the next two lines do, gives nullopt.
        QCOMPARE(cantoneseWarning(false, app::CantoneseStyle::written), std::optional(u"書面語需要先下載語言模型。"_s));
        QCOMPARE(cantoneseWarning(false, app::CantoneseStyle::colloquial), std::nullopt);
        QCOMPARE(cantoneseWarning(true, app::CantoneseStyle::written), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(tst_GeneralRows)
#include "tst_GeneralRows.moc"
