/*
 * Shows one transcription file as a row and reports the user's wishes as signals, without changing
 * the file itself. The constructor builds the controls once; after that setFile replaces the
 * stored file, selection and pace. Both end in refresh, which derives texts, icons, colours and
 * visibility from those values. A chosen language, for example, goes out as a signal and appears
 * in the menu once setFile brings the changed file back.
 */
#include "windows/filetranscription/FileListRow.h"

#include "windows/filetranscription/ElidedLabel.h"
#include "windows/filetranscription/FileViewStyle.h"
#include "model/ClockText.h"
#include "base/L10n.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int kStatusIconSize = 12;

// The language menu's entries: the codes, the same in every interface language, and the short
// word for automatic detection, which is the interface language's.
struct LanguageEntry {
    TranscriptionLanguage language;
    // Either the literal text to show or a translation key, depending on the flag below.
    const char* label;
    bool translated;
};
// The menu finds its entry by language value, so the order here is just the display order. A
// language without an entry would leave the menu blank, because findData then gives -1.
constexpr LanguageEntry kLanguages[] = {{TranscriptionLanguage::Russian, "RU", false},
                                        {TranscriptionLanguage::English, "EN", false},
                                        {TranscriptionLanguage::Spanish, "ES", false},
                                        {TranscriptionLanguage::Auto, QT_TRID_NOOP("fileTranscription.language.autoShort"), true}};

// The tooltip key may be null for a button without a tooltip. The icon is left to refresh, as its
// colour depends on the palette and the file's state.
QPushButton* iconButton(const QString& objectName, const char* tooltipKey, QWidget* parent)
{
    QPushButton* button = FileViewStyle::flatButton(objectName, parent);
    if (tooltipKey) button->setToolTip(L10n::text(tooltipKey));
    button->setFixedSize(26, 26);
    return button;
}

}  // namespace

