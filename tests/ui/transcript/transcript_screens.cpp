// Writes pictures of the transcript and notes documents, light and dark, into the folder given, for a
// developer to look at.
#include "SegmentFixtures.h"

#include "ui/transcript/MarkdownDocument.h"
#include "ui/transcript/TranscriptDocument.h"

#include <QApplication>
#include <QDir>
#include <QStyle>
#include <QVBoxLayout>

using namespace qelo::ui;

namespace {

QList<qelo::store::TranscriptSegment> meeting()
{
    return {
        segment(0, 4.2, "大家好，今日我哋主要講下季嘅發佈計劃。", "SPEAKER_00", QStringLiteral("Hello everyone, today we mainly discuss next quarter's release plan.")),
        segment(4.2, 9.8, "首先係預算，市場部話要再加兩成。", "SPEAKER_00", QStringLiteral("First the budget: marketing wants twenty percent more.")),
        segment(9.8, 15.1, "I think we can cover that if we move the launch event online.", "SPEAKER_01", QStringLiteral("我覺得如果發佈會改做網上，就可以應付到。")),
        segment(15.1, 21.0, "好，咁場地嘅訂金點處理？", "SPEAKER_02", QStringLiteral("OK, what about the venue deposit?")),
        segment(21.0, 27.5, "訂金可以退一半，我下星期一之前同佢哋確認。", "SPEAKER_00"),
        segment(27.5, 33.0, "That works. Let's also prepare a short demo video so the online event has something concrete to show.", "SPEAKER_01", QStringLiteral("好。我哋亦都準備一段短片示範，等網上發佈會有實際嘢睇。")),
    };
}

const QString notes = QStringLiteral(
    "# 會議摘要\n"
    "團隊討論下季發佈計劃，決定將發佈會改為**網上**舉行。\n"
    "### 決定\n"
    "- 發佈會改為網上\n"
    "- 預算增加 **兩成**，由節省的場地費支付\n"
    "  - 場地訂金可退一半\n"
    "### 待辦事項\n"
    "- [ ] Ada：星期一前確認場地訂金\n"
    "- [x] Grace：準備示範短片\n"
    "1. 其他事項留待下次討論");

QWidget *onSurface(QWidget *content, bool dark)
{
    auto *surface = new QWidget;
    surface->setAutoFillBackground(true);
    QPalette palette = surface->palette();
    palette.setColor(QPalette::Window, dark ? QColor(18, 20, 24) : QColor(255, 255, 255));
    surface->setPalette(palette);
    auto *layout = new QVBoxLayout(surface);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    surface->resize(820, 560);
    return surface;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
    folder.mkpath(QStringLiteral("."));
    for (const bool dark : {false, true}) {
        QPalette palette = QApplication::style()->standardPalette();
        if (dark) {
            palette.setColor(QPalette::Window, QColor(18, 20, 24));
            palette.setColor(QPalette::Base, QColor(18, 20, 24));
        }
        QApplication::setPalette(palette);
        const QString scheme = dark ? QStringLiteral("dark") : QStringLiteral("light");

        auto *document = new TranscriptDocument;
        const auto segments = meeting();
        QWidget *page = onSurface(document, dark);
        page->show();
        document->update(segments, {{"SPEAKER_00", "Ada"}, {"SPEAKER_02", "Grace"}}, segments[2].id, false);
        QApplication::processEvents();
        page->grab().save(folder.filePath(QStringLiteral("transcript-meeting-%1.png").arg(scheme)));
        delete page;

        auto *summary = new MarkdownDocument;
        summary->setMaxTextWidth(680);
        page = onSurface(summary, dark);
        page->show();
        summary->setMarkdown(notes);
        QApplication::processEvents();
        page->grab().save(folder.filePath(QStringLiteral("summary-notes-%1.png").arg(scheme)));
        delete page;
    }
    return 0;
}
