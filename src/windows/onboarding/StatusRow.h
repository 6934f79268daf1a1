#pragma once

#include "windows/onboarding/StepSymbol.h"

#include <QWidget>

class QLabel;

// A line of outcome on a step screen: a small symbol and a text in one accent ("Microphone is
// ready" in green, a failure in red). The text wraps; the row stays centred.
class StatusRow final : public QWidget {
    Q_OBJECT
public:
    StatusRow(StepSymbol::Shape shape, OnboardingStyle::Accent accent, bool headline, const QString& objectName,
              QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;

private:
    QLabel* m_label;
};
