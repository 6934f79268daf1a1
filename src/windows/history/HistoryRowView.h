#pragma once

#include "model/TranscriptionRecord.h"
#include "windows/history/ClampedTextView.h"

#include <QElapsedTimer>
#include <QFrame>
#include <QPointer>
#include <QWidget>

#include <optional>


class QLabel;
class QTextBrowser;
class QToolButton;
class TextToSpeechService;

// One entry of the history window: date, time, language and source, the copy, read-aloud,
// full-text and delete buttons, the text cut to four lines, and a popup with the whole text and
// its counts. While the system voice reads this entry, the word being heard is shaded. Holds no
// history state: the window tells it whether it is copied and which entry plays, and it reports
// each action as a signal.
class HistoryRowView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kShownLines = 4;

    HistoryRowView(const TranscriptionRecord& record, TextToSpeechService& speech, QWidget* parent = nullptr);

    const TranscriptionRecord& record() const { return m_record; }
    void setCopied(bool copied);
    void setPlayingRecordId(const std::optional<QUuid>& id);
    bool isPlaying() const;

    // The popup with the whole text; it closes itself when the user clicks elsewhere.
    void setFullTextShown(bool shown);
    bool isFullTextShown() const;
    QFrame* fullTextPopup() const { return m_popup; }

    // The shaded range of the record's text, or none (see the highlight rules in the source).
    std::optional<ClampedTextView::Range> highlightRange() const;

signals:
    void copyRequested();
    void playRequested();
    void deleteRequested();

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildPopup();
    void paintIcons();
    void refreshHighlight();
    void toggleFullText();

    TranscriptionRecord m_record;
    TextToSpeechService& m_speech;
    bool m_copied = false;
    std::optional<QUuid> m_playingRecordId;
    QElapsedTimer m_popupClosed;  // a click on the detail button that closed the popup must not reopen it

    QLabel* m_badge = nullptr;
    QLabel* m_source = nullptr;
    QToolButton* m_copy = nullptr;
    QToolButton* m_play = nullptr;
    QToolButton* m_detail = nullptr;
    QToolButton* m_delete = nullptr;
    ClampedTextView* m_text = nullptr;
    QPointer<QFrame> m_popup;
    QTextBrowser* m_fullText = nullptr;
    QToolButton* m_popupPlay = nullptr;
};
