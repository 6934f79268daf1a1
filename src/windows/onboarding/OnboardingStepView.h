#pragma once

#include "windows/onboarding/OnboardingStyle.h"
#include "windows/onboarding/StepSymbol.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

// The frame every step screen shares, top to bottom: a flexible space, the step's symbol, its
// title, its text rows, a flexible space, its state rows and buttons, and a fixed space. Step
// screens hold no reference to the guide: they show the values they are given and call the
// actions they were built with.
class OnboardingStepView : public QWidget {
    Q_OBJECT
public:
    using Action = std::function<void()>;

protected:
    OnboardingStepView(const QString& objectName, StepSymbol::Shape shape, int symbolSize,
                       OnboardingStyle::Accent accent, const char* titleKey, OnboardingStyle::Font titleFont,
                       QWidget* parent);

    StepSymbol* symbol() const { return m_symbol; }
    QVBoxLayout* textRows() const { return m_textRows; }
    QVBoxLayout* stateRows() const { return m_stateRows; }

    // A wrapped text of the catalogue in the text rows.
    QLabel* addText(const char* key, const QString& objectName, OnboardingStyle::Font font, bool centred,
                    bool secondary);
    // A prominent button calling `action`, centred in the state rows.
    QPushButton* addActionButton(const char* key, const QString& objectName, Action action);
    // Adds `widget` to `rows`, centred horizontally.
    static void addCentred(QVBoxLayout* rows, QWidget* widget);

private:
    StepSymbol* m_symbol;
    QVBoxLayout* m_textRows;
    QVBoxLayout* m_stateRows;
};
