/*
 * Builds the row for one transcription record: a header of labels and buttons, the clamped text,
 * and a popup with the full text that is made on demand. Copy, play and delete clicks leave the
 * row as signals; its look follows only when setCopied() or setPlayingRecordId() is called. The
 * playing id and the speech service's signals both lead to refreshHighlight(), which shades the
 * spoken word in the row and, once built, in the popup. paintIcons() derives the glyphs from the
 * copied flag, the playing id and the palette, and has to run after a change to one of them.
 */
#include "windows/history/HistoryRowView.h"

#include "windows/common/LabelStyle.h"
#include "base/L10n.h"
#include "base/TextCounts.h"
#include "speech/TextToSpeechService.h"
#include "windows/common/Divider.h"
#include "windows/common/SpokenWordShade.h"
#include "windows/common/WindowGlyphs.h"
#include "windows/common/WindowPalette.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QScreen>
#include <QTextBrowser>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

using WindowGlyphs::Glyph;

namespace {

// A click that closed the popup reaches the detail button right after; within this time it
// counts as the closing click.
constexpr qint64 kPopupCloseClickMs = 250;
constexpr QSize kPopupSize(400, 280);
constexpr int kFileNameWidth = 220;

QToolButton* smallButton(const QString& objectName, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setIconSize(QSize(16, 16));
    return button;
}

// A range that covers whole characters of the text, or none.
bool fitsText(const QString& text, int start, int length)
{
    // Offsets count UTF-16 units. A letter, an emoji of two units and another letter make 4 units:
    // start 1 with length 2 passes, while start 1 with length 1 would end between the emoji's
    // halves and start 2 would begin there, so both fail.
    if (start < 0 || length <= 0 || start + length > text.size()) return false;
    if (start < text.size() && text.at(start).isLowSurrogate()) return false;
    const int end = start + length;
    return end >= text.size() || !text.at(end).isLowSurrogate();
}

}  // namespace

