#pragma once

#include "DictationRig.h"
#include "dictation/RecordingIndicator.h"
#include "platform/FakePermissionProbe.h"

#include <QTest>

namespace qelo::dictation::testing {

// Screens, pointer and compositor as a test sets them.
class FakeDesktop final : public CapsuleDesktop
{
public:
    QList<CapsuleScreen> screens() const override { return screenList; }
    qsizetype primaryScreen() const override { return screenList.isEmpty() ? -1 : 0; }
    QPoint pointer() const override { return pointerAt; }
    bool canBlend() const override { return blends; }

    QList<CapsuleScreen> screenList{{QStringLiteral("DP-1"), QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)}};
    QPoint pointerAt{300, 300};
    bool blends = true;
};

// A dictation rig whose held recognition is answered before the controller goes, as a running program's
// would be before it quits.
struct CapsuleRig : DictationRig
{
    explicit CapsuleRig(app::DictationMode mode = app::DictationMode::toggle) : DictationRig(mode) {}
    ~CapsuleRig()
    {
        if (transcriber.pending && !transcriber.pending->future().isFinished())
            transcriber.answerNow();
    }
};

enum class Reach { idle, recording, transcribing, done, doneCopied, failed, preparing };

// Takes the rig's dictation to a phase the way a user would get there.
inline void reach(DictationRig &rig, Reach phase, const QString &message = QStringLiteral("找不到麥克風"))
{
    using Kind = DictationController::Phase::Kind;
    switch (phase) {
    case Reach::idle:
        return;
    case Reach::failed:
        rig.controller->fail(message);
        return;
    case Reach::preparing:
        // A dictation command while the speech model is still loading.
        rig.transcriber.ready = false;
        rig.transcriber.loading = true;
        rig.controller->runCommand(DictationController::Command::start);
        QTRY_COMPARE(rig.kind(), Kind::preparing);
        return;
    case Reach::recording:
        rig.controller->startRecording();
        QTRY_COMPARE(rig.kind(), Kind::recording);
        return;
    case Reach::transcribing:
    case Reach::done:
    case Reach::doneCopied:
        rig.transcriber.holdAnswer = phase == Reach::transcribing;
        rig.input->setAvailable(phase != Reach::doneCopied);
        rig.controller->startRecording();
        QTRY_COMPARE(rig.kind(), Kind::recording);
        rig.clock->advance(1);
        rig.controller->stopAndTranscribe();
        QTRY_COMPARE(rig.kind(), phase == Reach::transcribing ? Kind::transcribing : Kind::done);
        return;
    }
}

} // namespace qelo::dictation::testing
