/*
 * Measures and paints the text by building a new QTextLayout on each call; no layout is kept, so
 * none has to be invalidated when text, font or width changes. layOut() is the one place that
 * breaks lines, and the height calculation, the line counts and the painting share it, so the
 * height asked for matches what is drawn. Offsets stay those of m_text throughout, which lets the
 * highlight be used without conversion.
 */
#include "windows/history/ClampedTextView.h"

#include "windows/common/SpokenWordShade.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr QChar kLineSeparator(0x2028);

// QTextLayout breaks lines at U+2028, not at line feeds; the swap keeps every offset.
QString forLayout(QString text)
{
    text.replace(QLatin1Char('\n'), kLineSeparator);
    return text;
}

// A range that does not lie wholly inside the text gives no shading instead of a clipped one: in
// 10 units, start 8 with length 3 ends at 11 and is dropped. This also covers a highlight left
// over after setText(), which does not reset it.
QList<QTextLayout::FormatRange> shading(const std::optional<ClampedTextView::Range>& range, qsizetype textLength)
{
    if (!range || range->start < 0 || range->length <= 0 || range->start + range->length > textLength) return {};
    QTextLayout::FormatRange format;
    format.start = range->start;
    format.length = range->length;
    format.format.setBackground(SpokenWordShade::colour());
    return {format};
}

// Lays the text out at `width`; at most `maximumLines` lines when `maximumLines` > 0.
int layOut(QTextLayout& layout, qreal width, int maximumLines)
{
    layout.beginLayout();
    int lines = 0;
    qreal y = 0;
    while (maximumLines <= 0 || lines < maximumLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // The width comes first: the line is filled, and its height known, only once it has one.
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        ++lines;
    }
    layout.endLayout();
    return lines;
}

}  // namespace

ClampedTextView::ClampedTextView(int maximumLines, QWidget* parent) : QWidget(parent), m_maximumLines(maximumLines)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ClampedTextView::setText(const QString& text)
{
    if (text == m_text) return;
    m_text = text;
    // The height depends on the text, so the parent layout has to ask again; a new highlight needs
    // only a repaint.
    updateGeometry();
    update();
}

void ClampedTextView::setHighlight(const std::optional<Range>& range)
{
    const bool same = range.has_value() == m_highlight.has_value()
                      && (!range || (range->start == m_highlight->start && range->length == m_highlight->length));
    if (same) return;
    m_highlight = range;
    update();
}

int ClampedTextView::lineCount() const
{
    QTextLayout layout(forLayout(m_text), font());
    return layOut(layout, std::max(1, width()), 0);
}

int ClampedTextView::shownLineCount() const
{
    return std::min(lineCount(), m_maximumLines);
}

int ClampedTextView::heightForWidth(int width) const
{
    QTextLayout layout(forLayout(m_text), font());
    const int lines = layOut(layout, std::max(1, width), m_maximumLines);
    if (lines == 0) return fontMetrics().lineSpacing();
    const QTextLine last = layout.lineAt(lines - 1);
    return static_cast<int>(std::ceil(last.y() + last.height()));
}

QSize ClampedTextView::sizeHint() const
{
    return {300, heightForWidth(300)};
}

QSize ClampedTextView::minimumSizeHint() const
{
    return {60, fontMetrics().lineSpacing()};
}

void ClampedTextView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const QString text = forLayout(m_text);
    QTextLayout full(text, font());
    full.setFormats(shading(m_highlight, text.size()));
    const int total = layOut(full, width(), 0);
    if (total == 0) return;
    const bool cut = total > m_maximumLines;
    const int whole = cut ? m_maximumLines - 1 : total;
    if (whole > 0) {
        // The clip keeps the cut line out: it is drawn again below with its ellipsis.
        const QTextLine last = full.lineAt(whole - 1);
        painter.save();
        painter.setClipRect(QRectF(0, 0, width(), last.y() + last.height()));
        full.draw(&painter, QPointF(0, 0));
        painter.restore();
    }
    if (!cut) return;

    // The last shown line holds the rest of the text, on one line, cut with an ellipsis.
    const QTextLine line = full.lineAt(whole);
    const int start = line.textStart();
    QString rest = text.mid(start);
    // One unit replaces one unit, so offsets still match, and no separator is left to end the
    // single line early.
    rest.replace(kLineSeparator, QLatin1Char(' '));
    const QString elided = fontMetrics().elidedText(rest, Qt::ElideRight, width());
    QTextLayout tail(elided, font());
    if (m_highlight) {
        // Moves the highlight into the tail's own offsets: with the tail starting at 40, 5 units
        // from 38 become 0 to 3. A highlight that ends before the tail leaves nothing to shade.
        const int from = std::max(m_highlight->start, start) - start;
        // The ellipsis stands for cut text: it is never shaded.
        const int limit = static_cast<int>(elided == rest ? elided.size() : elided.size() - 1);
        const int to = std::min(m_highlight->start + m_highlight->length - start, limit);
        if (to > from) tail.setFormats(shading(Range{from, to - from}, elided.size()));
    }
    // The elided text already fits the width; the much wider line rules out a wrap that would lose
    // its end.
    layOut(tail, width() * 4.0, 1);
    tail.draw(&painter, QPointF(0, line.y()));
}

void ClampedTextView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) emit doubleClicked();
    QWidget::mouseDoubleClickEvent(event);
}
