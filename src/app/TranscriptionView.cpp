/*
 * Builds the rows of the panel once, the text area on top and three control rows below, then
 * follows AppState by hiding and showing them. State signals run updateText() for the text and
 * placeholder and updateControls() for the row below; the latter ends in updateTextRoom(), which
 * limits the text to the height the chosen row leaves. heightForWidth() and sizeHint() work from
 * whatever is visible at that moment. Audio level and pass progress skip this path and go straight
 * to their own widgets. Button clicks leave through call() to the owner's callbacks.
 */
#include "app/TranscriptionView.h"

#include "app/PanelText.h"
#include "app/PanelTextView.h"
#include "app/PassProgressView.h"
#include "app/SpinnerView.h"
#include "app/WaveformView.h"
#include "model/AppState.h"
#include "base/L10n.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kSpacing = 12;

// The panel is a dark heads-up surface whatever the desktop theme, so its colours are its own.
const QColor kPrimary(255, 255, 255, 235);
const QColor kSecondary(235, 235, 245, 153);

// The id selectors match the object names given in the constructor and in captionLabel(), so
// renaming an object drops its style. A sheet set on the view also reaches its child widgets, the
// labels inside the stop button included.
const char* const kStyle = R"(
TranscriptionView { background: transparent; }
QLabel { color: rgba(235, 235, 245, 0.6); }
QLabel#caption { font-size: 11px; }
QPushButton {
    color: white; background: rgba(255, 255, 255, 0.12); border: 1px solid rgba(255, 255, 255, 0.16);
    border-radius: 6px; padding: 4px 14px; min-height: 18px;
}
QPushButton:hover { background: rgba(255, 255, 255, 0.18); }
QPushButton:pressed { background: rgba(255, 255, 255, 0.08); }
QPushButton#skipButton { padding: 2px 10px; min-height: 14px; font-size: 11px; }
QPushButton#insertButton { background: #3d7bfd; border: 1px solid #5a90ff; }
QPushButton#insertButton:hover { background: #528bff; }
QPushButton#insertButton:disabled { color: rgba(255, 255, 255, 0.35); background: rgba(255, 255, 255, 0.07);
    border: 1px solid rgba(255, 255, 255, 0.08); }
QPushButton#stopButton { background: #e5484d; border: 1px solid #f2666a; padding: 5px 16px; }
QPushButton#stopButton:hover { background: #ef5a5f; }
QPushButton#stopButton QLabel { color: white; }
)";

QLabel* captionLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("caption"));
    return label;
}

}  // namespace

