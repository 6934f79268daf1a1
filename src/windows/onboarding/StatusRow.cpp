#include "windows/onboarding/StatusRow.h"

#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>

namespace {
// Longer texts wrap at this width; shorter ones keep to one line.
constexpr int kMaxTextWidth = 400;
}  // namespace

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
    // A wrapping label would otherwise break even a short text over two lines.
    m_label->setFixedWidth(std::min(m_label->fontMetrics().horizontalAdvance(text) + 2, kMaxTextWidth));
    // The screen's layout may ask the row's height before the row's own layout pass (the window
    // fits its height to the screen's): the height it kept for the row goes now.
    updateGeometry();
}

QString StatusRow::text() const
{
    return m_label->text();
}
