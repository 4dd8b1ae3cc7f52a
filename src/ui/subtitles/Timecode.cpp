#include "ui/subtitles/Timecode.h"

#include "common/CjkText.h"

#include <QStringList>

#include <charconv>
#include <cmath>

namespace qelo::ui::subtitles {

namespace {

// Sign, digits with an optional fraction, optional exponent; nothing else.
bool isDecimalNumber(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto digits = [&] {
        const qsizetype from = i;
        while (i < n && text[i] >= u'0' && text[i] <= u'9')
            ++i;
        return i - from;
    };
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    qsizetype mantissa = digits();
    if (i < n && text[i] == u'.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0)
        return false;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-'))
            ++i;
        if (digits() == 0)
            return false;
    }
    return i == n;
}

std::optional<double> decimalNumber(QStringView text)
{
    if (!isDecimalNumber(text))
        return std::nullopt;
    QByteArray bytes = text.toLatin1();
    if (bytes.startsWith('+'))
        bytes.remove(0, 1);
    double value = 0;
    const auto [end, error] = std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), value);
    if (error != std::errc() || end != bytes.constData() + bytes.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// A typed timestamp: the part before the first space, commas read as points, split at colons with empty
// pieces dropped; two pieces are minutes and seconds, three hours, minutes and seconds. Each piece is a decimal
// number of its own, so it may carry a sign, a fraction or an exponent.
std::optional<double> timestampSeconds(QStringView text)
{
    const qsizetype space = text.indexOf(u' ');
    const QString part = text.left(space < 0 ? text.size() : space).toString().replace(u',', u'.');
    const QStringList pieces = part.split(u':', Qt::SkipEmptyParts);
    if (pieces.size() != 2 && pieces.size() != 3)
        return std::nullopt;
    double seconds = 0;
    for (const QString &piece : pieces) {
        const std::optional<double> value = decimalNumber(piece);
        if (!value)
            return std::nullopt;
        seconds = seconds * 60 + *value;
    }
    return seconds;
}

} // namespace

QString formatTimecode(double seconds)
{
    const double clamped = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
    // Beyond this a time is no cue time; the limit keeps the integer conversion defined.
    const double hundredths = std::min(std::round(clamped * 100), 1e15);
    const auto c = qint64(hundredths);
    if (c < 360000)
        return QString::asprintf("%lld:%02lld.%02lld", c / 6000, (c / 100) % 60, c % 100);
    return QString::asprintf("%lld:%02lld:%02lld.%02lld", c / 360000, (c / 6000) % 60, (c / 100) % 60, c % 100);
}

std::optional<double> parseTimecode(QStringView text)
{
    const QString t = common::trimmedSpacesAndTabs(text);
    // The subtitle file reader is stricter: a field reads what a person types, pieces with signs included.
    std::optional<double> seconds = decimalNumber(t);
    if (!seconds)
        seconds = timestampSeconds(t);
    if (!seconds || !std::isfinite(*seconds))
        return std::nullopt;
    return std::max(*seconds, 0.0);
}

TimeFieldDraft::TimeFieldDraft(double value) : m_value(value), m_draft(formatTimecode(value)) {}

void TimeFieldDraft::setValue(double value)
{
    m_value = value;
    if (!m_editing)
        m_draft = formatTimecode(value);
}

void TimeFieldDraft::beginEditing()
{
    m_editing = true;
}

void TimeFieldDraft::edit(const QString &text)
{
    m_draft = text;
}

std::optional<double> TimeFieldDraft::commit()
{
    if (!m_editing)
        return std::nullopt;
    m_editing = false;
    std::optional<double> result;
    const std::optional<double> parsed = parseTimecode(m_draft);
    if (parsed && std::abs(*parsed - m_value) > 0.0005)
        result = parsed;
    m_draft = formatTimecode(m_value);
    return result;
}

} // namespace qelo::ui::subtitles
