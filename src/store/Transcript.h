#pragma once

#include "store/Record.h"
#include "store/TranscriptSegment.h"

#include <QDateTime>

namespace qelo::store {

// One saved result: a dictation, a memo, a transcribed file, a meeting or a subtitle project.
class Transcript : public Record
{
    Q_OBJECT
    Q_PROPERTY(QUuid id READ id WRITE setId NOTIFY idChanged)
    Q_PROPERTY(QDateTime createdAt READ createdAt WRITE setCreatedAt NOTIFY createdAtChanged)
    Q_PROPERTY(QString kindRaw READ kindRaw WRITE setKindRaw NOTIFY kindRawChanged)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(std::optional<QString> sourceName READ sourceName WRITE setSourceName NOTIFY sourceNameChanged)
    Q_PROPERTY(std::optional<QString> sourcePath READ sourcePath WRITE setSourcePath NOTIFY sourcePathChanged)
    Q_PROPERTY(std::optional<QString> audioFileName READ audioFileName WRITE setAudioFileName NOTIFY audioFileNameChanged)
    Q_PROPERTY(double duration READ duration WRITE setDuration NOTIFY durationChanged)
    Q_PROPERTY(std::optional<QString> detectedLanguage READ detectedLanguage WRITE setDetectedLanguage NOTIFY detectedLanguageChanged)
    Q_PROPERTY(QString rawText READ rawText WRITE setRawText NOTIFY rawTextChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(std::optional<QString> translatedText READ translatedText WRITE setTranslatedText NOTIFY translatedTextChanged)
    Q_PROPERTY(std::optional<QString> summary READ summary WRITE setSummary NOTIFY summaryChanged)
    Q_PROPERTY(std::optional<QString> summaryTemplateName READ summaryTemplateName WRITE setSummaryTemplateName NOTIFY summaryTemplateNameChanged)
    Q_PROPERTY(std::optional<QString> appName READ appName WRITE setAppName NOTIFY appNameChanged)
    Q_PROPERTY(std::optional<QByteArray> segmentsData READ segmentsData WRITE setSegmentsData NOTIFY segmentsDataChanged)
    Q_PROPERTY(std::optional<QByteArray> speakerNamesData READ speakerNamesData WRITE setSpeakerNamesData NOTIFY speakerNamesDataChanged)
    Q_PROPERTY(std::optional<QByteArray> subtitleStyleData READ subtitleStyleData WRITE setSubtitleStyleData NOTIFY subtitleStyleDataChanged)
    Q_PROPERTY(std::optional<QString> translationLanguage READ translationLanguage WRITE setTranslationLanguage NOTIFY translationLanguageChanged)

public:
    static constexpr Entity staticEntity = Entity::transcript;

    Transcript(TranscriptKind kind, const QString &title);

    QUuid id() const { return m_id; }
    QDateTime createdAt() const { return m_createdAt; }
    QString kindRaw() const { return m_kindRaw; }
    QString title() const { return m_title; }
    std::optional<QString> sourceName() const { return m_sourceName; }
    std::optional<QString> sourcePath() const { return m_sourcePath; }
    // A file name inside the recordings folder.
    std::optional<QString> audioFileName() const { return m_audioFileName; }
    double duration() const { return m_duration; }
    std::optional<QString> detectedLanguage() const { return m_detectedLanguage; }
    QString rawText() const { return m_rawText; }
    QString text() const { return m_text; }
    std::optional<QString> translatedText() const { return m_translatedText; }
    std::optional<QString> summary() const { return m_summary; }
    std::optional<QString> summaryTemplateName() const { return m_summaryTemplateName; }
    std::optional<QString> appName() const { return m_appName; }
    std::optional<QByteArray> segmentsData() const;
    std::optional<QByteArray> speakerNamesData() const { return m_speakerNamesData; }
    // Written and read by the subtitle features; kept here unchanged.
    std::optional<QByteArray> subtitleStyleData() const { return m_subtitleStyleData; }
    std::optional<QString> translationLanguage() const { return m_translationLanguage; }

    void setId(const QUuid &value);
    void setCreatedAt(const QDateTime &value);
    void setKindRaw(const QString &value);
    void setTitle(const QString &value);
    void setSourceName(const std::optional<QString> &value);
    void setSourcePath(const std::optional<QString> &value);
    void setAudioFileName(const std::optional<QString> &value);
    // A duration that is not a finite number is refused; the previous value stays.
    void setDuration(double value);
    void setDetectedLanguage(const std::optional<QString> &value);
    void setRawText(const QString &value);
    void setText(const QString &value);
    void setTranslatedText(const std::optional<QString> &value);
    void setSummary(const std::optional<QString> &value);
    void setSummaryTemplateName(const std::optional<QString> &value);
    void setAppName(const std::optional<QString> &value);
    void setSegmentsData(const std::optional<QByteArray> &value);
    void setSpeakerNamesData(const std::optional<QByteArray> &value);
    void setSubtitleStyleData(const std::optional<QByteArray> &value);
    void setTranslationLanguage(const std::optional<QString> &value);

    // The kind named by kindRaw; an unknown name reads as dictation.
    TranscriptKind kind() const;
    // The title, else the first line of text (trimmed, at most 40 characters), else the kind's name.
    QString displayTitle() const;
    // The audio file's path in the recordings folder. None without a file name, and none for a stored name
    // that is not a plain file name (one holding "/" or naming "." or ".."), so that nothing outside the
    // recordings folder is ever opened or deleted through it.
    std::optional<QString> audioURL() const;
    // Deletes the audio file named by audioURL, if any; answers whether no file is left behind.
    bool removeAudioFile() const;

    // The stored segment list; absent or unreadable data reads as no segments.
    QList<TranscriptSegment> segments() const;
    // Stores the list. A list holding a time that is not a finite number cannot be stored: it is refused
    // (false) and the stored segments stay as they were. The list is kept as given and encoded only when
    // segmentsData is read or the store writes the record, so that an edit of a long list stays cheap.
    bool setSegments(const QList<TranscriptSegment> &segments);

    QMap<QString, QString> speakerNames() const;
    void setSpeakerNames(const QMap<QString, QString> &names);
    // The stored name of a speaker, else "說話者 " with the id from its first digit on.
    QString speakerName(const QString &speakerId) const;
    // Distinct speaker ids of the segments, in order of first appearance.
    QStringList speakerIDs() const;

signals:
    void idChanged();
    void createdAtChanged();
    void kindRawChanged();
    void titleChanged();
    void sourceNameChanged();
    void sourcePathChanged();
    void audioFileNameChanged();
    void durationChanged();
    void detectedLanguageChanged();
    void rawTextChanged();
    void textChanged();
    void translatedTextChanged();
    void summaryChanged();
    void summaryTemplateNameChanged();
    void appNameChanged();
    void segmentsDataChanged();
    void speakerNamesDataChanged();
    void subtitleStyleDataChanged();
    void translationLanguageChanged();

private:
    friend class StoreContext;
    Transcript();

    QVariantList columnValues() const override;
    void loadColumns(const QSqlQuery &query, int firstColumn) override;

    bool holdsSegments(const QList<TranscriptSegment> &segments) const;
    void encodeSetSegments() const;

    QUuid m_id = QUuid::createUuid();
    QDateTime m_createdAt = QDateTime::currentDateTimeUtc();
    QString m_kindRaw = QStringLiteral("dictation");
    QString m_title;
    std::optional<QString> m_sourceName;
    std::optional<QString> m_sourcePath;
    std::optional<QString> m_audioFileName;
    double m_duration = 0;
    std::optional<QString> m_detectedLanguage;
    QString m_rawText;
    QString m_text;
    std::optional<QString> m_translatedText;
    std::optional<QString> m_summary;
    std::optional<QString> m_summaryTemplateName;
    std::optional<QString> m_appName;
    // The segments are held as data, as a list, or both: m_segmentList is what segmentsData decodes to (read
    // on first use after a load), and while m_segmentsDataStale the list was set and m_segmentsData not yet
    // written from it.
    mutable std::optional<QByteArray> m_segmentsData;
    mutable std::optional<QList<TranscriptSegment>> m_segmentList;
    mutable bool m_segmentsDataStale = false;
    std::optional<QByteArray> m_speakerNamesData;
    std::optional<QByteArray> m_subtitleStyleData;
    std::optional<QString> m_translationLanguage;
};

} // namespace qelo::store