HistoryRowView::HistoryRowView(const TranscriptionRecord& record, TextToSpeechService& speech, QWidget* parent)
    : QWidget(parent), m_record(record), m_speech(speech)
{
    setObjectName(QStringLiteral("historyRow"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 6, 12, 8);
    column->setSpacing(6);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    const QDateTime local = m_record.timestamp.toLocalTime();
    auto* date = new QLabel(QLocale().toString(local.date(), QLocale::ShortFormat), this);
    date->setObjectName(QStringLiteral("historyDate"));
    auto* time = new QLabel(QLocale().toString(local.time(), QLocale::ShortFormat), this);
    time->setObjectName(QStringLiteral("historyTime"));
    for (QLabel* label : {date, time}) {
        LabelStyle::fade(label, 0.88, WindowPalette::kSecondaryText);
        header->addWidget(label);
    }
    m_badge = new QLabel(this);
    m_badge->setObjectName(QStringLiteral("historyLanguage"));
    LabelStyle::fade(m_badge, 0.82, WindowPalette::kSecondaryText);
    // A record without a language leaves the badge hidden; it is still created because
    // paintIcons() styles it without a check.
    m_badge->setVisible(m_record.language.has_value());
    if (m_record.language) m_badge->setText(m_record.language->toUpper());
    header->addWidget(m_badge, 0, Qt::AlignVCenter);
    m_source = new QLabel(this);
    m_source->setObjectName(QStringLiteral("historySource"));
    m_source->setToolTip(L10n::text(m_record.source == TranscriptionSource::File ? QT_TRID_NOOP("history.source.file")
                                                                                 : QT_TRID_NOOP("history.source.microphone")));
    header->addWidget(m_source);
    if (m_record.fileName) {
        // Which file the text came from; a long name keeps its start and its extension.
        auto* file = new QLabel(this);
        file->setObjectName(QStringLiteral("historyFileName"));
        // Otherwise QLabel would guess the format, and a name that looks like markup would be
        // rendered as rich text.
        file->setTextFormat(Qt::PlainText);
        LabelStyle::fade(file, 0.88, WindowPalette::kSecondaryText);
        file->setText(file->fontMetrics().elidedText(*m_record.fileName, Qt::ElideMiddle, kFileNameWidth));
        file->setToolTip(*m_record.fileName);
        header->addWidget(file);
    }
    header->addStretch();

    m_copy = smallButton(QStringLiteral("historyCopy"), this);
    m_copy->setToolTip(L10n::text(QT_TRID_NOOP("history.copied")));
    m_copy->setAccessibleName(m_copy->toolTip());
    connect(m_copy, &QToolButton::clicked, this, &HistoryRowView::copyRequested);
    m_play = smallButton(QStringLiteral("historyPlay"), this);
    connect(m_play, &QToolButton::clicked, this, &HistoryRowView::playRequested);
    m_detail = smallButton(QStringLiteral("historyDetail"), this);
    m_detail->setToolTip(L10n::text(QT_TRID_NOOP("history.viewDetail")));
    m_detail->setAccessibleName(m_detail->toolTip());
    connect(m_detail, &QToolButton::clicked, this, &HistoryRowView::toggleFullText);
    m_delete = smallButton(QStringLiteral("historyDelete"), this);
    m_delete->setAccessibleName(L10n::text(QT_TRID_NOOP("history.delete")));
    connect(m_delete, &QToolButton::clicked, this, &HistoryRowView::deleteRequested);
    for (QToolButton* button : {m_copy, m_play, m_detail, m_delete}) header->addWidget(button);
    column->addLayout(header);

    m_text = new ClampedTextView(kShownLines, this);
    m_text->setObjectName(QStringLiteral("historyText"));
    m_text->setText(m_record.text);
    // A double click opens the popup directly, without the closing-click check in
    // toggleFullText().
    connect(m_text, &ClampedTextView::doubleClicked, this, [this] { setFullTextShown(true); });
    column->addWidget(m_text);

    // Has to follow the creation of the badge, the source label and the four buttons, which it
    // uses without a null check.
    paintIcons();

    // The shading depends on three values held by the service, and a change to any of them can
    // start or end it, so each signal computes it anew.
    connect(&m_speech, &TextToSpeechService::highlightRangeChanged, this, &HistoryRowView::refreshHighlight);
    connect(&m_speech, &TextToSpeechService::isPlayingChanged, this, &HistoryRowView::refreshHighlight);
    connect(&m_speech, &TextToSpeechService::currentEngineTypeChanged, this, &HistoryRowView::refreshHighlight);
}

// Creates the popup hidden and as a child of the row, which therefore destroys it. The play
// button's icon and the shading are not set here: the caller has to run paintIcons() and
// refreshHighlight() afterwards.
void HistoryRowView::buildPopup()
{
    m_popup = new QFrame(this, Qt::Popup);
    m_popup->setObjectName(QStringLiteral("historyFullText"));
    m_popup->setFrameShape(QFrame::StyledPanel);
    // Sized now because setFullTextShown() needs the width and height to place the popup before it
    // is first shown.
    m_popup->resize(kPopupSize);
    // A Qt::Popup window closes itself on a click outside it; the filter is how the row learns
    // when that happened.
    m_popup->installEventFilter(this);
    auto* column = new QVBoxLayout(m_popup);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_fullText = new QTextBrowser(m_popup);
    m_fullText->setObjectName(QStringLiteral("historyFullTextBody"));
    m_fullText->setFrameShape(QFrame::NoFrame);
    m_fullText->setOpenLinks(false);
    m_fullText->setPlainText(m_record.text);
    m_fullText->document()->setDocumentMargin(12);
    m_fullText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    column->addWidget(m_fullText, 1);
    column->addWidget(new Divider(m_popup));
    auto* counts = new QHBoxLayout;
    counts->setContentsMargins(8, 8, 8, 8);
    counts->setSpacing(16);
    auto* words = new QLabel(L10n::text(QT_TRID_NOOP("history.words %lld")).arg(wordCount(m_record.text)), m_popup);
    words->setObjectName(QStringLiteral("historyWords"));
    auto* characters = new QLabel(L10n::text(QT_TRID_NOOP("history.chars %lld")).arg(characterCount(m_record.text)), m_popup);
    characters->setObjectName(QStringLiteral("historyChars"));
    for (QLabel* label : {words, characters}) {
        LabelStyle::fade(label, 0.88, WindowPalette::kSecondaryText);
        counts->addWidget(label);
    }
    counts->addStretch();
    m_popupPlay = new QToolButton(m_popup);
    m_popupPlay->setObjectName(QStringLiteral("historyPopupPlay"));
    m_popupPlay->setIconSize(QSize(12, 12));
    // The same signal as the row's own button, whether the icon shows play or stop; the receiver
    // has to tell which is meant.
    connect(m_popupPlay, &QToolButton::clicked, this, &HistoryRowView::playRequested);
    counts->addWidget(m_popupPlay);
    column->addLayout(counts);
}

// Notes when the popup was hidden, for toggleFullText(). The event is only observed and still goes
// to the base class.
bool HistoryRowView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_popup && event->type() == QEvent::Hide) m_popupClosed.start();
    return QWidget::eventFilter(watched, event);
}

