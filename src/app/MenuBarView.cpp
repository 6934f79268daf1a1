/*
 * Builds the application's menu once and then keeps its entries in step with AppState, the history
 * and the update manager. Signals from these lead to three refreshes: one for the status line and
 * recording entry, one for the transcription section, and a full one that runs both and also sets
 * the language marks and the update entry. User choices go the other way, through the callbacks in
 * Actions or straight to the settings, clipboard and update manager. The static helpers turn a
 * status into text, icon name or colour, and hold no state, so other views can share them.
 */
#include "app/MenuBarView.h"

#include "windows/common/LabelStyle.h"
#include "base/L10n.h"
#include "base/Log.h"
#include "dictation/HotkeyManager.h"
#include "dictation/UpdateManager.h"
#include "model/AppState.h"
#include "model/TranscriptionHistoryManager.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QWidgetAction>

#include <algorithm>

Q_LOGGING_CATEGORY(lcMenu, "com.parlanscribe.MenuBarView")

namespace {

// Width in pixels of the wrapped labels, and the limit at which the last transcription is cut.
constexpr int kMenuTextWidth = 300;

// Menu texts treat "&" as a mnemonic marker; dictated text must show as it is.
QString menuText(QString text)
{
    // For example "R&D" becomes "R&&D", which the menu draws as "R&D"; unescaped, the ampersand
    // would vanish and underline the D. Apply it last, once the text has its final length.
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

QPixmap dot(const QColor& color, qreal devicePixelRatio)
{
    // Device pixels: 8 logical pixels at a ratio of 2 give a 16 by 16 pixmap, so the dot stays
    // sharp.
    QPixmap pixmap(QSize(8, 8) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(0, 0, 8, 8));
    return pixmap;
}

// A line of the menu that is not a button (status, section headers, live text). It stays enabled:
// a disabled widget action would grey out the status dot and the live text.
QLabel* addLabel(QMenu* menu, QWidgetAction*& action, const char* objectName, int topMargin = 2)
{
    auto* holder = new QWidget(menu);
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(12, topMargin, 12, 2);
    auto* label = new QLabel(holder);
    label->setObjectName(QLatin1String(objectName));
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    layout->addStretch();
    // Handed back through the reference so that the caller can show or hide the whole line later,
    // not just the label.
    action = new QWidgetAction(menu);
    // The action takes ownership of the holder, and with it the label that is returned.
    action->setDefaultWidget(holder);
    menu->addAction(action);
    return label;
}

QLabel* styleHeader(QLabel* label)
{
    LabelStyle::fade(label, 0.82, 0.5);
    QFont font = label->font();
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

void styleCaption(QLabel* label)
{
    LabelStyle::fade(label, 0.9, 0.7);
}

}  // namespace

MenuBarView::MenuBarView(AppState& appState, TranscriptionHistoryManager& historyManager, UpdateManager& updateManager,
                         const HotkeyManager& hotkeyManager, Actions actions, QObject* parent)
    : QObject(parent), m_appState(appState), m_historyManager(historyManager), m_updateManager(updateManager),
      m_hotkeyManager(hotkeyManager), m_actions(std::move(actions)), m_menu(std::make_unique<QMenu>())
{
    // Must come before the connections and the first refresh: both use the actions and labels that
    // build() creates.
    build();
    connect(&m_appState, &AppState::pipelineStatusChanged, this, &MenuBarView::refresh);
    connect(&m_appState, &AppState::currentTranscriptionChanged, this, &MenuBarView::refreshTranscription);
    // Settings hold both the language and the hotkey, so the language marks and the recording
    // entry may both be out of date; hence the full refresh.
    connect(&m_appState, &AppState::settingsChanged, this, &MenuBarView::refresh);
    connect(&m_appState, &AppState::modelDownloadProgressChanged, this, &MenuBarView::refreshStatus);
    connect(&m_appState, &AppState::isModelDownloadingChanged, this, &MenuBarView::refreshStatus);
    connect(&m_appState, &AppState::isModelLoadedChanged, this, &MenuBarView::refreshStatus);
    connect(&m_appState, &AppState::keptRecognitionProgressChanged, this, &MenuBarView::refreshStatus);
    connect(&m_historyManager, &TranscriptionHistoryManager::recordsChanged, this, &MenuBarView::refreshTranscription);
    connect(&m_updateManager, &UpdateManager::canCheckForUpdatesChanged, m_checkForUpdates, &QAction::setEnabled);
    refresh();
}

MenuBarView::~MenuBarView() = default;

QString MenuBarView::iconName(const PipelineStatus& status)
{
    // No default case, so a compiler that checks enum switches can point out a newly added kind.
    // Loading and Inserting share the resting icon with Idle.
    switch (status.kind()) {
    case PipelineStatus::Kind::Error: return QStringLiteral("MenuBarIconError");
    case PipelineStatus::Kind::Recording:
    case PipelineStatus::Kind::Transcribing:
    case PipelineStatus::Kind::Retranscribing: return QStringLiteral("MenuBarIconActive");
    case PipelineStatus::Kind::Idle:
    case PipelineStatus::Kind::Loading:
    case PipelineStatus::Kind::Inserting: break;
    }
    return QStringLiteral("MenuBarIcon");
}

QColor MenuBarView::statusColor(PipelineStatus::Kind kind)
{
    switch (kind) {
    case PipelineStatus::Kind::Inserting: return QColor(0x30, 0xa4, 0x6c);
    case PipelineStatus::Kind::Loading: return QColor(0xf5, 0x9e, 0x0b);
    case PipelineStatus::Kind::Idle: return QColor(0x8e, 0x8e, 0x93);
    case PipelineStatus::Kind::Recording:
    case PipelineStatus::Kind::Transcribing:
    case PipelineStatus::Kind::Retranscribing:
    case PipelineStatus::Kind::Error: break;
    }
    return QColor(0xe5, 0x48, 0x4d);
}

// The order of the tests decides which message wins: a running download first, then Idle without a
// model, then Idle with a kept dictation in progress, and last the state's own text. The missing
// model must be tested before the kept dictation, as both apply to Idle.
QString MenuBarView::statusLine(const AppState& appState)
{
    const PipelineStatus& status = appState.pipelineStatus();
    if (const std::optional<int> percent = modelDownloadPercent(appState))
        return L10n::format("status.downloadingModel", QString::number(*percent));
    // Idle is "Ready" only with a model to dictate with: before the first-run guide's model step,
    // or while it runs, there is none.
    if (status.kind() == PipelineStatus::Kind::Idle && !appState.isModelLoaded())
        return L10n::text("status.modelNotLoaded");
    // Between the user's dictations, which it gives way to, a dictation kept from an earlier run
    // is being recognised: the user learns why the machine is busy, and how far it is.
    if (const std::optional<double>& kept = appState.keptRecognitionProgress(); kept && status.kind() == PipelineStatus::Kind::Idle) {
        // A negative value stands for progress that cannot be given as a percentage, so the text
        // goes without one.
        if (*kept < 0) return L10n::text("status.recognisingKeptDictation");
        // Clamped, then cut rather than rounded: 0.456 gives 45, and 100 appears only once the
        // value reaches 1.
        return L10n::format("status.recognisingKeptDictation.progress", QString::number(int(std::clamp(*kept, 0.0, 1.0) * 100)));
    }
    return appState.statusText();
}

std::optional<int> MenuBarView::modelDownloadPercent(const AppState& appState)
{
    // From before the first byte (0 %) to the download's end; loading a file that is present is none.
    if (appState.pipelineStatus().kind() != PipelineStatus::Kind::Loading || !appState.isModelDownloading()) return std::nullopt;
    // Cut rather than rounded, so 0.999 still shows 99 and 100 means the download has reached its
    // end.
    return int(std::clamp(appState.modelDownloadProgress(), 0.0, 1.0) * 100);
}

// True only for the three errors that concern the model itself; a status with no error, or with
// another kind, gives false.
bool MenuBarView::offersModelRetry(const PipelineStatus& status)
{
    const std::optional<AppError>& error = status.appError();
    return error
        && (error->kind() == AppError::Kind::ModelNotFound || error->kind() == AppError::Kind::ModelCorrupted
            || error->kind() == AppError::Kind::ModelUnavailable);
}

// Counts graphemes, not QChars, so an emoji or an accented letter made of several units is never
// split. With "hello" and a length of 3 the finder steps back from 5 to 4, 3 and 2, and the result
// is "llo". When the start is reached within the count, as for short or empty text, the whole text
// is returned.
QString MenuBarView::lastCharacters(const QString& text, int length)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    for (int i = 0; i < length; ++i)
        if (finder.toPreviousBoundary() <= 0) return text;
    return text.mid(finder.position());
}

QString MenuBarView::hotkeyText() const
{
    return m_hotkeyManager.combinationText(m_appState.settings().hotkey);
}

void MenuBarView::call(const std::function<void()>& action)
{
    // A callback may be left unset in Actions; its entry then does nothing, where calling an empty
    // std::function would throw.
    if (action) action();
}

QAction* MenuBarView::addItem(const char* key, const char* iconTheme, const char* objectName, std::function<void()> action)
{
    QAction* item = m_menu->addAction(QIcon::fromTheme(QLatin1String(iconTheme)), L10n::text(key));
    item->setObjectName(QLatin1String(objectName));
    // The callback is moved into the connection, so the entry keeps its own copy and does not look
    // at m_actions again.
    connect(item, &QAction::triggered, this, [action = std::move(action)] { call(action); });
    return item;
}

void MenuBarView::build()
{
    QMenu* menu = m_menu.get();
    menu->setObjectName(QStringLiteral("menuBarMenu"));
    // Menus do not show their actions' tooltips by default; the last transcription and the
    // unavailable update entry rely on theirs.
    menu->setToolTipsVisible(true);

    // Status line: a coloured dot and the status text.
    {
        auto* holder = new QWidget(menu);
        auto* row = new QHBoxLayout(holder);
        row->setContentsMargins(12, 6, 12, 4);
        row->setSpacing(7);
        m_statusDot = new QLabel(holder);
        m_statusDot->setObjectName(QStringLiteral("statusDot"));
        // As tall as the first line of the status, so a wrapped status keeps the dot beside its start.
        m_statusDot->setFixedSize(8, QFontMetrics(m_menu->font()).height());
        m_statusDot->setAlignment(Qt::AlignCenter);
        row->addWidget(m_statusDot, 0, Qt::AlignTop);
        m_statusText = new QLabel(holder);
        m_statusText->setObjectName(QStringLiteral("statusText"));
        m_statusText->setTextFormat(Qt::PlainText);
        // Error descriptions say what to do and can be long.
        m_statusText->setWordWrap(true);
        // Wrapping needs a set width: without it a long error would be free to stretch the menu.
        m_statusText->setFixedWidth(kMenuTextWidth);
        styleCaption(m_statusText);
        row->addWidget(m_statusText, 1, Qt::AlignLeft | Qt::AlignTop);
        auto* status = new QWidgetAction(menu);
        status->setObjectName(QStringLiteral("statusLine"));
        status->setDefaultWidget(holder);
        menu->addAction(status);
    }
    menu->addSeparator();

    // This text is only the starting one: refreshStatus swaps it between start and stop and adds
    // the hotkey.
    m_toggle = addItem("menu.startRecording", "media-record", "toggleRecording", m_actions.onToggleRecording);
    m_retryModelDownload = addItem("menu.retryModelDownload", "view-refresh", "retryModelDownload",
                                   m_actions.onRetryModelDownload);
    menu->addSeparator();

    QWidgetAction* header = nullptr;
    styleHeader(addLabel(menu, header, "languageHeader"))->setText(L10n::text("menu.language"));
    auto* languages = new QActionGroup(menu);
    languages->setExclusive(true);
    for (TranscriptionLanguage language : allCases<TranscriptionLanguage>()) {
        QAction* item = menu->addAction(displayName(language));
        item->setObjectName(QStringLiteral("language.") + toString(language));
        item->setCheckable(true);
        languages->addAction(item);
        // Uses triggered, not toggled: refresh() calls setChecked, which emits toggled, and that
        // would write the settings back on each refresh. Only a choice by the user emits
        // triggered.
        connect(item, &QAction::triggered, this, [this, language] { selectLanguage(language); });
        m_languages[language] = item;
    }
    menu->addSeparator();

    // From here to the separator is the section that refreshTranscription shows, hides and fills;
    // header, live text, last text and separator are kept as members for that.
    m_transcriptionHeaderLabel = addLabel(menu, m_transcriptionHeader, "transcriptionHeader");
    styleHeader(m_transcriptionHeaderLabel);
    m_liveTextLabel = addLabel(menu, m_liveText, "liveText");
    m_liveTextLabel->setWordWrap(true);
    m_liveTextLabel->setFixedWidth(kMenuTextWidth);
    styleCaption(m_liveTextLabel);
    // Clicking copies the full record, not the shortened text the entry shows; its label here is
    // replaced once there is a record.
    m_lastText = addItem("menu.lastTranscription", "edit-copy", "lastTranscription", [this] { copyNewestRecord(); });
    m_transcriptionSeparator = menu->addSeparator();

    QWidgetAction* toolsHeader = nullptr;
    styleHeader(addLabel(menu, toolsHeader, "toolsHeader"))->setText(L10n::text("menu.tools"));
    addItem("menu.history", "document-open-recent", "history", m_actions.onOpenHistory);
    addItem("menu.transcribeFile", "document-open", "transcribeFile", m_actions.onOpenFileTranscription);
    addItem("menu.textToSpeech", "audio-volume-high", "textToSpeech", m_actions.onOpenTextToSpeech);
    addItem("menu.dictionary", "accessories-dictionary", "dictionary", m_actions.onOpenDictionary);
    menu->addSeparator();

    // No key equivalents: the menu opens from the tray or the launcher's button, where none would act.
    addItem("menu.settings", "preferences-system", "settings", m_actions.onOpenSettings);
    m_checkForUpdates = addItem("menu.checkForUpdates", "system-software-update", "checkForUpdates",
                                [this] { m_updateManager.checkForUpdates(); });
    if (!m_updateManager.feedUsable()) {
        // Disabled for good in this build: the entry says why instead of looking broken.
        m_checkForUpdates->setText(menuText(L10n::text(QT_TRID_NOOP("menu.checkForUpdates.unavailable"))));
        m_checkForUpdates->setToolTip(L10n::text(QT_TRID_NOOP("update.error.noFeed")));
    }
    menu->addSeparator();
    addItem("menu.quit", "application-exit", "quit", m_actions.onQuit);

    // A label inside a widget action keeps the menu's text colour only if told so.
    for (QLabel* label : menu->findChildren<QLabel*>()) label->setAutoFillBackground(false);
}

void MenuBarView::refresh()
{
    refreshStatus();
    const TranscriptionLanguage current = m_appState.settings().language;
    // The settings decide which language is marked, so a change made elsewhere shows here as well.
    for (auto& [language, item] : m_languages) item->setChecked(language == current);
    // The signal reports only changes to this, so the present value is also read here, which
    // covers the first refresh.
    m_checkForUpdates->setEnabled(m_updateManager.canCheckForUpdates());
    refreshTranscription();
}

void MenuBarView::refreshStatus()
{
    const PipelineStatus& status = m_appState.pipelineStatus();
    m_statusDot->setPixmap(dot(statusColor(status.kind()), m_menu->devicePixelRatioF()));
    m_statusText->setText(statusLine(m_appState));
    // A load that failed (the download, a damaged file) can be tried again from here, without a restart.
    m_retryModelDownload->setVisible(offersModelRetry(status));

    const bool active = m_appState.isActive();
    const QString hotkey = hotkeyText();
    QString text = L10n::text(active ? "menu.stopRecording" : "menu.startRecording");
    if (!hotkey.isEmpty()) text += QStringLiteral(" (%1)").arg(hotkey);
    // Escaped as a whole after the hotkey is added, so an ampersand in the key combination is
    // shown too.
    m_toggle->setText(menuText(text));
    m_toggle->setIcon(QIcon::fromTheme(QLatin1String(active ? "media-playback-stop" : "media-record")));
}

// The section has three states: while dictation is active, the header and the live text;
// otherwise, with a record in the history, the header and that record; with neither, nothing, not
// even the separator. The live text and the last transcription are never shown together.
void MenuBarView::refreshTranscription()
{
    const bool active = m_appState.isActive();
    const bool hasRecord = !m_historyManager.records().isEmpty();
    // A widget action's widget is not hidden with its action while the menu is closed.
    m_transcriptionHeader->setVisible(active || hasRecord);
    m_transcriptionHeader->defaultWidget()->setVisible(active || hasRecord);
    m_transcriptionSeparator->setVisible(active || hasRecord);
    m_transcriptionHeaderLabel->setText(L10n::text(active ? "menu.transcription" : "menu.lastTranscription"));

    m_liveText->setVisible(active);
    m_liveText->defaultWidget()->setVisible(active);
    if (active) {
        const QString& live = m_appState.currentTranscription();
        // Until the first words arrive a placeholder stands in, so the line is not blank. After
        // that only the end of the text is shown, where the newest words are.
        m_liveTextLabel->setText(live.isEmpty() ? L10n::text("common.speaking") : lastCharacters(live));
    }

    m_lastText->setVisible(!active && hasRecord);
    if (!active && hasRecord) {
        // Two lines' worth at most; the newest words are kept when it has to be cut.
        const QString tail = lastCharacters(m_historyManager.records().first().text).simplified();
        // Elided on the left, so the end of the text survives. The simplified() above has already
        // turned line breaks and runs of spaces into single spaces, which keeps the entry on one
        // line.
        const QString shown = m_menu->fontMetrics().elidedText(tail, Qt::ElideLeft, kMenuTextWidth);
        // Escaped only after the cut: earlier, the doubled ampersands would count towards the
        // width, and the cut could split a pair.
        m_lastText->setText(menuText(shown));
        // Not escaped, since tooltips have no mnemonics and would show "&&" as it stands.
        m_lastText->setToolTip(tail);
    }
}

void MenuBarView::selectLanguage(TranscriptionLanguage language)
{
    // Does not touch the check marks itself; they follow through settingsChanged and refresh().
    m_appState.changeSettings([language](UserSettings& settings) { settings.language = language; });
    qCInfo(lcMenu).noquote() << "Dictation language set to" << toString(language);
}

void MenuBarView::copyNewestRecord()
{
    // first() must not be called on an empty list, and the history may have been emptied since the
    // entry was last shown.
    if (m_historyManager.records().isEmpty()) return;
    const QString text = m_historyManager.records().first().text;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    auto* data = new QMimeData;
    data->setText(text);
    // The clipboard takes ownership of the data, so it must not be deleted here.
    clipboard->setMimeData(data);
    // The dictated words are private to the user, so they reach the log only through
    // Log::redacted.
    qCInfo(lcMenu).noquote() << "Copied the latest transcription:" << Log::redacted(text);
}
