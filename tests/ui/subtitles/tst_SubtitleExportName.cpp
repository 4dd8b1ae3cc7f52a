/*
 * Checks how an exported subtitle file gets its name and which folder its source lies in. Each row
 * goes through two steps: exportBaseName picks the stem from the source file or the display title,
 * and exportFileName adds a track or language part and the extension. The tests pass strings only
 * and need no file on disk.
 */
#include "ui/subtitles/SubtitleExportName.h"

#include <QTest>

using namespace qelo::ui::subtitles;
using qelo::subtitles::SubtitleFormat;

class tst_SubtitleExportName : public QObject
{
    Q_OBJECT

private slots:
    void exportNames_data()
    {
        // Empty source and language cells stand for absent values. Track and format are plain
        // integers that exportNames casts to their enums, so the rows depend on the enumerators'
        // numeric values: format 0 ends in srt, 1 in vtt and 2 in txt.
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("track");
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("name");
        QTest::newRow("original") << "Trip to Kyoto.mov" << "" << 0 << "" << 0 << "Trip to Kyoto.srt";
        QTest::newRow("translation into Japanese") << "Trip to Kyoto.mov" << "" << 1 << "ja" << 0 << "Trip to Kyoto.ja.srt";
        QTest::newRow("translation without language") << "Trip to Kyoto.mov" << "" << 1 << "" << 1
                                                      << "Trip to Kyoto.translation.vtt";
        // A language string that names no language must not reach the file name, so this row ends
        // like the one without a language.
        QTest::newRow("unknown language") << "Trip to Kyoto.mov" << "" << 1 << "../x" << 1
                                          << "Trip to Kyoto.translation.vtt";
        QTest::newRow("bilingual") << "Trip to Kyoto.mov" << "" << 2 << "" << 2 << QStringLiteral("Trip to Kyoto.雙語.txt");
        QTest::newRow("only the last extension goes") << "clip.final.mp4" << "" << 0 << "" << 0 << "clip.final.srt";
        QTest::newRow("display title without source") << "" << "會議" << 1 << "zh-Hant" << 0 << QStringLiteral("會議.zh-Hant.srt");
        QTest::newRow("empty title") << "" << "" << 0 << "" << 0 << "QELO.srt";
        QTest::newRow("slashes never reach the name") << "" << "a/b\\c" << 0 << "" << 0 << "a-b-c.srt";
        // QStringLiteral keeps the embedded U+0000; a plain char literal would end there and the
        // row would test only "a".
        QTest::newRow("control characters dropped") << "" << QStringLiteral("a\u0000b\u0007\nc\u2028") << 0 << "" << 0
                                                    << "abc.srt";
        QTest::newRow("dot names fall back") << "" << ".." << 0 << "" << 0 << "QELO.srt";
    }

    void exportNames()
    {
        QFETCH(QString, source);
        QFETCH(QString, title);
        QFETCH(int, track);
        QFETCH(QString, language);
        QFETCH(int, format);
        QFETCH(QString, name);
        const QString base = exportBaseName(source.isEmpty() ? std::nullopt : std::optional(source), title);
        const QString file = exportFileName(base, SubtitleTrack(track),
                                            language.isEmpty() ? std::nullopt : std::optional(language), SubtitleFormat(format));
        QCOMPARE(file, name);
        // U+2028 is a line separator, not a control character, so only the comparison above covers
        // it.
        for (QChar c : file)
            QVERIFY(c != u'/' && c.category() != QChar::Other_Control);
    }

    void folders()
    {
        QCOMPARE(sourceFolder(QStringLiteral("/home/me/Videos/a.mp4")), std::optional(QStringLiteral("/home/me/Videos")));
        QCOMPARE(sourceFolder(std::nullopt), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(tst_SubtitleExportName)
#include "tst_SubtitleExportName.moc"
