/*
 * Shows the stored transcriptions as a scrolling list of row widgets and carries out what the rows
 * and the toolbar ask for. The history manager holds the records: its change signals lead to
 * refresh, which updates the toolbar and lets rebuildRows match the rows to the filtered records,
 * up to the current page limit. A row reports a click as a signal; the view then sets the copied
 * or playing id and hands it to the rows through refreshRowStates. Playback is followed by polling
 * the speech service. The file chooser and the export can finish late, so both check that the view
 * still exists.
 */
#include "windows/history/HistoryView.h"

#include "windows/common/MessageBoxes.h"
#include "windows/common/LabelStyle.h"
#include "model/AppState.h"
#include "model/TranscriptionHistoryManager.h"
#include "base/AppPaths.h"
#include "base/L10n.h"
#include "speech/TextToSpeechService.h"
#include "windows/common/Divider.h"
#include "windows/common/WindowGlyphs.h"
#include "windows/common/WindowPalette.h"
#include "windows/history/HistoryRowView.h"

#include <QDir>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using WindowGlyphs::Glyph;

namespace {

constexpr auto kCopyMarker = std::chrono::seconds(2);
// Speech starts asynchronously: the first look comes after it has had time to begin.
constexpr auto kFirstPlaybackCheck = std::chrono::milliseconds(300);
// The gap between later looks, so the playing marker goes out about 200 ms after speech ends at
// the latest.
constexpr auto kPlaybackCheck = std::chrono::milliseconds(200);
// Rows are made a page at a time, the next page when the list is scrolled near its end: a row is a
// handful of widgets, and a history of thousands would take seconds to lay out at once.
constexpr int kPageSize = 100;

}  // namespace

// An empty chooser is replaced by the standard save dialog, so m_chooseSave can be called without
// a check later.
HistoryView::HistoryView(AppState& appState, TranscriptionHistoryManager& historyManager, TextToSpeechService& speech,
                         FileDialogs::SaveChooser chooseSave, QWidget* parent)
    : QWidget(parent), m_appState(appState), m_historyManager(historyManager), m_speech(speech),
      m_chooseSave(chooseSave ? std::move(chooseSave) : FileDialogs::saveChooser(QT_TRID_NOOP("history.exportPanel.title")))
{
    setObjectName(QStringLiteral("historyView"));
    setMinimumSize(450, 400);
    // The limit has no initial value in the class, so it must be set before the first refresh
    // reads it.
    m_shownLimit = kPageSize;
    m_playbackMonitor.setSingleShot(true);
    connect(&m_playbackMonitor, &QTimer::timeout, this, &HistoryView::monitorPlayback);
    // The widgets must exist before the store's signals are connected and refresh runs, because
    // refresh uses them without null checks.
    buildLayout();
    for (auto signal : {&TranscriptionHistoryManager::recordsChanged, &TranscriptionHistoryManager::asideCopiesChanged})
        connect(&m_historyManager, signal, this, &HistoryView::refresh);
    refresh();
}

HistoryView::~HistoryView() = default;

