/*
 * Shows a small welcome window whose button records onboarding as completed and closes it, which
 * also deletes it.
 */
#include "program/OnboardingPlaceholder.h"

#include "app/AppSettings.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qelo::program {

OnboardingPlaceholder::OnboardingPlaceholder(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("onboarding"));
    setWindowTitle(tr("歡迎使用 QELO"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("歡迎使用 QELO"), this));
    auto *finish = new QPushButton(tr("開始使用"), this);
    layout->addWidget(finish);
    connect(finish, &QPushButton::clicked, this, [this] {
        // Only the button sets this; closing the window by its frame leaves the setting as it was.
        app::AppSettings::shared().setHasCompletedOnboarding(true);
        close();
    });
    resize(520, 360);
}

} // namespace qelo::program
