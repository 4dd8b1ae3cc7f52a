/*
 * Pins the list of speech models and the functions that look entries up, filter them and print
 * their size. Positions in the list matter: the lookup, specialist and general-model tests name
 * the entries they expect by index, so moving or inserting an entry means updating the indexes
 * here. A slot ending in _data fills a table, and Qt Test then runs the slot with the same base
 * name once for each row.
 */
#include "speech/SpeechModelCatalog.h"

#include <QTest>

using namespace qelo::speech;
using namespace Qt::StringLiterals;

class tst_SpeechModelCatalog : public QObject
{
    Q_OBJECT

private slots:
    void entriesInOrder()
    {
        const auto &catalog = speechModelCatalog();
        // A failed QCOMPARE returns from the slot, so the lines below never index past a shorter
        // list.
        QCOMPARE(catalog.size(), 4);
        QStringList ids;
        for (const auto &entry : catalog)
            ids.append(entry.id);
        QCOMPARE(ids, (QStringList{u"mlx:ggml-org/Qwen3-ASR-1.7B-GGUF"_s, u"mlx:ggml-org/Qwen3-ASR-0.6B-GGUF"_s,
                                   u"mlx:csukuangfj/sherpa-onnx-nemo-parakeet-tdt_ctc-0.6b-ja-35000-int8"_s,
                                   u"large-v3-turbo-q5_0"_s}));
        for (const auto &entry : catalog) {
            const QString expectedId = entry.engine == SpeechEngineKind::local ? u"mlx:"_s + entry.source : entry.source;
            QCOMPARE(entry.id, expectedId);
            QVERIFY(!entry.repository.isEmpty() && !entry.files.isEmpty());
        }
        QCOMPARE(catalog[1].note, u"較輕巧，適合 8\u2013" "16 GB 記憶體"_s);
        QCOMPARE(catalog[0].recommended, true);
        QCOMPARE(catalog[3].title, u"Whisper Large v3 Turbo"_s);
        QCOMPARE(catalog[3].files, QStringList{u"ggml-large-v3-turbo-q5_0.bin"_s});
        // The qualified name is needed because the slot formatModelSize() hides the free function
        // inside this class.
        QCOMPARE(qelo::speech::formatModelSize(catalog[3].sizeMB), u"574\u00A0MB"_s);
    }

    void find_data()
    {
        QTest::addColumn<std::optional<QString>>("id");
        QTest::addColumn<int>("index"); // -1: absent
        QTest::newRow("absent id") << std::optional<QString>() << -1;
        QTest::newRow("empty") << std::optional<QString>(u""_s) << -1;
        // An id has to match in full: the source of a prefixed entry finds nothing without "mlx:".
        QTest::newRow("source without the prefix") << std::optional<QString>(u"ggml-org/Qwen3-ASR-1.7B-GGUF"_s) << -1;
        QTest::newRow("case matters") << std::optional<QString>(u"LARGE-V3-TURBO-Q5_0"_s) << -1;
        QTest::newRow("whisper entry") << std::optional<QString>(u"large-v3-turbo-q5_0"_s) << 3;
        QTest::newRow("mlx entry") << std::optional<QString>(u"mlx:ggml-org/Qwen3-ASR-0.6B-GGUF"_s) << 1;
    }

    void find()
    {
        QFETCH(std::optional<QString>, id);
        QFETCH(int, index);
        const auto found = SpeechModelInfo::find(id);
        // Compared before the index is used, so a row with -1 never reaches the catalog lookup
        // below.
        QCOMPARE(found.has_value(), index >= 0);
        if (found)
            QCOMPARE(*found, speechModelCatalog()[index]);
    }

    void specialist()
    {
        QCOMPARE(SpeechModelInfo::specialist(SpokenLanguage::japanese), speechModelCatalog()[2]);
        for (auto language : {SpokenLanguage::autoDetect, SpokenLanguage::cantonese, SpokenLanguage::mandarin,
                              SpokenLanguage::english, SpokenLanguage::korean})
            QVERIFY(!SpeechModelInfo::specialist(language));
    }

    void generalModels()
    {
        const auto &c = speechModelCatalog();
        // Entry 2, the Japanese specialist, is left out and the rest keep their catalog order.
        QCOMPARE(SpeechModelInfo::generalModels(), (QList<SpeechModelInfo>{c[0], c[1], c[3]}));
    }

    void equalityCoversOnlyFor()
    {
        SpeechModelInfo a = speechModelCatalog()[0];
        SpeechModelInfo b = a;
        QCOMPARE(a, b);
        QCOMPARE(qHash(a), qHash(b));
        // Changes one field only, so the inequality can come from nothing else. This needs entry 0
        // not to be Japanese-only already.
        b.onlyFor = SpokenLanguage::japanese;
        QVERIFY(a != b);
    }

    void formatModelSize_data()
    {
        QTest::addColumn<qint64>("sizeMB");
        QTest::addColumn<QString>("text");
        // A no-break space: "2.5" never ends a line with "GB" on the next.
        QTest::newRow("999") << qint64(999) << u"999\u00A0MB"_s;
        QTest::newRow("1000") << qint64(1000) << u"1.0\u00A0GB"_s;
        QTest::newRow("1010") << qint64(1010) << u"1.0\u00A0GB"_s;
        // Shows that a GB is 1000 MB here: 2460 / 1000 = 2.46 rounds to 2.5, while dividing by
        // 1024 would give 2.4.
        QTest::newRow("2460") << qint64(2460) << u"2.5\u00A0GB"_s;
        QTest::newRow("2490") << qint64(2490) << u"2.5\u00A0GB"_s;
        QTest::newRow("632") << qint64(632) << u"632\u00A0MB"_s;
    }

    void formatModelSize()
    {
        QFETCH(qint64, sizeMB);
        QFETCH(QString, text);
        QLocale::setDefault(QLocale(QLocale::German)); // decimal comma locale must not leak in
        QCOMPARE(qelo::speech::formatModelSize(sizeMB), text);
        // The default locale is shared by the whole process, so German must not stay set for later
        // code.
        QLocale::setDefault(QLocale::c());
    }
};

QTEST_APPLESS_MAIN(tst_SpeechModelCatalog)
#include "tst_SpeechModelCatalog.moc"
