/*
 * Keeps the full text apart from the text the label displays, and derives the displayed one again
 * whenever the text, width, font or wrapping mode changes. The size hints follow the full text, so
 * a label that was shortened can grow back.
 */
#include "windows/filetranscription/ElidedLabel.h"

#include <QEvent>

ElidedLabel::ElidedLabel(Qt::TextElideMode mode, QWidget* parent) : QLabel(parent), m_mode(mode)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString& text)
{
    if (m_fullText == text && !text.isEmpty()) return;
    m_fullText = text;
    // The hint depends on the full text, so the layout must hear of a change even if the shortened
    // text stays the same.
    updateGeometry();
    elide();
}

void ElidedLabel::setWrapping(bool wrapping)
{
    if (m_wrapping == wrapping) return;
    m_wrapping = wrapping;
    setWordWrap(wrapping);
    updateGeometry();
    elide();
}

QSize ElidedLabel::minimumSizeHint() const
{
    if (m_wrapping) return QLabel::minimumSizeHint();
    // Room for three ellipses is enough, which lets a layout squeeze the label below its text's
    // width.
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3, QLabel::minimumSizeHint().height()};
}

QSize ElidedLabel::sizeHint() const
{
    if (m_wrapping) return QLabel::sizeHint();
    return {fontMetrics().horizontalAdvance(m_fullText) + 2, QLabel::sizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) elide();
}

void ElidedLabel::elide()
{
    if (m_wrapping) {
        setText(m_fullText);
        setToolTip(QString());
        return;
    }
    // Line breaks in a name would make the one line two.
    QString oneLine = m_fullText;
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString shown = fontMetrics().elidedText(oneLine, m_mode, width());
    setText(shown);
    setToolTip(shown == oneLine ? QString() : m_fullText);
}