void HistoryView::buildLayout()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(12, 12, 12, 12);
    toolbar->setSpacing(8);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("historySearch"));
    m_search->setPlaceholderText(L10n::text(QT_TRID_NOOP("history.search")));
    m_search->setClearButtonEnabled(true);
    connect(m_search, &QLineEdit::textChanged, this, &HistoryView::setSearchText);
    toolbar->addWidget(m_search, 1);

    m_export = new QToolButton(this);
    m_export->setObjectName(QStringLiteral("historyExport"));
    m_export->setText(L10n::text(QT_TRID_NOOP("history.export")));
    m_export->setPopupMode(QToolButton::InstantPopup);
    m_export->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto* menu = new QMenu(m_export);
    menu->setObjectName(QStringLiteral("historyExportMenu"));
    QAction* json = menu->addAction(L10n::text(QT_TRID_NOOP("history.exportJSON")));
    json->setObjectName(QStringLiteral("historyExportJSON"));
    connect(json, &QAction::triggered, this, [this] { exportHistory(ExportFormat::Json); });
    QAction* text = menu->addAction(L10n::text(QT_TRID_NOOP("history.exportText")));
    text->setObjectName(QStringLiteral("historyExportText"));
    connect(text, &QAction::triggered, this, [this] { exportHistory(ExportFormat::Text); });
    m_export->setMenu(menu);
    toolbar->addWidget(m_export);

    m_clear = new QPushButton(L10n::text(QT_TRID_NOOP("history.clearAll")), this);
    m_clear->setObjectName(QStringLiteral("historyClear"));
    connect(m_clear, &QPushButton::clicked, this, &HistoryView::requestClear);
    toolbar->addWidget(m_clear);
    column->addLayout(toolbar);

    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("historyMessage"));
    m_error->setWordWrap(true);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_error->setContentsMargins(12, 0, 12, 8);
    m_error->hide();
    column->addWidget(m_error);
    m_asideCopies = new QLabel(L10n::format(QT_TRID_NOOP("history.asideCopies %@"), QDir::toNativeSeparators(AppPaths::dataDirectoryPath())),
                               this);
    m_asideCopies->setObjectName(QStringLiteral("historyAsideCopies"));
    m_asideCopies->setWordWrap(true);
    m_asideCopies->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_asideCopies->setContentsMargins(12, 0, 12, 8);
    LabelStyle::fade(m_asideCopies, 0.88, WindowPalette::kSecondaryText);
    m_asideCopies->hide();
    column->addWidget(m_asideCopies);
    column->addWidget(new Divider(this));

    m_content = new QStackedWidget(this);
    m_scroll = new QScrollArea(m_content);
    m_scroll->setObjectName(QStringLiteral("historyList"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list = new QWidget(m_scroll);
    m_rowsLayout = new QVBoxLayout(m_list);
    m_rowsLayout->setContentsMargins(0, 6, 0, 6);
    m_rowsLayout->setSpacing(2);
    // The stretch stays the last item of the layout and pushes a short list to the top. Rows are
    // inserted at index 0 and up, which puts them before it.
    m_rowsLayout->addStretch();
    m_scroll->setWidget(m_list);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &HistoryView::showMoreRowsNearTheEnd);
    // The range is watched too, because a first page that fits the viewport leaves nothing to
    // scroll and valueChanged would not fire.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, &HistoryView::showMoreRowsNearTheEnd);
    m_content->addWidget(m_scroll);

    m_placeholder = new QWidget(m_content);
    m_placeholder->setObjectName(QStringLiteral("historyEmpty"));
    auto* empty = new QVBoxLayout(m_placeholder);
    empty->addStretch();
    m_placeholderIcon = new QLabel(m_placeholder);
    m_placeholderIcon->setAlignment(Qt::AlignCenter);
    empty->addWidget(m_placeholderIcon);
    auto* emptyText = new QLabel(L10n::text(QT_TRID_NOOP("history.empty")), m_placeholder);
    emptyText->setObjectName(QStringLiteral("historyEmptyText"));
    emptyText->setAlignment(Qt::AlignCenter);
    QFont font = emptyText->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.2);
    emptyText->setFont(font);
    LabelStyle::fade(emptyText, 1.0, WindowPalette::kSecondaryText);
    empty->addWidget(emptyText);
    empty->addStretch();
    m_content->addWidget(m_placeholder);
    column->addWidget(m_content, 1);
    column->addWidget(new Divider(this));

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(12, 8, 12, 8);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("historyCount"));
    LabelStyle::fade(m_count, 0.88, WindowPalette::kSecondaryText);
    footer->addWidget(m_count);
    footer->addStretch();
    column->addLayout(footer);

    // Draws the placeholder icon for the first time; a null event stands for this call and skips
    // the event handling.
    changeEvent(nullptr);
}

