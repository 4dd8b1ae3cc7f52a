#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace qelo::ui::subtitles {

// A cue time as "m:ss.cc", from one hour on "h:mm:ss.cc" (hundredths rounded, halves away from zero;
// negative and non-numeric times show as zero).
QString formatTimecode(double seconds);

// Seconds from a typed time: a plain decimal number ("90", "1e2") or a timestamp ("1:30.5", "1:02:03,45").
// Only C-locale decimal numbers are read: no inf, nan, hex, blanks inside or trailing garbage. Negative
// results become 0; what cannot be read gives none.
std::optional<double> parseTimecode(QStringView text);

// The draft of one time field: mirrors its value while the field is not being edited, keeps the user's text
// while it is, and commits at most once per Return or focus loss.
class TimeFieldDraft
{
public:
    explicit TimeFieldDraft(double value = 0);

    QString draft() const { return m_draft; }
    double value() const { return m_value; }
    bool editing() const { return m_editing; }

    void setValue(double value);
    void beginEditing();
    void edit(const QString &text);
    // Ends editing: the time to hand to the owner when the draft holds a valid, changed time. The draft then
    // shows the current value again. Without editing first it does nothing.
    std::optional<double> commit();

private:
    double m_value;
    QString m_draft;
    bool m_editing = false;
};

} // namespace qelo::ui::subtitles
