#include "audio/SampleFileWriter.h"

#include "common/CanonicalFormat.h"

#include <QFile>

#include <sndfile.h>

namespace qelo::audio {

std::expected<std::unique_ptr<SampleFileWriter>, QString> SampleFileWriter::create(const QString &path)
{
    SF_INFO info{};
    info.samplerate = common::kCanonicalSampleRate;
    info.channels = common::kCanonicalChannelCount;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file)
        return std::unexpected(QString::fromUtf8(sf_strerror(nullptr)));
    // Out-of-range samples are clipped; without this they would wrap around into loud clicks.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    sf_command(file, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
    return std::unique_ptr<SampleFileWriter>(new SampleFileWriter(path, file));
}

SampleFileWriter::SampleFileWriter(QString path, sf_private_tag *file)
    : m_path(std::move(path)), m_file(file), m_thread([this] { run(); })
{}

SampleFileWriter::~SampleFileWriter()
{
    close();
}

void SampleFileWriter::append(std::vector<float> samples)
{
    if (samples.empty())
        return;
    {
        std::lock_guard lock(m_lock);
        if (m_closing)
            return;
        m_queue.push_back(std::move(samples));
    }
    m_wake.notify_one();
}

void SampleFileWriter::close()
{
    {
        std::lock_guard lock(m_lock);
        m_closing = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

std::optional<QString> SampleFileWriter::writeError() const
{
    std::lock_guard lock(m_lock);
    return m_writeError;
}

void SampleFileWriter::run()
{
    for (;;) {
        std::vector<float> block;
        {
            std::unique_lock lock(m_lock);
            m_wake.wait(lock, [this] { return m_closing || !m_queue.empty(); });
            if (m_queue.empty())
                break;
            block = std::move(m_queue.front());
            m_queue.pop_front();
        }
        write(block);
    }
    sf_close(m_file);
    m_file = nullptr;
}

void SampleFileWriter::write(const std::vector<float> &samples)
{
    {
        std::lock_guard lock(m_lock);
        if (m_writeError)
            return;
    }
    const auto count = sf_count_t(samples.size());
    if (sf_write_float(m_file, samples.data(), count) == count)
        return;
    const QString reason = QString::fromUtf8(sf_strerror(m_file));
    {
        std::lock_guard lock(m_lock);
        m_writeError = reason;
    }
    if (onWriteError)
        onWriteError(reason);
}

} // namespace qelo::audio
