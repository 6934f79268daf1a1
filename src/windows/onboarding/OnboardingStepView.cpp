/*
 * Lays out the column that step screens fill in. The constructor places the symbol, the title and
 * two empty nested layouts; derived classes then append to these through addText, addActionButton
 * and addCentred, so rows appear in the order of the calls.
 */
#include "windows/onboarding/OnboardingStepView.h"

#include "base/L10n.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kRowSpacing = 24;
constexpr int kMargin = 32;
}  // namespace

OnboardingStepView::OnboardingStepView(const QString& objectName, StepSymbol::Shape shape, int symbolSize,
                                       OnboardingStyle::Accent accent, const char* titleKey,
                                       OnboardingStyle::Font titleFont, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(objectName);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(kRowSpacing);
    // The bottom margin is zero because the fixed spacing added at the end of the column takes its
    // place.
    column->setContentsMargins(kMargin, kMargin, kMargin, 0);
    // This stretch and the equal one after the text rows share the spare height, which keeps
    // symbol, title and texts in the middle of the room above the state rows.
    column->addStretch(1);

    m_symbol = new StepSymbol(shape, symbolSize, accent, this);
    m_symbol->setObjectName(objectName + QStringLiteral("Symbol"));
    column->addWidget(m_symbol, 0, Qt::AlignHCenter);

    auto* title = new QLabel(L10n::text(titleKey), this);
    title->setObjectName(objectName + QStringLiteral("Title"));
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    OnboardingStyle::setFont(title, titleFont);
    column->addWidget(title);

    m_textRows = new QVBoxLayout;
    m_textRows->setSpacing(4);
    column->addLayout(m_textRows);
    column->addStretch(1);

    m_stateRows = new QVBoxLayout;
    m_stateRows->setSpacing(12);
    column->addLayout(m_stateRows);
    column->addSpacing(kMargin);
}

QLabel* OnboardingStepView::addText(const char* key, const QString& objectName, OnboardingStyle::Font font,
                                    bool centred, bool secondary)
{
    auto* label = new QLabel(L10n::text(key), this);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    // Plain text keeps QLabel from guessing at rich text, so markup characters in a text show as
    // they are.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(centred ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
    OnboardingStyle::setFont(label, font);
    if (secondary) OnboardingStyle::secondary(label);
    m_textRows->addWidget(label);
    return label;
}

void OnboardingStepView::addCentred(QVBoxLayout* rows, QWidget* widget)
{
    rows->addWidget(widget, 0, Qt::AlignHCenter);
}

QPushButton* OnboardingStepView::addActionButton(const char* key, const QString& objectName, Action action)
{
    QPushButton* button = OnboardingStyle::prominentButton(key, objectName, this);
    // The connection owns its copy of the action for as long as it lasts. The action must not be
    // empty: calling an empty std::function throws.
    connect(button, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
    addCentred(m_stateRows, button);
    return button;
}
