#pragma once

#include <QWidget>

namespace qelo::program {

// The onboarding window's frame until its steps are built: the title, and a button that finishes onboarding.
class OnboardingPlaceholder : public QWidget
{
    Q_OBJECT

public:
    explicit OnboardingPlaceholder(QWidget *parent = nullptr);
};

} // namespace qelo::program