// The icon is a pixmap and the error label has a colour of its own, so neither follows a new
// palette by itself; both are made again here.
void HistoryView::changeEvent(QEvent* event)
{
    if (event) QWidget::changeEvent(event);
    if (event && event->type() != QEvent::PaletteChange) return;
    m_placeholderIcon->setPixmap(WindowGlyphs::pixmap(Glyph::Clock, WindowPalette::tertiaryText(palette()), 44, devicePixelRatioF()));
    if (m_error->isVisible()) showError(m_error->text());
}

QList<TranscriptionRecord> HistoryView::filter(const QList<TranscriptionRecord>& records, const QString& searchText)
{
    // An empty search returns the whole list as it is. Otherwise the matches keep the order of the
    // input, which rebuildRows relies on for the order of the rows.
    if (searchText.isEmpty()) return records;
    QList<TranscriptionRecord> found;
    for (const TranscriptionRecord& record : records)
        if (record.text.contains(searchText, Qt::CaseInsensitive)) found.append(record);
    return found;
}

QList<TranscriptionRecord> HistoryView::filteredRecords() const
{
    return filter(m_historyManager.records(), m_searchText);
}

// Serves both typing and calls from code. A new search starts again at one page, however far the
// previous list had grown.
void HistoryView::setSearchText(const QString& text)
{
    // Ends the loop with the search field: setText below emits textChanged, which calls this
    // method again with the text already stored. m_searchText must therefore be assigned before
    // setText.
    if (text == m_searchText) return;
    m_searchText = text;
    m_shownLimit = kPageSize;
    if (m_search->text() != text) m_search->setText(text);
    refresh();
}

// Runs on every change of the store or of the search. The count is that of the whole store, not of
// the matches.
void HistoryView::refresh()
{
    const bool any = !m_historyManager.records().isEmpty();
    const bool copies = m_historyManager.hasAsideCopies();
    m_export->setEnabled(any);
    // Damaged copies of the history file kept aside hold dictated text too: they are cleared with
    // the history, also when it is empty, and the window says they are there.
    m_clear->setEnabled(any || copies);
    m_asideCopies->setVisible(copies);
    m_count->setText(L10n::text(QT_TRID_NOOP("history.count %lld")).arg(m_historyManager.records().size()));
    rebuildRows();
}

// Makes the layout show the first m_shownLimit matches. With 250 matches and a limit of 100 it
// shows 100 rows and notes that more exist; at a limit of 300, mid() stops at the end, all 250 are
// shown and m_hasMoreRows becomes false.
void HistoryView::rebuildRows()
{
    const QList<TranscriptionRecord> matching = filteredRecords();
    const QList<TranscriptionRecord> records = matching.mid(0, m_shownLimit);
    QList<QUuid> ids;
    ids.reserve(records.size());
    for (const TranscriptionRecord& record : records) ids.append(record.id);
    // The placeholder appears both for an empty store and for a search without matches.
    m_content->setCurrentWidget(records.isEmpty() ? m_placeholder : static_cast<QWidget*>(m_scroll));
    m_hasMoreRows = matching.size() > records.size();
    // The ids stand for the content of the rows: with the same ids in the same order only the
    // markers are updated, and layout and scroll position are left alone.
    if (ids == m_shownIds) {
        refreshRowStates();
        return;
    }
    // A new first entry (a new dictation, another search, the first one deleted) shows the top.
    const bool sameTop = !ids.isEmpty() && !m_shownIds.isEmpty() && ids.first() == m_shownIds.first();
    // Read before the rows leave the layout, since the changes below can move the scroll bar.
    const int scrolled = m_scroll->verticalScrollBar()->value();
    m_shownIds = ids;

    // Rows are kept per record while it is in the store, so typing a search only moves them.
    m_list->setUpdatesEnabled(false);
    // removeWidget only takes the row out of the layout; it stays a child of m_list. rows()
    // returns a list of its own, so changing the layout does not disturb this loop.
    for (HistoryRowView* row : rows()) m_rowsLayout->removeWidget(row);
    QSet<QUuid> stored;
    for (const TranscriptionRecord& record : m_historyManager.records()) stored.insert(record.id);
    for (auto it = m_rowById.begin(); it != m_rowById.end();) {
        if (stored.contains(it.key())) {
            it.value()->hide();
            ++it;
            continue;
        }
        // Deferred: the row may be the one whose delete button is still handling its click.
        it.value()->hide();
        // The row leaves the hash at once, so nothing reaches it through m_rowById while it waits
        // to be deleted.
        it.value()->deleteLater();
        it = m_rowById.erase(it);
    }
    for (int i = 0; i < records.size(); ++i) {
        // operator[] adds a null pointer for an unknown id, and the reference lets makeRow's
        // result go straight into the hash. makeRow must not change the hash, or the reference
        // could dangle.
        HistoryRowView*& row = m_rowById[records[i].id];
        if (!row) row = makeRow(records[i]);
        m_rowsLayout->insertWidget(i, row);
        row->show();
    }
    refreshRowStates();
    m_list->setUpdatesEnabled(true);
    // Adding a page keeps the first id and so the reading position; a changed first id goes back
    // to 0.
    m_scroll->verticalScrollBar()->setValue(sameTop ? scrolled : 0);
}

