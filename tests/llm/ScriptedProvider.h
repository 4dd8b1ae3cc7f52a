#pragma once

#include "llm/LLMProvider.h"

#include <QList>
#include <QMutex>
#include <QScopeGuard>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace qelo::llm::testing {

// A provider that answers from a script and records every request it receives.
class ScriptedProvider : public LLMProvider
{
public:
    struct Request
    {
        QString instructions;
        QString prompt;
    };

    // Answers each request; the default echoes the prompt.
    std::function<Reply(const Request &, int index)> answer = [](const Request &request, int) {
        return Reply(request.prompt);
    };
    // Called before answering, e.g. to request a stop in the middle of a run.
    std::function<void(int index)> beforeAnswer;
    // When set, a request answers only once it is stopped, and then as cancelled, as a model stopped in the
    // middle of its answer does.
    bool answersWhenStopped = false;
    // How many requests are under way.
    std::atomic<int> answering = 0;
    QList<Request> requests;
    int characters = 12000;

    QString name() const override { return QStringLiteral("scripted"); }
    int contextCharacters() const override { return characters; }
    bool isAvailable() const override { return true; }

    // Generations may run on several threads at once; the record of requests is kept under a lock.
    Reply generate(const QString &instructions, const QString &prompt, std::stop_token stop) override
    {
        ++answering;
        const auto done = qScopeGuard([this] { --answering; });
        const Request request{instructions, prompt};
        int index = 0;
        {
            const QMutexLocker lock(&m_requestsLock);
            index = int(requests.size());
            requests.append(request);
        }
        if (beforeAnswer)
            beforeAnswer(index);
        if (answersWhenStopped) {
            std::mutex mutex;
            std::condition_variable_any woken;
            std::unique_lock lock(mutex);
            woken.wait(lock, stop, [] { return false; });
            return Reply(std::unexpected(LLMError::cancelled()));
        }
        return answer(request, index);
    }

    QStringList prompts() const
    {
        QStringList list;
        for (const Request &request : requests)
            list.append(request.prompt);
        return list;
    }

private:
    QMutex m_requestsLock;
};

} // namespace qelo::llm::testing