FileListRow::FileListRow(const TranscriptionFile& file, bool isSelected, std::optional<double> pace, QWidget* parent)
    : QWidget(parent), m_file(file), m_selected(isSelected), m_pace(pace)
{
    setObjectName(QStringLiteral("fileRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(8);

    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("fileRowIcon"));
    m_icon->setFixedWidth(24);
    m_icon->setAlignment(Qt::AlignCenter);
    row->addWidget(m_icon);

    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    m_name = new ElidedLabel(Qt::ElideMiddle, this);
    m_name->setObjectName(QStringLiteral("fileRowName"));
    text->addWidget(m_name);
    auto* statusLine = new QHBoxLayout;
    statusLine->setSpacing(8);
    m_duration = new QLabel(this);
    m_duration->setObjectName(QStringLiteral("fileRowDuration"));
    FileViewStyle::setCaption(m_duration);
    statusLine->addWidget(m_duration);
    auto* status = new QHBoxLayout;
    status->setSpacing(4);
    m_statusIcon = new QLabel(this);
    m_statusIcon->setObjectName(QStringLiteral("fileRowStatusIcon"));
    status->addWidget(m_statusIcon);
    m_statusText = new ElidedLabel(Qt::ElideRight, this);
    m_statusText->setObjectName(QStringLiteral("fileRowStatus"));
    FileViewStyle::setCaption(m_statusText);
    status->addWidget(m_statusText, 1);
    statusLine->addLayout(status, 1);
    text->addLayout(statusLine);
    row->addLayout(text, 1);

    m_language = new QComboBox(this);
    m_language->setObjectName(QStringLiteral("fileRowLanguage"));
    m_language->setFixedWidth(80);
    for (const LanguageEntry& entry : kLanguages)
        m_language->addItem(entry.translated ? L10n::text(entry.label) : QString::fromLatin1(entry.label), static_cast<int>(entry.language));
    // The activated signal comes from a user's choice and not from setCurrentIndex, so refresh can
    // set the menu without reporting a language.
    connect(m_language, &QComboBox::activated, this, [this](int index) {
        const auto language = static_cast<TranscriptionLanguage>(m_language->itemData(index).toInt());
        // The menu shows the stored language until the file itself changes.
        const QSignalBlocker blocker(m_language);
        m_language->setCurrentIndex(m_language->findData(static_cast<int>(m_file.language)));
        // The blocker silences the menu alone, so the row's own signal still goes out. The chosen
        // value was read before the menu was set back.
        emit languageChosen(language);
    });
    row->addWidget(m_language);

    // The state's controls share one box of fixed width, and the language menu and the remove
    // button keep their place while hidden, so the columns line up from row to row.
    auto* stateBox = new QWidget(this);
    // The widest content is the progress bar with its percentage: 60 + 4 + 36 = 100 pixels.
    // Changing one of these widths or the spacing means changing this one as well.
    stateBox->setFixedWidth(100);
    auto* state = new QHBoxLayout(stateBox);
    state->setContentsMargins(0, 0, 0, 0);
    state->setSpacing(4);
    // The stretch takes up the unused width, so whichever controls are visible sit at the right
    // edge of the box.
    state->addStretch();
    // The controls start as children of the row; adding them to this layout moves them under the
    // box.
    m_estimate = new QLabel(this);
    m_estimate->setObjectName(QStringLiteral("fileRowEstimate"));
    FileViewStyle::setCaption(m_estimate);
    state->addWidget(m_estimate);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("fileRowProgress"));
    // A thousand steps are finer than the bar's 60 pixels, and refresh scales the progress from 0
    // to 1 onto this range.
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(60, 8);
    state->addWidget(m_progress);
    m_percent = new QLabel(this);
    m_percent->setObjectName(QStringLiteral("fileRowPercent"));
    m_percent->setFixedWidth(36);
    m_percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    FileViewStyle::setCaption(m_percent);
    state->addWidget(m_percent);

    m_view = iconButton(QStringLiteral("fileRowView"), QT_TRID_NOOP("fileTranscription.viewResult"), this);
    // This button and a click on the row itself send the same signal, so listeners need to handle
    // just one request.
    connect(m_view, &QPushButton::clicked, this, &FileListRow::selectRequested);
    state->addWidget(m_view);
    m_retry = iconButton(QStringLiteral("fileRowRetry"), QT_TRID_NOOP("fileTranscription.retry"), this);
    connect(m_retry, &QPushButton::clicked, this, &FileListRow::retryRequested);
    state->addWidget(m_retry);
    row->addWidget(stateBox);
    m_remove = iconButton(QStringLiteral("fileRowRemove"), nullptr, this);
    // The button shows an icon and has no tooltip, so this name is what tells a screen reader its
    // purpose.
    m_remove->setAccessibleName(L10n::text(QT_TRID_NOOP("fileTranscription.remove")));
    connect(m_remove, &QPushButton::clicked, this, &FileListRow::removeRequested);
    row->addWidget(m_remove);
    for (QWidget* kept : {static_cast<QWidget*>(m_language), static_cast<QWidget*>(m_remove)}) {
        QSizePolicy policy = kept->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        kept->setSizePolicy(policy);
    }

    // The controls have no state-dependent content until this call, which must come after all of
    // them are made.
    refresh();
}

void FileListRow::setFile(const TranscriptionFile& file, bool isSelected, std::optional<double> pace)
{
    m_file = file;
    m_selected = isSelected;
    m_pace = pace;
    refresh();
}

