/*
 * Builds the queue pane and keeps one row widget for each file it is handed, matched by file id.
 * State comes in through setFiles, which reuses, makes or deletes rows, puts them in list order
 * and notices when a different file starts running. Actions go the other way: a row's signal
 * passes through the lambdas of makeRow and leaves the list with the file's id. Bringing a running
 * row into view is spread over setFiles, eventFilter and bringIntoView, which share
 * m_bringIntoView, because a new row has no usable geometry until the layout has run.
 */
#include "windows/filetranscription/FileListView.h"

#include "windows/filetranscription/FileListRow.h"
#include "windows/filetranscription/FileViewStyle.h"
#include "base/L10n.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

FileListView::FileListView(QWidget* parent) : MediaDropTarget(parent)
{
    setObjectName(QStringLiteral("fileList"));
    // paintEvent reads isTargeted() to draw the drop mark, so each change of it needs a repaint.
    // qOverload<> picks the update() that takes no arguments.
    connect(this, &MediaDropTarget::isTargetedChanged, this, qOverload<>(&QWidget::update));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = m_header = new QHBoxLayout;
    header->setContentsMargins(12, 8, 12, 8);
    auto* title = new QLabel(L10n::text(QT_TRID_NOOP("fileTranscription.files")), this);
    title->setObjectName(QStringLiteral("fileListTitle"));
    FileViewStyle::setHeadline(title);
    header->addWidget(title);
    header->addStretch();
    m_clearAll = FileViewStyle::flatButton(QStringLiteral("clearAllButton"), this);
    m_clearAll->setText(L10n::text(QT_TRID_NOOP("fileTranscription.clearAll")));
    FileViewStyle::setCaption(m_clearAll);
    connect(m_clearAll, &QPushButton::clicked, this, &FileListView::clearAllRequested);
    header->addWidget(m_clearAll);
    column->addLayout(header);
    m_divider = FileViewStyle::divider(this);
    column->addWidget(m_divider);

    m_body = new QStackedWidget(this);
    m_empty = new QWidget(m_body);
    m_empty->setObjectName(QStringLiteral("fileListEmpty"));
    auto* empty = new QVBoxLayout(m_empty);
    empty->setSpacing(8);
    empty->addStretch();
    m_emptyIcon = new QLabel(m_empty);
    m_emptyIcon->setAlignment(Qt::AlignCenter);
    empty->addWidget(m_emptyIcon);
    m_emptyText = new QLabel(L10n::text(QT_TRID_NOOP("fileTranscription.noFiles")), m_empty);
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setWordWrap(true);
    empty->addWidget(m_emptyText);
    empty->addStretch();
    m_body->addWidget(m_empty);

    m_scroll = new QScrollArea(m_body);
    m_scroll->setObjectName(QStringLiteral("fileListScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* rows = new QWidget;
    rows->setAutoFillBackground(false);
    m_rowLayout = new QVBoxLayout(rows);
    m_rowLayout->setContentsMargins(8, 4, 8, 4);
    m_rowLayout->setSpacing(4);
    // The stretch stays the last item: setFiles inserts rows from index 0 up, so they land in
    // front of it and a short list is pushed to the top.
    m_rowLayout->addStretch();
    m_scroll->setWidget(rows);
    // Installed after setWidget, so this filter runs before the scroll area's own one: Qt calls
    // the filter installed last first.
    rows->installEventFilter(this);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_body->addWidget(m_scroll);
    column->addWidget(m_body, 1);

    restyle();
    // Starting from an empty list hides Clear All and shows the empty note until the first files
    // come.
    setFiles({}, std::nullopt);
}

// `unused` begins as all current rows. Each file takes its row out of it, and what is left belongs
// to files no longer listed. With rows A, B, C and files B, D, B keeps its widget, D gets a new
// one, and A and C are deleted.
void FileListView::setFiles(const QList<TranscriptionFile>& files, const std::optional<QUuid>& selectedFileId,
                            std::optional<double> pace)
{
    QList<FileListRow*> ordered;
    QList<FileListRow*> unused = m_rows;
    for (const TranscriptionFile& file : files) {
        const bool selected = selectedFileId && *selectedFileId == file.id();
        const auto found = std::find_if(unused.begin(), unused.end(), [&](FileListRow* row) { return row->file().id() == file.id(); });
        if (found != unused.end()) {
            (*found)->setFile(file, selected, pace);
            ordered << *found;
            // The pointer is copied out before this, since erase invalidates the iterator.
            unused.erase(found);
        } else {
            ordered << makeRow(file, selected, pace);
        }
    }
    for (FileListRow* row : unused) delete row;
    // The queue never reorders, but keeping the layout in list order costs nothing.
    for (int i = 0; i < ordered.size(); ++i) {
        // For a new row this does nothing. Going from 0 up, the places before i are already final
        // when row i goes in.
        m_rowLayout->removeWidget(ordered[i]);
        m_rowLayout->insertWidget(i, ordered[i]);
    }
    m_rows = ordered;
    // A file that starts running is brought into view, so its progress can be followed.
    const auto running = std::find_if(m_rows.begin(), m_rows.end(),
                                      [](FileListRow* row) { return row->file().status == TranscriptionFileStatus::Processing; });
    const std::optional<QUuid> runningId = running != m_rows.end() ? std::optional((*running)->file().id()) : std::nullopt;
    // Only a change to another running file asks for a scroll. Without the comparison every later
    // update would pull the list back to the running row after the user had scrolled away.
    if (runningId && runningId != m_runningFileId) {
        m_bringIntoView = *running;
        // A row that already has its place is scrolled to at once. For a new one the call returns
        // early and the event filter tries again.
        bringIntoView();
    }
    m_runningFileId = runningId;
    m_clearAll->setVisible(!files.isEmpty());
    m_body->setCurrentWidget(files.isEmpty() ? m_empty : static_cast<QWidget*>(m_scroll));
}

int FileListView::heightForAllRows() const
{
    // Summed from the rows themselves: a row just made has no place in the layout until shown.
    const QMargins margins = m_rowLayout->contentsMargins();
    // Three rows of height 50 give 4 + 4 for the margins, 2 gaps of 4, and 150, so 166. The lower
    // bound of 0 keeps an empty list from subtracting a gap.
    int rows = margins.top() + margins.bottom() + m_rowLayout->spacing() * std::max<int>(0, int(m_rows.size()) - 1);
    // Before the first layout this can be zero or less; the rows' size hints are used then.
    const int width = m_scroll->viewport()->width() - margins.left() - margins.right();
    for (const FileListRow* row : m_rows)
        rows += row->hasHeightForWidth() && width > 0 ? row->heightForWidth(width) : row->sizeHint().height();
    return m_header->sizeHint().height() + m_divider->sizeHint().height() + rows;
}

// The new row becomes a child of the scrolled widget but gets no place in the layout; setFiles
// does that.
FileListRow* FileListView::makeRow(const TranscriptionFile& file, bool selected, std::optional<double> pace)
{
    auto* row = new FileListRow(file, selected, pace, m_scroll->widget());
    // The row's file id, read when the signal fires: the id never changes for a row.
    connect(row, &FileListRow::selectRequested, this, [this, row] { emit fileSelected(row->file().id()); });
    connect(row, &FileListRow::removeRequested, this, [this, row] { emit removeRequested(row->file().id()); });
    connect(row, &FileListRow::retryRequested, this, [this, row] { emit retryRequested(row->file().id()); });
    connect(row, &FileListRow::languageChosen, this,
            [this, row](TranscriptionLanguage language) { emit languageChanged(row->file().id(), language); });
    return row;
}

bool FileListView::eventFilter(QObject* watched, QEvent* event)
{
    // A new row gets its place only once the scroll area has grown the rows' widget, and the
    // scroll range follows after this filter (the scroll area's own runs later).
    if (watched == m_scroll->widget() && event->type() == QEvent::Resize && m_bringIntoView)
        QTimer::singleShot(0, this, &FileListView::bringIntoView);
    return QWidget::eventFilter(watched, event);
}

void FileListView::bringIntoView()
{
    if (!m_bringIntoView) return;
    const QRect place = m_bringIntoView->geometry();
    // Either sign means the layout has not placed the row yet: it is lower than its minimum, or it
    // reaches past the rows' widget. The request is then kept for the next resize. QRect::bottom()
    // is top + height - 1, so a row at 100 with height 50 ends at 149.
    if (place.height() < m_bringIntoView->minimumSizeHint().height() || place.bottom() >= m_scroll->widget()->height()) return;
    m_scroll->ensureWidgetVisible(m_bringIntoView, 0, 4);
    // The request is done; left set, it would scroll the list again at every later resize.
    m_bringIntoView = nullptr;
}

void FileListView::restyle()
{
    m_emptyIcon->setPixmap(FileViewStyle::symbol(QStringLiteral("text-x-generic-symbolic"), FileViewStyle::tertiary(this), 32,
                                                 devicePixelRatioF()));
    FileViewStyle::setTextColor(m_emptyText, FileViewStyle::secondary(this));
}

void FileListView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The null test covers a palette change that arrives before the constructor has made the icon.
    if (event->type() == QEvent::PaletteChange && m_emptyIcon) restyle();
}

void FileListView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(path, palette().color(QPalette::Base));
    if (isTargeted()) FileViewStyle::paintDropTarget(painter, QRectF(rect()), 8, true, this, 1, 4, 2);
}
