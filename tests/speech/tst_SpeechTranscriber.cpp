/*
 * Checks the decisions made before a recording is transcribed: whether it is silent, whether it is
 * admitted, and which message goes with each refusal. Silence is judged window by window on the
 * root mean square, with 1600 samples to a full window. The admission rows also fix the order of
 * the checks, since several of them break more than one condition and expect one particular error.
 */
#include "speech/SpeechTranscriber.h"

#include <QTest>

#include <vector>

using namespace qelo::speech;
using namespace Qt::StringLiterals;

namespace {

// A constant-amplitude window has that amplitude as its root mean square.
std::vector<float> windows(std::initializer_list<std::pair<size_t, float>> runs)
{
    std::vector<float> samples;
    for (auto [count, level] : runs)
        samples.insert(samples.end(), count, level);
    return samples;
}

} // namespace

class tst_SpeechTranscriber : public QObject
{
    Q_OBJECT

private slots:
    void isSilent_data()
    {
        QTest::addColumn<std::vector<float>>("samples");
        QTest::addColumn<float>("threshold");
        QTest::addColumn<bool>("expected");
        // No samples means no window above the threshold, so empty input counts as silent.
        QTest::newRow("empty") << std::vector<float>{} << 0.003f << true;
        QTest::newRow("zeros") << windows({{4800, 0.0f}}) << 0.003f << true;
        // A single window above the threshold is enough to make the whole recording count as
        // sound.
        QTest::newRow("one loud window among quiet ones")
            << windows({{1600, 0.001f}, {1600, 0.01f}, {1600, 0.001f}}) << 0.003f << false;
        // 2^-4 squares, sums and divides exactly, so its root mean square is exactly the threshold.
        QTest::newRow("exactly the threshold is quiet") << windows({{3200, 0.0625f}}) << 0.0625f << true;
        QTest::newRow("just above the threshold") << windows({{1600, 0.0031f}}) << 0.003f << false;
        // 1600 quiet samples, then 100 at 0.004: judged over 100 samples it is loud, over 1600 it would not be.
        QTest::newRow("short last window judged on its own count")
            << windows({{1600, 0.0f}, {100, 0.004f}}) << 0.003f << false;
        // A plain average would be -0.01, below the threshold, and so would wrongly pass as quiet.
        QTest::newRow("negative samples count by square") << windows({{1600, -0.01f}}) << 0.003f << false;
    }

    void isSilent()
    {
        QFETCH(std::vector<float>, samples);
        QFETCH(float, threshold);
        QFETCH(bool, expected);
        QCOMPARE(qelo::speech::isSilent(samples, threshold), expected);
    }

    void admission_data()
    {
        QTest::addColumn<bool>("hasModel");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<std::vector<float>>("samples");
        QTest::addColumn<int>("expected"); // -1: admitted
        // A level of 0.1 is well clear of silence, so rows built with it can only be refused for
        // another reason.
        const auto speech = [](size_t n) { return windows({{n, 0.1f}}); };
        QTest::newRow("no model beats everything") << false << false << std::vector<float>{} << int(TranscriptionError::noModel);
        // The model is also missing in this row, so the loading state is reported ahead of both
        // noModel and tooShort.
        QTest::newRow("loading beats length") << false << true << speech(10) << int(TranscriptionError::modelLoading);
        QTest::newRow("4799 samples too short") << true << false << speech(4799) << int(TranscriptionError::tooShort);
        // 4800 samples are just long enough, so the length check passes and silence decides.
        QTest::newRow("4800 zeros are silent") << true << false << windows({{4800, 0.0f}}) << int(TranscriptionError::silent);
        QTest::newRow("4800 samples of sound admitted") << true << false << speech(4800) << -1;
    }

    void admission()
    {
        QFETCH(bool, hasModel);
        QFETCH(bool, loading);
        QFETCH(std::vector<float>, samples);
        QFETCH(int, expected);
        const auto error = admissionError(hasModel, loading, samples);
        // Errors are compared as plain integers so that -1 can stand for an empty result.
        QCOMPARE(error ? int(*error) : -1, expected);
    }

    void messages()
    {
        // The wording is compared exactly, so changing a message means changing it here as well.
        QCOMPARE(message(TranscriptionError::noModel), u"尚未下載語音模型。請在設定的「模型」頁下載。"_s);
        QCOMPARE(message(TranscriptionError::modelLoading), u"語音模型仍在載入，請稍候。"_s);
        QCOMPARE(message(TranscriptionError::tooShort), u"錄音太短。"_s);
        QCOMPARE(message(TranscriptionError::silent), u"沒有收到聲音，請檢查麥克風。"_s);
    }
};

QTEST_APPLESS_MAIN(tst_SpeechTranscriber)
#include "tst_SpeechTranscriber.moc"
