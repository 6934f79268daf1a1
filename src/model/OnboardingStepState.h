#pragma once

#include <QString>

// The state of the current first-run step; Failed carries the message shown to the user. Equal
// when the kinds are, and for Failed the messages too.
class OnboardingStepState final {
public:
    enum class Kind { Idle, InProgress, Completed, Failed };

    OnboardingStepState() = default;  // Idle

    static OnboardingStepState idle() { return OnboardingStepState(Kind::Idle, {}); }
    static OnboardingStepState inProgress() { return OnboardingStepState(Kind::InProgress, {}); }
    static OnboardingStepState completed() { return OnboardingStepState(Kind::Completed, {}); }
    static OnboardingStepState failed(QString message) { return OnboardingStepState(Kind::Failed, std::move(message)); }

    Kind kind() const { return m_kind; }
    const QString& message() const { return m_message; }  // empty unless Failed

    friend bool operator==(const OnboardingStepState&, const OnboardingStepState&) = default;

private:
    OnboardingStepState(Kind kind, QString message) : m_kind(kind), m_message(std::move(message)) {}

    Kind m_kind = Kind::Idle;
    QString m_message;
};
