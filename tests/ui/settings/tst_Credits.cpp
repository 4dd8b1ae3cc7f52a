// The About page's credits against the program as built: every shared library the program links is credited with
// its licence, and no credit names a library the program no longer loads.
#include "ui/settings/Credits.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

extern "C" {
#include <libavformat/avformat.h>
}

using namespace qelo::ui::settings;
using namespace Qt::StringLiterals;

namespace {

QString output(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// "libavformat.so.63" -> "libavformat"; "/lib64/ld-linux-x86-64.so.2" -> "ld-linux-x86-64".
QString stem(const QString &library)
{
    const QString name = library.section(u'/', -1);
    return name.left(name.indexOf(u".so"));
}

// The credit whose libraries name this one: a name ending in "*" stands for every library it starts.
const Credit *creditFor(const QList<Credit> &credits, const QString &library)
{
    for (const Credit &credit : credits) {
        for (const QString &name : credit.libraries) {
            if (name.endsWith(u'*') ? library.startsWith(name.chopped(1)) : library == name)
                return &credit;
        }
    }
    return nullptr;
}

} // namespace

class tst_Credits : public QObject
{
    Q_OBJECT

private slots:
    void everyLinkedLibraryIsCredited()
    {
        // The libraries the program itself links; those they bring along in turn are their distributions' part.
        const QString dynamic = output(u"readelf"_s, {u"-d"_s, QStringLiteral(QELO_BINARY)});
        QVERIFY2(!dynamic.isEmpty(), "readelf must be installed");
        static const QRegularExpression needed(uR"(\(NEEDED\)\s+Shared library: \[([^\]]+)\])"_s);
        QStringList linked;
        for (const auto &match : needed.globalMatch(dynamic))
            linked.append(stem(match.captured(1)));
        QVERIFY(linked.contains(u"libavformat"_s));
        // The sanitizers' runtimes come only with the test build.
        linked.removeIf([](const QString &library) { return library == u"libasan" || library == u"libubsan"; });
        const QList<Credit> all = credits();
        QStringList missing;
        for (const QString &library : std::as_const(linked)) {
            if (!creditFor(all, library))
                missing.append(library);
        }
        QVERIFY2(missing.isEmpty(), qPrintable(u"not credited: "_s + missing.join(u", ")));

        // Every library a credit names is one the program loads.
        const QString loaded = output(u"ldd"_s, {QStringLiteral(QELO_BINARY)});
        QStringList loadedLibraries;
        for (const QString &line : loaded.split(u'\n', Qt::SkipEmptyParts))
            loadedLibraries.append(stem(line.trimmed().section(u' ', 0, 0)));
        for (const Credit &credit : all) {
            for (const QString &name : credit.libraries) {
                const bool found = std::ranges::any_of(loadedLibraries, [&](const QString &library) {
                    return name.endsWith(u'*') ? library.startsWith(name.chopped(1)) : library == name;
                });
                QVERIFY2(found, qPrintable(u"credited but not loaded: "_s + name));
            }
        }
    }

    void ffmpegIsCreditedUnderTheLicenceItReports()
    {
        // A distribution builds FFmpeg under the GPL or the LGPL; Debian's says "GPL version 2 or later".
        const QString licence = QString::fromUtf8(avformat_license());
        QVERIFY(!licence.isEmpty());
        QStringList ffmpeg;
        for (const Credit &credit : credits()) {
            if (credit.line.startsWith(u"FFmpeg"))
                ffmpeg.append(credit.line);
        }
        QCOMPARE(ffmpeg, QStringList{u"FFmpeg（%1）"_s.arg(licence)});
    }

    void buildWithoutVersionControlSaysSo()
    {
        QCOMPARE(buildText(QString()), u"未經版本控制建置"_s);
        QCOMPARE(buildText(u"4f2c9e1a7b-dirty"_s), u"4f2c9e1a7b-dirty"_s);
        QVERIFY(programLicence().contains(u"GPL 3.0"_s));
    }
};

QTEST_GUILESS_MAIN(tst_Credits)
#include "tst_Credits.moc"