// Adds one page when less than a viewport height is left below. With a maximum of 5000 and a
// viewport of 400, it acts from 4600 on. With a maximum of 0 the limit is negative, so it acts
// without any scrolling.
void HistoryView::showMoreRowsNearTheEnd()
{
    const QScrollBar* bar = m_scroll->verticalScrollBar();
    if (!m_hasMoreRows || bar->value() < bar->maximum() - m_scroll->viewport()->height()) return;
    // The limit must grow before the rebuild, which would otherwise find the same ids and add
    // nothing.
    m_shownLimit += kPageSize;
    rebuildRows();
}

// The row becomes a child of m_list, which owns it; rebuildRows puts it into the hash and the
// layout.
HistoryRowView* HistoryView::makeRow(const TranscriptionRecord& record)
{
    auto* row = new HistoryRowView(record, m_speech, m_list);
    const QUuid id = record.id;
    connect(row, &HistoryRowView::copyRequested, this, [this, row] { copyRecord(row->record()); });
    connect(row, &HistoryRowView::playRequested, this, [this, row] { togglePlayback(row->record()); });
    // The id is captured by value, so the deletion does not read from a row that the resulting
    // refresh may take away.
    connect(row, &HistoryRowView::deleteRequested, this, [this, id] { m_historyManager.deleteRecord(id); });
    return row;
}

// The stretch has no widget, so the cast gives null for it and it is left out.
QList<HistoryRowView*> HistoryView::rows() const
{
    QList<HistoryRowView*> found;
    for (int i = 0; i < m_rowsLayout->count(); ++i)
        if (auto* row = qobject_cast<HistoryRowView*>(m_rowsLayout->itemAt(i)->widget())) found.append(row);
    return found;
}

void HistoryView::refreshRowStates()
{
    // Hidden rows too: they show the right markers when a search brings them back.
    for (HistoryRowView* row : std::as_const(m_rowById)) {
        row->setCopied(m_copiedId && *m_copiedId == row->record().id);
        row->setPlayingRecordId(m_playingRecordId);
    }
}

void HistoryView::copyRecord(const TranscriptionRecord& record)
{
    m_clipboard.writeText(record.text);
    // Replaces the previous id, so at most one entry has the copy marker.
    m_copiedId = record.id;
    refreshRowStates();
    // Each copy clears its own marker only: a later copy of another entry keeps its marker.
    QTimer::singleShot(kCopyMarker, this, [this, id = record.id] {
        // If A is copied at 0 s and B at 1 s, A's timer finds B's id at 2 s and leaves it; B's own
        // timer clears it at 3 s.
        if (m_copiedId != id) return;
        m_copiedId.reset();
        refreshRowStates();
    });
}

