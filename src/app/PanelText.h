#pragma once

#include <QColor>
#include <QString>

// The panel's text: the confirmed words in clear, then the words that may still change hidden
// behind block characters, so the user sees where they are and how long they are but not what
// they say.
//
// Only the newest kShownCharacters are kept: the panel is at most a few hundred points each way,
// so that is more than it can ever show, and laying out a dictation of any length costs no more
// than this.
struct PanelText {
    static constexpr qsizetype kShownCharacters = 8192;

    QString confirmed;      // shown as it is, in the primary colour
    QString separator;      // one blank when both parts are present
    QString maskedPending;  // blocks, in the secondary colour at a quarter opacity
    bool cutBefore = false; // older text was left out

    // The texts' last `shown` characters (UTF-16 units), cut where a word starts when one starts
    // near the cut.
    static PanelText compose(const QString& confirmed, const QString& pending, qsizetype shown = kShownCharacters);

    // Each blank-separated word (U+0020 only; runs of blanks count as one, leading and trailing
    // ones vanish) becomes one U+2588 per user-perceived character; the runs are joined by one blank.
    static QString maskedPendingText(const QString& pending);

    QString plainText() const { return confirmed + separator + maskedPending; }

    // Rich text for a label; the dictated text is escaped, never interpreted as markup.
    QString toHtml(const QColor& primary, const QColor& secondary) const;
};