TranscriptionView::TranscriptionView(AppState& appState, Actions actions, QWidget* parent)
    : QWidget(parent), m_appState(appState), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("transcriptionView"));
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(QLatin1String(kStyle));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kInset, kInset, kInset, kInset);
    layout->setSpacing(kSpacing);

    // Text area: a spinner row until the first words arrive, then the composed text.
    m_placeholder = new QWidget(this);
    m_placeholder->setObjectName(QStringLiteral("placeholder"));
    m_placeholder->setMinimumHeight(40);
    auto* placeholderRow = new QHBoxLayout(m_placeholder);
    placeholderRow->setContentsMargins(0, 0, 0, 0);
    placeholderRow->setSpacing(8);
    m_spinner = new SpinnerView(13, m_placeholder);
    m_spinner->setColor(kSecondary);
    placeholderRow->addWidget(m_spinner);
    auto* speaking = new QLabel(L10n::text("common.speaking"), m_placeholder);
    speaking->setObjectName(QStringLiteral("speakingLabel"));
    placeholderRow->addWidget(speaking);
    placeholderRow->addStretch();
    layout->addWidget(m_placeholder);

    m_text = new PanelTextView(this);
    m_text->setColors(kPrimary, kSecondary);
    layout->addWidget(m_text);

    // Re-transcription: progress, caption and Skip.
    m_retranscription = new QWidget(this);
    m_retranscription->setObjectName(QStringLiteral("retranscription"));
    auto* retranscription = new QVBoxLayout(m_retranscription);
    retranscription->setContentsMargins(0, 0, 0, 0);
    retranscription->setSpacing(8);
    auto* progressRow = new QHBoxLayout;
    progressRow->setSpacing(8);
    m_progress = new PassProgressView(m_retranscription);
    m_progress->setObjectName(QStringLiteral("retranscriptionProgress"));
    m_progress->setColors(QColor(255, 255, 255, 36), QColor(0x5b, 0x8c, 0xff));
    // Stretch 1 lets the bar take the width the caption leaves over.
    progressRow->addWidget(m_progress, 1);
    progressRow->addWidget(captionLabel(L10n::text("retranscription.wholeRecording"), m_retranscription));
    retranscription->addLayout(progressRow);
    m_skipButton = new QPushButton(L10n::text("retranscription.skip"), m_retranscription);
    m_skipButton->setObjectName(QStringLiteral("skipButton"));
    retranscription->addWidget(m_skipButton, 0, Qt::AlignHCenter);
    layout->addWidget(m_retranscription);

    // Recording: Stop with the level meter inside.
    m_stop = new QWidget(this);
    auto* stopRow = new QHBoxLayout(m_stop);
    stopRow->setContentsMargins(0, 0, 0, 0);
    m_stopButton = new QPushButton(m_stop);
    m_stopButton->setObjectName(QStringLiteral("stopButton"));
    auto* stopLabel = new QHBoxLayout(m_stopButton);
    stopLabel->setSizeConstraint(QLayout::SetFixedSize);  // a button's own size hint knows nothing of its layout
    stopLabel->setContentsMargins(14, 5, 16, 5);
    stopLabel->setSpacing(6);
    m_waveform = new WaveformView(5, 3, m_stopButton);
    stopLabel->addWidget(m_waveform);
    auto* stopText = new QLabel(L10n::text("common.stop"), m_stopButton);
    // Mouse events pass through the label to the button beneath, so a click on the word counts as
    // one on the button.
    stopText->setAttribute(Qt::WA_TransparentForMouseEvents);
    stopLabel->addWidget(stopText);
    stopRow->addWidget(m_stopButton, 0, Qt::AlignHCenter);
    layout->addWidget(m_stop);

    // Insert-on-button mode: Cancel and Insert.
    m_insertRow = new QWidget(this);
    auto* insertRow = new QHBoxLayout(m_insertRow);
    insertRow->setContentsMargins(0, 0, 0, 0);
    insertRow->setSpacing(12);
    insertRow->addStretch();
    m_cancelButton = new QPushButton(L10n::text("common.cancel"), m_insertRow);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->setShortcut(QKeySequence(Qt::Key_Escape));
    insertRow->addWidget(m_cancelButton);
    m_insertButton = new QPushButton(L10n::text("common.insert"), m_insertRow);
    m_insertButton->setObjectName(QStringLiteral("insertButton"));
    m_insertButton->setShortcut(QKeySequence(Qt::Key_Return));
    insertRow->addWidget(m_insertButton);
    insertRow->addStretch();
    layout->addWidget(m_insertRow);
    // Enter on the keypad inserts too.
    auto* enter = new QShortcut(QKeySequence(Qt::Key_Enter), m_insertButton);
    // Return and keypad Enter are separate keys in Qt, and a button holds a single shortcut, so
    // the second needs its own object. animateClick() ends in clicked(), which takes it down the
    // same path as a mouse click.
    connect(enter, &QShortcut::activated, m_insertButton, &QPushButton::animateClick);

    // The panel never takes focus; no control may try to.
    for (QWidget* child : findChildren<QWidget*>()) child->setFocusPolicy(Qt::NoFocus);

    connect(m_skipButton, &QPushButton::clicked, this, [this] { call(m_actions.onSkipRetranscription); });
    connect(m_stopButton, &QPushButton::clicked, this, [this] { call(m_actions.onStop); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { call(m_actions.onCancel); });
    connect(m_insertButton, &QPushButton::clicked, this, [this] { call(m_actions.onInsert); });

    // The text decides both what is shown and whether Insert is enabled, so a change of it runs
    // both updates. A settings change can alter only the row of controls and skips updateText().
    connect(&m_appState, &AppState::confirmedTextChanged, this, [this] { updateText(); updateControls(); });
    connect(&m_appState, &AppState::pendingTextChanged, this, [this] { updateText(); updateControls(); });
    connect(&m_appState, &AppState::pipelineStatusChanged, this, [this] { updateText(); updateControls(); });
    connect(&m_appState, &AppState::settingsChanged, this, &TranscriptionView::updateControls);
    connect(&m_appState, &AppState::audioLevelChanged, this, [this] { m_waveform->setLevel(m_appState.audioLevel()); });
    connect(&m_appState, &AppState::retranscriptionProgressChanged, this,
            [this] { m_progress->setFraction(m_appState.retranscriptionProgress()); });

    // The signals report later changes only, so the present state is read once here.
    m_progress->setFraction(m_appState.retranscriptionProgress());
    updateText();
    updateControls();
}

