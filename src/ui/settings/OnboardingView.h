#pragma once

#include "speech/SpeechModelCatalog.h"
#include "ui/settings/SettingsEnvironment.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QPlainTextEdit;
class QVBoxLayout;

namespace qelo::design {
class QelButton;
}

namespace qelo::ui::settings {

// The first-run window: a welcome, the two permissions dictation needs, the recommended speech model's
// download and a trial dictation. Every step can be left without doing its task; only "完成" records that
// onboarding is complete.
class OnboardingView : public QWidget
{
    Q_OBJECT

public:
    static constexpr QSize contentSize{620, 520};

    explicit OnboardingView(SettingsEnvironment environment, QWidget *parent = nullptr);

    int step() const { return m_step; }
    QStringList stepTitles() const { return m_steps; }
    void goBack();
    void goNext();
    void finishOnboarding();
    QString tryText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void showStep();
    void updateNavigation();
    void updateModelCard();
    bool engineReady() const;
    QWidget *welcomeStep();
    QWidget *permissionsStep();
    QWidget *modelStep();
    QWidget *tryStep();
    // The catalog's other first models, each with its own "下載", offered after a failed download.
    QWidget *otherModels(const speech::SpeechModelInfo &offered);

    SettingsEnvironment m_environment;
    int m_step = 0;
    QStringList m_steps;
    QWidget *m_indicator = nullptr;
    QVBoxLayout *m_content = nullptr;
    QPointer<QWidget> m_stepWidget;
    QPointer<QWidget> m_modelCard;
    // The model the card offers: the recommended one until the user picks another after a failed download.
    std::optional<speech::SpeechModelInfo> m_offered;
    QPointer<QPlainTextEdit> m_tryBox;
    QString m_tryText;
    design::QelButton *m_back = nullptr;
    design::QelButton *m_next = nullptr;
};

} // namespace qelo::ui::settings
