/*
 * Builds the file name and folder proposed for an export. The base name comes from the source
 * file, or from the title when there is none, and exportFileName() adds a track suffix and the
 * format's extension. Text from outside is filtered on the way, so it cannot add a folder
 * separator.
 */
#include "ui/subtitles/SubtitleExportName.h"

#include "app/SettingsEnums.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace qelo::ui::subtitles {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("SubtitleEditor", text);
}

// Slashes become a dash; NUL, other control characters and line breaks are dropped.
QString safeFileNamePart(const QString &part)
{
    QString safe;
    safe.reserve(part.size());
    for (QChar c : part) {
        if (c == u'/' || c == u'\\')
            safe.append(u'-');
        else if (c.category() != QChar::Other_Control && c != QChar::LineSeparator && c != QChar::ParagraphSeparator)
            safe.append(c);
    }
    return safe.trimmed();
}

} // namespace

// Only the last extension is cut: "talk.en.mp4" gives "talk.en". A dot in first place stays, so
// ".talk" is not emptied.
QString exportBaseName(const std::optional<QString> &sourceName, const QString &displayTitle)
{
    QString base = displayTitle;
    if (sourceName) {
        base = *sourceName;
        const qsizetype dot = base.lastIndexOf(u'.');
        if (dot > 0)
            base.truncate(dot);
    }
    base = safeFileNamePart(base);
    // Filtering can leave nothing, and "." and ".." name folders, so these get a fixed name.
    if (base.isEmpty() || base == u"." || base == u"..")
        return QStringLiteral("QELO");
    return base;
}

QString exportFileName(const QString &baseName, SubtitleTrack track, const std::optional<QString> &translationLanguage,
                       qelo::subtitles::SubtitleFormat format)
{
    QString suffix;
    switch (track) {
    case SubtitleTrack::original:
        break;
    case SubtitleTrack::translation: {
        // A language outside the known targets is not copied into the name; the suffix becomes
        // ".translation".
        const bool known = translationLanguage && app::fromRawValue<app::TranslationTarget>(*translationLanguage);
        suffix = u'.' + (known ? *translationLanguage : QStringLiteral("translation"));
        break;
    }
    case SubtitleTrack::bilingual:
        suffix = u'.' + safeFileNamePart(tr("雙語"));
        break;
    }
    return safeFileNamePart(baseName) + suffix + u'.' + qelo::subtitles::rawValue(format);
}

std::optional<QString> sourceFolder(const std::optional<QString> &sourcePath)
{
    if (!sourcePath || sourcePath->isEmpty())
        return std::nullopt;
    return QFileInfo(*sourcePath).path();
}

} // namespace qelo::ui::subtitles