void HistoryRowView::paintIcons()
{
    const QPalette& colors = palette();
    const QColor secondary = WindowPalette::secondaryText(colors);
    const bool playing = isPlaying();
    m_copy->setIcon(WindowGlyphs::icon(m_copied ? Glyph::Check : Glyph::Copy, colors.color(QPalette::ButtonText)));
    m_play->setIcon(WindowGlyphs::icon(playing ? Glyph::Stop : Glyph::Speaker, colors.color(QPalette::ButtonText)));
    m_play->setToolTip(L10n::text(playing ? QT_TRID_NOOP("history.stop") : QT_TRID_NOOP("history.play")));
    m_play->setAccessibleName(m_play->toolTip());
    // Null until the popup has been built; setFullTextShown() calls this method again right after
    // building it.
    if (m_popupPlay) {
        m_popupPlay->setIcon(WindowGlyphs::icon(playing ? Glyph::Stop : Glyph::Play, colors.color(QPalette::ButtonText)));
        m_popupPlay->setToolTip(m_play->toolTip());
    }
    m_detail->setIcon(WindowGlyphs::icon(Glyph::Eye, colors.color(QPalette::ButtonText)));
    QColor red = WindowGlyphs::destructive(colors);
    red.setAlphaF(0.7f);
    m_delete->setIcon(WindowGlyphs::icon(Glyph::Trash, red));
    m_source->setPixmap(WindowGlyphs::pixmap(m_record.source == TranscriptionSource::File ? Glyph::Document : Glyph::Microphone,
                                             secondary, 14, devicePixelRatioF()));
    // The style sheet holds fixed numbers and not a palette role, so it has to be written again
    // after a palette change. Black text gives rgba(0, 0, 0, 0.15).
    QColor badge = colors.color(QPalette::WindowText);
    m_badge->setStyleSheet(QStringLiteral("QLabel { background-color: rgba(%1, %2, %3, 0.15); border-radius: 3px; padding: 1px 4px; }")
                               .arg(badge.red())
                               .arg(badge.green())
                               .arg(badge.blue()));
}

void HistoryRowView::paintEvent(QPaintEvent*)
{
    // A faint separator under the entry, inset like the text.
    QPainter painter(this);
    painter.setPen(WindowPalette::fadedText(palette(), 0.12f));
    // The left margin serves both sides, which works because the constructor sets both to 12: at a
    // width of 400 the line runs from x 12 to 388.
    const int margin = layout()->contentsMargins().left();
    painter.drawLine(margin, height() - 1, width() - margin, height() - 1);
}

