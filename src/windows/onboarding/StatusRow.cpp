#include "windows/onboarding/StatusRow.h"

#include <QHBoxLayout>
#include <QLabel>

StatusRow::StatusRow(StepSymbol::Shape shape, OnboardingStyle::Accent accent, bool headline, const QString& objectName,
                     QWidget* parent)
    : QWidget(parent)
{
    setObjectName(objectName);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addStretch();
    auto* symbol = new StepSymbol(shape, headline ? 20 : 16, accent, this);
    row->addWidget(symbol, 0, Qt::AlignTop);
    m_label = new QLabel(this);
    m_label->setObjectName(objectName + QStringLiteral("Text"));
    m_label->setWordWrap(true);
    m_label->setTextFormat(Qt::PlainText);
    if (headline) OnboardingStyle::setFont(m_label, OnboardingStyle::Font::Headline);
    OnboardingStyle::colour(m_label, accent);
    row->addWidget(m_label);
    row->addStretch();
}

void StatusRow::setText(const QString& text)
{
    m_label->setText(text);
}

QString StatusRow::text() const
{
    return m_label->text();
}
