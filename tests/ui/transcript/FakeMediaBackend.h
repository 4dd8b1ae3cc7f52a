#pragma once

#include "ui/transcript/MediaBackend.h"

#include <QHash>
#include <QPromise>
#include <QStringList>

#include <memory>

// A media backend that plays nothing: it writes down what the model asked of it, and the test decides when
// probes answer and what the "player" reports.
class FakeMediaBackend final : public qelo::ui::MediaBackend
{
public:
    QStringList calls;
    bool observing = false;
    QHash<QString, std::shared_ptr<QPromise<qelo::ui::MediaFacts>>> probes;

    void load(const QString &path) override { calls << QStringLiteral("load ") + path; }
    void play(float rate) override { calls << QStringLiteral("play %1").arg(rate); }
    void pause() override { calls << QStringLiteral("pause"); }
    void seek(double seconds) override { calls << QStringLiteral("seek %1").arg(seconds); }
    void setRate(float rate) override { calls << QStringLiteral("rate %1").arg(rate); }
    void setObserving(bool on) override { observing = on; }
    QFuture<qelo::ui::MediaFacts> probe(const QString &path) override
    {
        auto promise = std::make_shared<QPromise<qelo::ui::MediaFacts>>();
        promise->start();
        probes.insert(path, promise);
        return promise->future();
    }

    void answerProbe(const QString &path, const qelo::ui::MediaFacts &facts)
    {
        const auto promise = probes.take(path);
        promise->addResult(facts);
        promise->finish();
    }
    void report(double seconds) { emit timeObserved(seconds); }
    void end() { emit reachedEnd(); }
};
