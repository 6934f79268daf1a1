#pragma once

#include <QColor>
#include <QString>

// The panel's text: the confirmed words in clear, then the words that may still change hidden
// behind block characters, so the user sees where they are and how long they are but not what
// they say.
struct PanelText {
    QString confirmed;      // shown as it is, in the primary colour
    QString separator;      // one blank when both parts are present
    QString maskedPending;  // blocks, in the secondary colour at a quarter opacity

    static PanelText compose(const QString& confirmed, const QString& pending);

    // Each blank-separated word (U+0020 only; runs of blanks count as one, leading and trailing
    // ones vanish) becomes one U+2588 per user-perceived character; the runs are joined by one blank.
    static QString maskedPendingText(const QString& pending);

    QString plainText() const { return confirmed + separator + maskedPending; }

    // Rich text for a label; the dictated text is escaped, never interpreted as markup.
    QString toHtml(const QColor& primary, const QColor& secondary) const;
};
