/*
 * Checks the model page's decisions: which control and menu a speech or language model row gets,
 * which models are listed, which error is shown, how sizes read, and in what order a model is
 * deleted. Most of these are pure functions called with values and compared with the expected
 * result. Deletion has side effects, so it works through the SpeechModelDeletion interface, and
 * RecordedDeletion stands in for the real engines and files by writing down each call.
 */
#include "ui/settings/ModelRows.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace qelo;
using namespace qelo::ui::settings;
using Kind = speech::LoadState::Kind;

namespace {

// Records the steps of a deletion in order.
class RecordedDeletion : public SpeechModelDeletion
{
public:
    // One entry per mutating call, in call order; the delete steps also carry the source, as in
    // "deleteLocal:m".
    QStringList steps;
    // The model the pretended specialist has loaded. Set it before the deletion runs, since
    // specialistHolds compares against it.
    QString specialistSource;

    void clearSelection() override { steps << u"clear"_s; }
    void unloadWhisper() override { steps << u"unloadWhisper"_s; }
    // A query, not a step: it is const and leaves no entry, so the expected lists do not show when
    // or how often it is asked.
    bool specialistHolds(const QString &source) const override { return source == specialistSource; }
    void unloadSpecialist() override { steps << u"unloadSpecialist"_s; }
    void deleteLocalModel(const QString &source) override { steps << u"deleteLocal:"_s + source; }
    void deleteWhisperModel(const QString &source) override { steps << u"deleteWhisper:"_s + source; }
    void restoreSpeechModel() override { steps << u"restore"_s; }
};

} // namespace

class tst_ModelRows : public QObject
{
    Q_OBJECT

private slots:
    // The table fixes the precedence of the four inputs: progress first, then missing files, then
    // reserved, then selected. The menu is offered in the rows where the model is on disk and no
    // download is running.
    void speechRowStates_data()
    {
        QTest::addColumn<bool>("downloaded");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("reserved");
        QTest::addColumn<std::optional<double>>("progress");
        QTest::addColumn<SpeechRowControl>("control");
        QTest::addColumn<bool>("menu");
        const std::optional<double> none;
        QTest::newRow("downloading wins over everything")
            << true << true << true << std::optional(0.4) << SpeechRowControl::cancel << false;
        // Selected is true here on purpose: a selected model whose files are missing still gets
        // the download button, not a load state.
        QTest::newRow("not downloaded") << false << true << false << none << SpeechRowControl::download << false;
        QTest::newRow("reserved before selected") << true << true << true << none << SpeechRowControl::autoUse << true;
        QTest::newRow("selected shows its load state") << true << true << false << none << SpeechRowControl::loadState
                                                       << true;
        QTest::newRow("downloaded, not selected") << true << false << false << none << SpeechRowControl::use << true;
    }

    void speechRowStates()
    {
        QFETCH(bool, downloaded);
        QFETCH(bool, selected);
        QFETCH(bool, reserved);
        QFETCH(std::optional<double>, progress);
        QFETCH(SpeechRowControl, control);
        QFETCH(bool, menu);
        QCOMPARE(speechRow({downloaded, selected, reserved, progress}), (SpeechRow{control, menu}));
    }

    void loadStates()
    {
        QCOMPARE(loadStateView(speech::LoadState::loading(u"x"_s)), LoadStateView::loading);
        QCOMPARE(loadStateView(speech::LoadState::ready(u"x"_s)), LoadStateView::inUse);
        QCOMPARE(loadStateView(speech::LoadState::failed(u"x"_s)), LoadStateView::failed);
        // A default-constructed LoadState stands for nothing loaded, so callers need no special
        // value for it.
        QCOMPARE(loadStateView({}), LoadStateView::notLoaded);
    }

    void languageModelRowStates_data()
    {
        QTest::addColumn<bool>("downloading");
        QTest::addColumn<bool>("downloaded");
        QTest::addColumn<bool>("inUse");
        QTest::addColumn<LanguageModelControl>("control");
        QTest::addColumn<bool>("menu");
        QTest::newRow("downloading") << true << true << true << LanguageModelControl::progress << false;
        QTest::newRow("in use") << false << true << true << LanguageModelControl::inUse << true;
        QTest::newRow("downloaded, another answers") << false << true << false << LanguageModelControl::use << true;
        QTest::newRow("not on disk") << false << false << false << LanguageModelControl::download << false;
        // The stored choice can outlive the files. With inUse true but downloaded false the row
        // must offer the download again, without a menu.
        QTest::newRow("stored choice not on disk") << false << false << true << LanguageModelControl::download
                                                   << false;
    }

    void languageModelRowStates()
    {
        QFETCH(bool, downloading);
        QFETCH(bool, downloaded);
        QFETCH(bool, inUse);
        QFETCH(LanguageModelControl, control);
        QFETCH(bool, menu);
        QCOMPARE(languageModelRow(downloading, downloaded, inUse), (LanguageModelRow{control, menu}));
    }