// An Actions member may be left unset: calling an empty std::function throws
// std::bad_function_call, so such a button does nothing instead.
void TranscriptionView::call(const std::function<void()>& action) const
{
    if (action) action();
}

void TranscriptionView::updateText()
{
    const bool empty = m_appState.confirmedText().isEmpty() && m_appState.pendingText().isEmpty();
    // "Listening…" only while the microphone may still bring words: not over the final pass.
    m_placeholder->setVisible(empty && m_appState.pipelineStatus().kind() != PipelineStatus::Kind::Retranscribing);
    m_text->setVisible(!empty);
    m_text->setText(PanelText::compose(m_appState.confirmedText(), m_appState.pendingText()));
}

// Picks one row or none by precedence. Retranscribing is tested first, whatever isActive() says of
// it; the insertion mode counts only once the pipeline is neither retranscribing nor active. In
// any mode other than InsertOnButton, an idle pipeline leaves no row at all.
void TranscriptionView::updateControls()
{
    const PipelineStatus& status = m_appState.pipelineStatus();
    Controls controls = Controls::None;
    if (status.kind() == PipelineStatus::Kind::Retranscribing) controls = Controls::Retranscription;
    else if (status.isActive()) controls = Controls::Stop;
    else if (m_appState.settings().insertionMode == InsertionMode::InsertOnButton) controls = Controls::InsertOrCancel;

    // Each recording starts its meter from silence.
    if (controls == Controls::Stop && m_controls != Controls::Stop) m_waveform->reset(m_appState.audioLevel());
    // Stored only after the comparison above, which needs the previous row to spot the change to
    // Stop, and before updateTextRoom(), which reads it.
    m_controls = controls;
    m_retranscription->setVisible(controls == Controls::Retranscription);
    m_stop->setVisible(controls == Controls::Stop);
    m_insertRow->setVisible(controls == Controls::InsertOrCancel);
    // Pending words are enough to enable Insert; it is disabled only when both texts are empty.
    m_insertButton->setEnabled(!m_appState.confirmedText().isEmpty() || !m_appState.pendingText().isEmpty());
    updateTextRoom();
}

// The room is what the panel's greatest height leaves after both insets and, when there is one,
// the control row with the spacing above it. With a row 30 pixels high: 300 - 32 = 268, less 30 +
// 12, gives 226.
void TranscriptionView::updateTextRoom()
{
    int room = kMaximumHeight - 2 * kInset;
    if (m_controls != Controls::None) {
        QWidget* control = m_controls == Controls::Retranscription ? m_retranscription
            : m_controls == Controls::Stop                         ? m_stop
                                                                   : m_insertRow;
        room -= control->sizeHint().height() + kSpacing;
    }
    // One line of text stays the least, however tall the row gets.
    m_text->setMaximumTextHeight(std::max(room, fontMetrics().lineSpacing()));
}

int TranscriptionView::heightForWidth(int width) const
{
    // Without the wrapped text (placeholder only) the layout has no height-for-width of its own.
    const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width)
                                                     : layout()->totalSizeHint().height();
    // The same limit that updateTextRoom() divides between text and controls.
    return std::min(height, kMaximumHeight);
}

QSize TranscriptionView::sizeHint() const
{
    // isVisibleTo(this) answers whether a child would show once the view does; isVisible() would
    // be false for all of them while the panel is hidden, so the hint also holds before it
    // appears.
    int contentWidth = m_text->isVisibleTo(this) ? m_text->idealWidth() : m_placeholder->sizeHint().width();
    for (QWidget* control : {m_retranscription, m_stop, m_insertRow})
        if (control->isVisibleTo(this)) contentWidth = std::max(contentWidth, control->sizeHint().width());
    // Content 500 wide plus 32 of insets is cut to 480, content 200 wide is raised to 320. The
    // height is then asked for at this final width, since wrapping depends on it.
    const int width = std::clamp(contentWidth + 2 * kInset, kMinimumWidth, kMaximumWidth);
    return QSize(width, heightForWidth(width));
}
