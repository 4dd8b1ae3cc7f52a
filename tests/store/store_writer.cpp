// Another program writing the same store, for tests that race real processes:
//   store_writer STORE SAVES SEED
// opens the store (creating it when missing), then saves SAVES times, each save a new transcript and a change
// of the one before, reading the list between saves as the program's windows do; pauses of up to a
// millisecond, drawn from SEED, shift the rounds against each other. Prints "done" or the first failure.
//   store_writer STORE large CUES
// writes a subtitle project of CUES cues in the background as a finished import is; prints "writing" once the
// write has begun, then "written" or the failure.
#include "store/StoreContext.h"
#include "store/Transcript.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <random>

using namespace qelo::store;

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 4)
        return 2;
    const int saves = arguments.at(2).toInt();
    std::mt19937 random(arguments.at(3).toUInt());
    const auto fail = [](const QString &what, const StoreError &error) {
        std::printf("%s: %s\n", qPrintable(what), qPrintable(error.description));
        return 1;
    };

    auto store = StoreContext::open(arguments.at(1));
    if (!store)
        return fail(QStringLiteral("open"), store.error());
    if (arguments.at(2) == QStringLiteral("large")) {
        auto *project = new Transcript(TranscriptKind::subtitle, QStringLiteral("large"));
        QList<TranscriptSegment> cues;
        QStringList texts;
        for (int i = 0, count = arguments.at(3).toInt(); i < count; ++i) {
            cues << TranscriptSegment::make(i, i + 0.5, QStringLiteral("第 %1 句字幕").arg(i));
            texts << cues.last().text;
        }
        project->setSegments(cues);
        project->setText(texts.join(u'\n'));
        (*store)->insertInBackground(project, [](const std::expected<void, StoreError> &written) {
            std::printf("%s\n", written ? "written" : qPrintable(written.error().description));
            QCoreApplication::exit(written ? 0 : 1);
        });
        std::printf("writing\n");
        std::fflush(stdout);
        return QCoreApplication::exec();
    }
    Transcript *previous = nullptr;
    for (int i = 0; i < saves; ++i) {
        auto *transcript = new Transcript(TranscriptKind::dictation, QStringLiteral("%1 %2").arg(QCoreApplication::applicationPid()).arg(i));
        (*store)->insert(transcript);
        if (previous)
            previous->setText(previous->text() + QStringLiteral(" edited"));
        if (auto saved = (*store)->save(); !saved)
            return fail(QStringLiteral("save %1").arg(i), saved.error());
        if (auto listed = (*store)->transcriptIds({}); !listed)
            return fail(QStringLiteral("list %1").arg(i), listed.error());
        previous = transcript;
        QThread::usleep(random() % 1000);
    }
    std::printf("done\n");
    return 0;
}