void HistoryView::togglePlayback(const TranscriptionRecord& record)
{
    // Comes before the comparison, because both cases need silence: stopping this entry, and
    // starting it after another one or other speech.
    m_speech.stopAll();
    if (m_playingRecordId == record.id) {
        setPlayingRecordId(std::nullopt);
        return;
    }
    // The id is set before speaking, so the row has its marker and the monitor is armed when the
    // request goes out.
    setPlayingRecordId(record.id);
    m_speech.speakWithSystemVoice(record.text, record.language, m_appState.settings());
}

// The one place that changes the playing id, which keeps the rows and the monitor timer in step
// with it. Stopping the timer first means that no check stays pending once nothing is read.
void HistoryView::setPlayingRecordId(const std::optional<QUuid>& id)
{
    m_playingRecordId = id;
    refreshRowStates();
    m_playbackMonitor.stop();
    if (id) m_playbackMonitor.start(kFirstPlaybackCheck);
}

// The timer is single-shot, so each look arms the next one as long as speech goes on. When it has
// ended, clearing the id also ends the polling.
void HistoryView::monitorPlayback()
{
    if (!m_playingRecordId) return;
    if (!m_speech.isPlaying()) {
        setPlayingRecordId(std::nullopt);
        return;
    }
    m_playbackMonitor.start(kPlaybackCheck);
}

void HistoryView::exportHistory(ExportFormat format)
{
    const bool json = format == ExportFormat::Json;
    // The chooser may answer after the view is gone, so the callback holds a guarded pointer.
    // Without a path nothing is written.
    QPointer<HistoryView> self(this);
    m_chooseSave(this, json ? QStringLiteral("transcription-history.json") : QStringLiteral("transcription-history.txt"),
                 json ? QStringLiteral("JSON (*.json)") : L10n::text(QT_TRID_NOOP("history.textFiles")) + QStringLiteral(" (*.txt)"),
                 json ? QStringLiteral("json") : QStringLiteral("txt"), [self, format](std::optional<QString> path) {
                     if (self && path) self->writeExport(format, *path);
                 });
}

// Written off the GUI thread; the outcome shows once it is known, while the view is still there.
QCoro::Task<> HistoryView::writeExport(ExportFormat format, QString path)
{
    // Execution can resume after the view has been destroyed, so self is tested after the wait and
    // before any member is used. The path is taken by value because the coroutine needs it beyond
    // the caller's call.
    QPointer<HistoryView> self(this);
    auto writing = format == ExportFormat::Json ? m_historyManager.exportJSON(path) : m_historyManager.exportText(path);
    const Result<void, QString> written = co_await std::move(writing);
    if (!self) co_return;
    // A success hides the message of an earlier failed export.
    if (!written) showError(L10n::text(QT_TRID_NOOP("history.exportFailed %1")).arg(L10n::localisedSystemTexts(written.error())));
    else m_error->hide();
}

// The colour comes from the view's current palette, which is why changeEvent calls this again with
// the same text after a palette change.
void HistoryView::showError(const QString& text)
{
    QPalette colors = m_error->palette();
    colors.setColor(QPalette::WindowText, WindowGlyphs::destructive(palette()));
    m_error->setPalette(colors);
    m_error->setText(text);
    m_error->show();
}

void HistoryView::requestClear()
{
    // The guarded pointer becomes null when the message box is destroyed, so a second click while
    // it is open does not raise another.
    if (m_clearConfirmation) return;
    m_clearConfirmation = openClearHistoryConfirmation(this, QStringLiteral("historyClear"), m_historyManager.hasAsideCopies(),
                                                       [this] { m_historyManager.clearAll(); });
}