// Sets every state-dependent property on each run, including hiding what the previous state
// showed, so a row can go from any status to any other, such as from failed back to pending on a
// retry.
void FileListRow::refresh()
{
    using Status = TranscriptionFileStatus;
    const Status status = m_file.status;
    const QColor secondary = FileViewStyle::secondary(this);

    m_name->setFullText(m_file.filename());
    // An unknown or zero duration hides the label, and the status text moves left into its place.
    m_duration->setVisible(m_file.duration() > 0);
    m_duration->setText(m_file.formattedDuration());
    FileViewStyle::setTextColor(m_duration, secondary);

    QColor color;
    QString statusText;
    QString statusIcon;
    switch (status) {
    case Status::Pending:
        color = secondary;
        statusText = L10n::text(QT_TRID_NOOP("fileTranscription.status.pending"));
        statusIcon = QStringLiteral("appointment-soon-symbolic");
        break;
    case Status::Processing:
        color = FileViewStyle::blue();
        statusText = L10n::text(QT_TRID_NOOP("fileTranscription.status.processing"));
        statusIcon = QStringLiteral("media-playback-start-symbolic");
        break;
    case Status::Completed:
        color = FileViewStyle::green();
        // A completed file with a result shows its word count and no status icon. Without a result
        // it falls back to the plain status word with an icon.
        if (m_file.result) {
            statusText = L10n::format(QT_TRID_NOOP("fileTranscription.result.words %lld"), m_file.result->wordCount);
        } else {
            statusText = L10n::text(QT_TRID_NOOP("fileTranscription.status.completed"));
            statusIcon = QStringLiteral("emblem-ok-symbolic");
        }
        break;
    case Status::Failed:
        color = FileViewStyle::red();
        // A missing error and an empty one both fall back to the general failure text, so the line
        // is not left blank.
        statusText = m_file.error && !m_file.error->isEmpty() ? *m_file.error
                                                              : L10n::text(QT_TRID_NOOP("fileTranscription.status.failed"));
        statusIcon = QStringLiteral("dialog-warning-symbolic");
        break;
    }
    m_icon->setPixmap(FileViewStyle::symbol(QStringLiteral("text-x-generic-symbolic"), color, 22, devicePixelRatioF()));
    m_statusIcon->setVisible(!statusIcon.isEmpty());
    if (!statusIcon.isEmpty()) m_statusIcon->setPixmap(FileViewStyle::symbol(statusIcon, color, kStatusIconSize, devicePixelRatioF()));
    // A failure's message is read in full: it wraps where other states' texts are shortened.
    m_statusText->setWrapping(status == Status::Failed);
    m_statusText->setFullText(statusText);
    FileViewStyle::setTextColor(m_statusText, color);

    const bool processing = status == Status::Processing;
    // The language cannot be changed, nor the file removed, from the row while it is being
    // processed.
    m_language->setVisible(!processing);
    {
        const QSignalBlocker blocker(m_language);
        m_language->setCurrentIndex(m_language->findData(static_cast<int>(m_file.language)));
    }
    m_estimate->setVisible(status == Status::Pending && m_pace);
    // The estimate needs a pace, so without one the old text stays in the label, which is hidden
    // in that case.
    if (m_pace) m_estimate->setText(L10n::format(QT_TRID_NOOP("fileTranscription.estimate %@"), m_file.estimatedProcessingTime(*m_pace)));
    FileViewStyle::setTextColor(m_estimate, FileViewStyle::tertiary(this));

    // NaN and infinity become 0, because clamp lets NaN through and converting it to an integer is
    // undefined. A finite 1.2 becomes 1 and shows as a full bar.
    const double progress = std::isfinite(m_file.progress) ? std::clamp(m_file.progress, 0.0, 1.0) : 0.0;
    m_progress->setVisible(processing);
    m_progress->setValue(static_cast<int>(progress * 1000));
    m_percent->setVisible(processing);
    // Both conversions cut off the fraction: a progress of 0.4567 sets the bar to 456 and the text
    // to 45, and 100 appears only once progress reaches 1.
    m_percent->setText(L10n::format(QT_TRID_NOOP("fileTranscription.percent %lld"), static_cast<qint64>(progress * 100)));
    FileViewStyle::setTextColor(m_percent, secondary);

    m_view->setVisible(status == Status::Completed);
    m_view->setIcon(FileViewStyle::symbolIcon(QStringLiteral("view-reveal-symbolic"), secondary));
    // A finished file can be run again as well as a failed one; orange marks the retry button
    // after a failure.
    m_retry->setVisible(status == Status::Completed || status == Status::Failed);
    m_retry->setIcon(FileViewStyle::symbolIcon(QStringLiteral("view-refresh-symbolic"),
                                               status == Status::Failed ? FileViewStyle::orange() : secondary));
    m_remove->setVisible(!processing);
    m_remove->setIcon(FileViewStyle::symbolIcon(QStringLiteral("window-close-symbolic"), secondary));
    // The pointing hand matches mouseReleaseEvent, which reacts to a click on the row for
    // completed files alone.
    setCursor(status == Status::Completed ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // The selection highlight is painted by the row itself, so changes to the child widgets would
    // not be enough to redraw it.
    update();
}

void FileListRow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The icons hold colours from the old palette and must be drawn again. The check covers a
    // palette change that arrives before the constructor has made the controls.
    if (event->type() == QEvent::PaletteChange && m_icon) refresh();
}

void FileListRow::mouseReleaseEvent(QMouseEvent* event)
{
    // Clicks on the buttons and the menu are handled by those widgets and do not arrive here, so a
    // retry does not also select the row.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    if (m_file.status == TranscriptionFileStatus::Completed) emit selectRequested();
}

void FileListRow::paintEvent(QPaintEvent*)
{
    if (!m_selected) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = FileViewStyle::accent(this);
    // At a tenth of full opacity the accent colour tints the background and leaves the text above
    // it readable.
    fill.setAlphaF(0.1f);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 6, 6);
    painter.fillPath(path, fill);
}