void HistoryRowView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A palette change can arrive while the constructor is still running. m_delete is the last
    // widget paintIcons() needs, so once it is set the others exist too.
    if (event->type() == QEvent::PaletteChange && m_delete) paintIcons();
}

// The check mark stays until this is called with false; the row has no timer of its own for it.
void HistoryRowView::setCopied(bool copied)
{
    if (copied == m_copied) return;
    m_copied = copied;
    paintIcons();
}

void HistoryRowView::setPlayingRecordId(const std::optional<QUuid>& id)
{
    if (id == m_playingRecordId) return;
    m_playingRecordId = id;
    paintIcons();
    refreshHighlight();
}

// Goes by the id alone. The service may be silent while the id is set, which is why
// highlightRange() asks it as well.
bool HistoryRowView::isPlaying() const
{
    return m_playingRecordId && *m_playingRecordId == m_record.id;
}

std::optional<ClampedTextView::Range> HistoryRowView::highlightRange() const
{
    if (!isPlaying()) return std::nullopt;
    if (!m_speech.isPlaying()) return std::nullopt;
    // The range belongs to the system voice's text: when the service last chose the neural voice,
    // it cannot be trusted to describe this entry.
    if (m_speech.currentEngineType() != TTSEngineType::System) return std::nullopt;
    const std::optional<SpokenRange>& range = m_speech.highlightRange();
    if (!range || !fitsText(m_record.text, range->location, range->length)) return std::nullopt;
    return ClampedTextView::Range{range->location, range->length};
}

// Computes the range once, so that both views shade the same word. No range is passed on to the
// popup's document as start -1 and length 0.
void HistoryRowView::refreshHighlight()
{
    const std::optional<ClampedTextView::Range> range = highlightRange();
    m_text->setHighlight(range);
    if (!m_fullText) return;
    SpokenWordShade::apply(m_fullText->document(), m_record.text, range ? range->start : -1, range ? range->length : 0);
}

void HistoryRowView::toggleFullText()
{
    if (isFullTextShown()) {
        setFullTextShown(false);
        return;
    }
    // A click on the button while the popup is open can close it first, so it already counts as
    // hidden here, and without this check the same click would open it again. A popup hidden 100
    // ms ago stays closed, one hidden 300 ms ago opens. The timer is not valid until the first
    // hide.
    if (m_popupClosed.isValid() && m_popupClosed.elapsed() < kPopupCloseClickMs) return;
    setFullTextShown(true);
}

void HistoryRowView::setFullTextShown(bool shown)
{
    if (!shown) {
        if (m_popup) m_popup->hide();
        return;
    }
    if (!m_popup) {
        // Built on first use: a long history would otherwise hold a text view per entry.
        buildPopup();
        paintIcons();
        refreshHighlight();
    }
    if (m_popup->isVisible()) return;
    // Under the detail button, ending at its trailing edge, so it stays over the window; kept on
    // the screen.
    QPoint position = m_detail->mapToGlobal(QPoint(m_detail->width() - m_popup->width(), m_detail->height()));
    if (const QScreen* screen = m_detail->screen()) {
        const QRect area = screen->availableGeometry();
        // Right and bottom limits come first, then left and top, so the upper left corner wins if
        // the popup is larger than the area. With an area from x 0 to 1919 and a popup 400 wide, x
        // ends up between 0 and 1519.
        position.setX(std::min(position.x(), area.right() - m_popup->width()));
        position.setY(std::min(position.y(), area.bottom() - m_popup->height()));
        position.setX(std::max(position.x(), area.left()));
        position.setY(std::max(position.y(), area.top()));
    }
    m_popup->move(position);
    m_popup->show();
}

// Asks the widget instead of keeping a flag, because the popup can close without a call to
// setFullTextShown().
bool HistoryRowView::isFullTextShown() const
{
    return m_popup && m_popup->isVisible();
}
