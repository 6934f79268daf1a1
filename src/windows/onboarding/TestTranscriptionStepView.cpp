/*
 * Shows the step where the user tries out a dictation. The buttons only call the actions handed
 * in; what is recorded, transcribed or failed comes back through setState, which derives the whole
 * screen from its three arguments. The constructor builds the widgets once and ends with a call to
 * setState for the idle, empty screen.
 */
#include "windows/onboarding/TestTranscriptionStepView.h"

#include "base/L10n.h"
#include "windows/common/WindowPalette.h"
#include "windows/onboarding/StatusRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace OnboardingStyle;

namespace {
// Between these two heights the box follows its text; beyond the upper one it scrolls.
constexpr int kTextAreaMaxHeight = 84;
constexpr int kTextAreaMinHeight = 56;
}  // namespace

TestTranscriptionStepView::TestTranscriptionStepView(Action onToggleRecording, Action onNext, QWidget* parent)
    : OnboardingStepView(QStringLiteral("testStep"), StepSymbol::Shape::Waveform, 60, Accent::Blue,
                         QT_TRID_NOOP("onboarding.test.title"), Font::Title, parent)
{
    addText(QT_TRID_NOOP("onboarding.test.description"), QStringLiteral("testDescription"), Font::Body, false, true);

    // A long dictation scrolls within its box rather than pushing the buttons out of the window.
    m_textArea = new QScrollArea(this);
    // The style sheet in styleTextArea selects the box by this name, so the two must change
    // together.
    m_textArea->setObjectName(QStringLiteral("testTranscriptionArea"));
    m_textArea->setWidgetResizable(true);
    m_textArea->setFrameShape(QFrame::NoFrame);
    m_textArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textArea->setMaximumHeight(kTextAreaMaxHeight);
    m_textArea->setMinimumHeight(kTextAreaMinHeight);
    m_transcription = new QLabel(m_textArea);
    m_transcription->setObjectName(QStringLiteral("testTranscription"));
    m_transcription->setWordWrap(true);
    // Dictated text is shown literally: without this, words that look like markup could be
    // rendered as rich text.
    m_transcription->setTextFormat(Qt::PlainText);
    m_transcription->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_transcription->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_textArea->setWidget(m_transcription);
    styleTextArea();
    textRows()->addSpacing(8);
    textRows()->addWidget(m_textArea);
    m_placeholder = new QLabel(L10n::text(QT_TRID_NOOP("onboarding.test.placeholder")), this);
    m_placeholder->setObjectName(QStringLiteral("testPlaceholder"));
    m_placeholder->setContentsMargins(8, 8, 8, 8);
    m_placeholder->setAlignment(Qt::AlignCenter);
    tertiary(m_placeholder);
    // Shares the rows with the text box; setState shows exactly one of the two.
    textRows()->addWidget(m_placeholder);

    m_failure = new StatusRow(StepSymbol::Shape::ExclamationTriangle, Accent::Red, false, QStringLiteral("testFailure"), this);
    addCentred(stateRows(), m_failure);
    // Start/Stop and the way on share one row, so the live text keeps room for a few lines.
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(16);
    buttons->addStretch();
    m_toggle = prominentButton(QT_TRID_NOOP("onboarding.test.startButton"), QStringLiteral("testToggleButton"), this);
    // Both actions are called without a check, so the caller must pass callable ones.
    connect(m_toggle, &QPushButton::clicked, this, [onToggleRecording = std::move(onToggleRecording)] { onToggleRecording(); });
    buttons->addWidget(m_toggle);
    m_finish = borderedButton(QT_TRID_NOOP("onboarding.test.finishButton"), QStringLiteral("testFinishButton"), this);
    connect(m_finish, &QPushButton::clicked, this, [onNext = std::move(onNext)] { onNext(); });
    buttons->addWidget(m_finish);
    buttons->addStretch();
    stateRows()->addLayout(buttons);
    // Comes last because it touches the symbol, the text box, the failure row and both buttons,
    // which must exist by then.
    setState(false, {}, {});
}

void TestTranscriptionStepView::styleTextArea()
{
    const QColor tint = WindowPalette::fadedText(palette(), 0.1f);
    // The label is a child of the scroll area's viewport, hence two child steps in the second
    // rule; its transparent background lets the box's tint show through. The tint is written into
    // the sheet as numbers, so it stays as it was when this ran.
    m_textArea->setStyleSheet(QStringLiteral("QScrollArea#testTranscriptionArea { background-color: rgba(%1,%2,%3,%4);"
                                             " border-radius: 8px; }"
                                             "QScrollArea#testTranscriptionArea > QWidget > QWidget { background: transparent; }")
                                  .arg(tint.red()).arg(tint.green()).arg(tint.blue()).arg(tint.alpha()));
    m_transcription->setContentsMargins(10, 8, 10, 8);
}

void TestTranscriptionStepView::setState(bool isRecording, const QString& transcription, const QString& error)
{
    symbol()->setAccent(isRecording ? Accent::Red : Accent::Blue);
    symbol()->setPulsing(isRecording);
    const bool hasText = !transcription.isEmpty();
    // Updates also come for changes other than the text. Setting only a different text keeps those
    // from pulling a reader who has scrolled up back to the end.
    if (m_transcription->text() != transcription) {
        m_transcription->setText(transcription);
        // Follow the newest words.
        QScrollBar* bar = m_textArea->verticalScrollBar();
        // The scroll bar learns its new maximum only once the longer text has been laid out, so
        // the jump waits for the range to change, and is then disconnected.
        connect(bar, &QScrollBar::rangeChanged, this, [bar] { bar->setValue(bar->maximum()); }, Qt::SingleShotConnection);
    }
    m_textArea->setVisible(hasText);
    m_placeholder->setVisible(!hasText);
    m_failure->setText(error);
    m_failure->setVisible(!error.isEmpty());
    m_toggle->setText(L10n::text(isRecording ? QT_TRID_NOOP("onboarding.test.stopButton") : QT_TRID_NOOP("onboarding.test.startButton")));
    setButtonAccent(m_toggle, isRecording ? Accent::Red : Accent::Blue);
    // The way on appears with the first transcribed text and goes again if the text becomes empty.
    m_finish->setVisible(hasText);
}