    void legacyModelsOnlyWhileOnDisk()
    {
        // Reduces a list to its ids in order, so that the comparisons below cover both membership
        // and sequence.
        const auto ids = [](const QList<llm::CatalogModel> &models) {
            QStringList list;
            for (const auto &model : models)
                list << model.id;
            return list;
        };
        // Not const, because the last comparison appends the legacy id to it; the check against
        // the unchanged catalogue has to come first.
        QStringList current = ids(llm::catalogModels());
        QCOMPARE(ids(languageModelList({})), current);
        const QString legacy = llm::legacyCatalogModels().constLast().id;
        // The argument holds the ids on disk. The legacy id adds one entry at the end, while the
        // current id, already in the catalogue, must not appear twice.
        QCOMPARE(ids(languageModelList({legacy, current.constFirst()})), current << legacy);
    }

    void diarizerStates()
    {
        using State = speech::SpeakerDiarizer::State::Kind;
        QCOMPARE(diarizerControl(State::notDownloaded), DiarizerControl::download);
        QCOMPARE(diarizerControl(State::preparing), DiarizerControl::busy);
        QCOMPARE(diarizerControl(State::ready), DiarizerControl::downloaded);
        QCOMPARE(diarizerControl(State::failed), DiarizerControl::failed);
    }

    void errorPrecedence_data()
    {
        QTest::addColumn<std::optional<QString>>("whisper");
        QTest::addColumn<std::optional<QString>>("local");
        QTest::addColumn<std::optional<QString>>("shown");
        QTest::newRow("both: Whisper's") << std::optional(u"A"_s) << std::optional(u"B"_s) << std::optional(u"A"_s);
        QTest::newRow("local only") << std::optional<QString>() << std::optional(u"B"_s) << std::optional(u"B"_s);
        // An optional that holds an empty string is not nullopt, so testing has_value() alone
        // would show a blank error and hide the local one.
        QTest::newRow("empty Whisper text counts as none")
            << std::optional(QString()) << std::optional(u"B"_s) << std::optional(u"B"_s);
        QTest::newRow("none") << std::optional<QString>() << std::optional<QString>() << std::optional<QString>();
    }

    void errorPrecedence()
    {
        QFETCH(std::optional<QString>, whisper);
        QFETCH(std::optional<QString>, local);
        QFETCH(std::optional<QString>, shown);
        QCOMPARE(speechErrorText(whisper, local), shown);
    }

    void sizeTexts()
    {
        QCOMPARE(speechModelDetail(u"n"_s, 632), u"n \u00B7 632\u00A0MB"_s);
        // From 1000 MB on the size is given in GB, divided by 1000 and rounded to one decimal:
        // 2460 gives 2.46, shown as 2.5. Dividing by 1024 would give 2.4.
        QCOMPARE(speechModelDetail(u"n"_s, 2460), u"n \u00B7 2.5\u00A0GB"_s);
        // 1010 lies between 1000 and 1024, so it tells a decimal threshold from a binary one; the
        // decimal place stays even when it is zero.
        QCOMPARE(speechModelDetail(u"n"_s, 1010), u"n \u00B7 1.0\u00A0GB"_s);
        QCOMPARE(languageModelDetail(u"n"_s, 3.0), u"n \u00B7 3.0\u00A0GB"_s);
    }

    void deleteSequence_data()
    {
        QTest::addColumn<bool>("local");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QString>("specialist");
        QTest::addColumn<QStringList>("steps");
        // Clearing the selection comes before unloading, and unloading before deleting, so that no
        // engine still uses the files when they go. Restoring comes last, once the model is gone.
        QTest::newRow("selected Whisper model: unloaded before its files go")
            << false << true << QString() << QStringList{u"clear"_s, u"unloadWhisper"_s, u"deleteWhisper:m"_s, u"restore"_s};
        QTest::newRow("other Whisper model") << false << false << QString()
                                             << QStringList{u"deleteWhisper:m"_s, u"restore"_s};
        QTest::newRow("selected local model") << true << true << QString()
                                              << QStringList{u"clear"_s, u"deleteLocal:m"_s, u"restore"_s};
        QTest::newRow("specialist holding it is unloaded first")
            << true << false << u"m"_s << QStringList{u"unloadSpecialist"_s, u"deleteLocal:m"_s, u"restore"_s};
        // The specialist is unloaded only when it holds the very model being deleted; with "other"
        // loaded and "m" deleted it is left alone.
        QTest::newRow("specialist holding another model stays")
            << true << false << u"other"_s << QStringList{u"deleteLocal:m"_s, u"restore"_s};
    }

    void deleteSequence()
    {
        QFETCH(bool, local);
        QFETCH(bool, selected);
        QFETCH(QString, specialist);
        QFETCH(QStringList, steps);
        RecordedDeletion deletion;
        deletion.specialistSource = specialist;
        // The source is fixed to "m", which is why the expected steps end in ":m" and why a
        // specialist value of "m" means a match.
        deleteSpeechModel(deletion, local, u"m"_s, selected);
        QCOMPARE(deletion.steps, steps);
    }
};

QTEST_GUILESS_MAIN(tst_ModelRows)
#include "tst_ModelRows.moc"
