/*
 * Lays the text out in one QTextDocument and paints it through an off-screen layer. New text,
 * colours or fonts go through rebuild(), which drops the cached sizes; the size queries fill them
 * again on demand. The same document serves the unwrapped and the wrapped layout, so the cached
 * width must always tell which one it holds now.
 */
#include "app/PanelTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kFadeHeight = 18;
}

PanelTextView::PanelTextView(QWidget* parent)
    : QWidget(parent), m_primary(palette().color(QPalette::WindowText)), m_secondary(m_primary)
{
    setObjectName(QStringLiteral("panelText"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_document.setDocumentMargin(0);
    rebuild();
}

void PanelTextView::setText(const PanelText& text)
{
    // The cut flag is compared too, since it alone can switch the fade on or off.
    if (text.plainText() == m_text.plainText() && text.confirmed == m_text.confirmed && text.cutBefore == m_text.cutBefore) return;
    m_text = text;
    rebuild();
}

void PanelTextView::setColors(const QColor& primary, const QColor& secondary)
{
    m_primary = primary;
    m_secondary = secondary;
    rebuild();
}

void PanelTextView::setMaximumTextHeight(int height)
{
    // The cached heights are uncapped, so a new cap needs no new layout.
    if (height == m_maxHeight) return;
    m_maxHeight = height;
    updateGeometry();
}

void PanelTextView::rebuild()
{
    m_document.setDefaultFont(font());
    m_document.setHtml(m_text.toHtml(m_primary, m_secondary));
    m_idealWidth = m_laidOutWidth = m_laidOutHeight = -1;
    updateGeometry();
    update();
}

int PanelTextView::idealWidth() const
{
    if (m_idealWidth < 0) {
        m_document.setTextWidth(-1);
        // Rounded up, so 120.2 becomes 121 and the last word is not wrapped for want of a
        // fraction.
        m_idealWidth = qCeil(m_document.idealWidth());
        m_laidOutWidth = -1;  // the document is now laid out unwrapped
    }
    return m_idealWidth;
}

int PanelTextView::documentHeight(int width) const
{
    if (width != m_laidOutWidth || m_laidOutHeight < 0) {
        m_document.setTextWidth(width);
        m_laidOutWidth = width;
        m_laidOutHeight = qCeil(m_document.size().height());
    }
    return m_laidOutHeight;
}

int PanelTextView::heightForWidth(int width) const
{
    return std::min(documentHeight(width), m_maxHeight);
}

QSize PanelTextView::sizeHint() const
{
    const int width = idealWidth();
    return QSize(width, heightForWidth(width));
}

QSize PanelTextView::minimumSizeHint() const
{
    // Zero width lets a layout narrow the view freely; one line of height stays.
    return QSize(0, fontMetrics().lineSpacing());
}

void PanelTextView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) rebuild();
    QWidget::changeEvent(event);
}

void PanelTextView::paintEvent(QPaintEvent*)
{
    const int fullHeight = documentHeight(width());  // and laid out at this width for drawing
    // A 160-high text in a 100-high view gets -60, pushing its oldest lines off the top; a text
    // that fits gets 0 and starts at the top.
    const int offset = std::min(0, height() - fullHeight);  // bottom-aligned when clipped
    // The fade works on this transparent layer because on the widget itself it would also erase
    // the background. It is sized in device pixels: 300 by 100 at ratio 2 makes 600 by 200.
    QPixmap layer(size() * devicePixelRatioF());
    layer.setDevicePixelRatio(devicePixelRatioF());
    layer.fill(Qt::transparent);
    {
        // This painter must end before the layer is drawn below, hence the inner block.
        QPainter painter(&layer);
        painter.translate(0, offset);
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette = palette();
        m_document.documentLayout()->draw(&painter, context);
        if (offset < 0 || m_text.cutBefore) {
            // Fade the cut-off top edge so it reads as "more above" rather than a clipped line.
            painter.resetTransform();
            // Keeps what is drawn in proportion to the gradient's alpha: nothing at the top edge,
            // about half at 9, all from 18 down.
            painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            QLinearGradient fade(0, 0, 0, kFadeHeight);
            fade.setColorAt(0, QColor(0, 0, 0, 0));
            fade.setColorAt(1, QColor(0, 0, 0, 255));
            painter.fillRect(QRect(0, 0, width(), kFadeHeight), fade);
        }
    }
    QPainter(this).drawPixmap(0, 0, layer);
}
