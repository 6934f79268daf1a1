/*
 * Shows the general settings and carries each change to where it belongs. Controls call a setter,
 * the setter changes AppState, and the settingsChanged signal leads back to refresh(), which
 * writes the stored values into the controls; the history manager's signals reach refreshHistory()
 * in the same way. The controls therefore mirror the stored state and are not its source. Starting
 * at login takes one step more, since the system's entry must change before the setting does. The
 * services are held by reference and must outlive the tab.
 */
#include "windows/settings/GeneralSettingsTab.h"

#include "windows/common/MessageBoxes.h"
#include "windows/common/WindowPalette.h"
#include "dictation/HotkeyManager.h"
#include "model/AppState.h"
#include "model/InsertionMode.h"
#include "model/TranscriptionHistoryManager.h"
#include "platform/autostart/AutostartEntry.h"
#include "base/L10n.h"
#include "windows/settings/SettingsStyle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcGeneralSettingsTab, "com.parlanscribe.GeneralSettingsTab")

using SettingsStyle::Section;
using SettingsStyle::ToneLabel;

namespace {

// The hotkey in a soft rounded badge drawn from the text colour, so it suits either theme.
class KeyBadge final : public QLabel {
public:
    // The margins make the label larger than its text, which leaves room for the badge drawn
    // around it.
    explicit KeyBadge(QWidget* parent) : QLabel(parent)
    {
        setContentsMargins(8, 4, 8, 4);
        setTextInteractionFlags(Qt::NoTextInteraction);
    }

protected:
    // The badge is painted first and the label's text over it. The painter has to end before
    // QLabel::paintEvent opens its own, since a widget takes one active painter at a time.
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(WindowPalette::fadedText(palette(), 0.13f));
        // Half a point is taken off each side, so a 60 by 24 label gets a 59 by 23 badge whose
        // smoothed edge is not cut off at the widget's border.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        painter.end();
        QLabel::paintEvent(event);
    }
};

// Stands in for a key without a name in hotkeyText(), which relies on this code being named
// "Space".
constexpr qint64 kSpaceKeyCode = 49;

}  // namespace

GeneralSettingsTab::GeneralSettingsTab(AppState& appState, TranscriptionHistoryManager& historyManager,
                                       AutostartEntry& autostart, const HotkeyManager& hotkeys,
                                       std::function<void(const QString&)> openWindow, QWidget* parent)
    : QWidget(parent), m_appState(appState), m_historyManager(historyManager), m_autostart(autostart),
      m_hotkeys(hotkeys), m_openWindow(std::move(openWindow))
{
    setObjectName(QStringLiteral("generalSettingsTab"));
    QVBoxLayout* column = SettingsStyle::scrollingColumn(this);

    // 1. Recording: the hotkey.
    auto* recording = new Section(QT_TRID_NOOP("settings.section.recording"), nullptr, QStringLiteral("recordingSection"), this);
    m_hotkeyBadge = new KeyBadge(recording);
    m_hotkeyBadge->setObjectName(QStringLiteral("hotkeyBadge"));
    recording->addRow(SettingsStyle::labelledRow(L10n::text(QT_TRID_NOOP("settings.hotkey")), m_hotkeyBadge, recording));
    column->addWidget(recording);

    // 2. Text insertion.
    auto* insertion = new Section(QT_TRID_NOOP("settings.section.textInsertion"), "", QStringLiteral("textInsertionSection"), this);
    // The empty footer key above makes the section create a footer without text. A null key would
    // make footer() return null, and the next line needs the label.
    m_insertionDescription = insertion->footer();
    m_insertionDescription->setObjectName(QStringLiteral("insertionModeDescription"));
    m_insertionMode = new QComboBox(insertion);
    m_insertionMode->setObjectName(QStringLiteral("insertionMode"));
    // Items are added in the order of allCases(), and both setInsertionMode() and refresh()
    // translate between row and mode by that order. Sorting or filtering the list here would store
    // the wrong mode.
    for (InsertionMode mode : allCases<InsertionMode>()) m_insertionMode->addItem(displayName(mode));
    // activated comes from the user's choice alone, not from setCurrentIndex(), so refresh() can
    // set the row without writing the setting again.
    connect(m_insertionMode, &QComboBox::activated, this, &GeneralSettingsTab::setInsertionMode);
    insertion->addRow(SettingsStyle::labelledRow(L10n::text(QT_TRID_NOOP("settings.insertionMode")), m_insertionMode, insertion));
    column->addWidget(insertion);

    // 3. Interface.
    auto* interface = new Section(QT_TRID_NOOP("settings.section.interface"), QT_TRID_NOOP("settings.showIndicator.description"),
                                  QStringLiteral("interfaceSection"), this);
    m_showIndicator = new QCheckBox(L10n::text(QT_TRID_NOOP("settings.showIndicator")), interface);
    m_showIndicator->setObjectName(QStringLiteral("showFloatingIndicator"));
    // clicked rather than toggled, for the same reason: setChecked() in refresh() does not send
    // it. The login switch below depends on this too, or a mere refresh would rewrite the login
    // entry.
    connect(m_showIndicator, &QCheckBox::clicked, this, &GeneralSettingsTab::setShowFloatingIndicator);
    interface->addRow(m_showIndicator);
    column->addWidget(interface);

    // 4. Start at login.
    auto* autostartSection = new Section(QT_TRID_NOOP("settings.section.autostart"), nullptr, QStringLiteral("autostartSection"), this);
    m_launchAtLogin = new QCheckBox(L10n::text(QT_TRID_NOOP("settings.launchAtLogin")), autostartSection);
    m_launchAtLogin->setObjectName(QStringLiteral("launchAtLogin"));
    connect(m_launchAtLogin, &QCheckBox::clicked, this, &GeneralSettingsTab::setLaunchAtLogin);
    autostartSection->addRow(m_launchAtLogin);
    m_loginError = new ToneLabel(QString(), ToneLabel::Tone::Error, 0.9, autostartSection);
    m_loginError->setObjectName(QStringLiteral("launchAtLoginError"));
    m_loginError->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Takes no room in the section until refresh() finds a stored reason to show.
    m_loginError->hide();
    autostartSection->addRow(m_loginError);
    column->addWidget(autostartSection);

    // 5. History.
    auto* history = new Section(QT_TRID_NOOP("settings.section.history"), nullptr, QStringLiteral("historySection"), this);
    auto* historyRow = new QHBoxLayout;
    m_historyCount = new QLabel(history);
    m_historyCount->setObjectName(QStringLiteral("historyCount"));
    historyRow->addWidget(m_historyCount);
    historyRow->addStretch(1);
    m_viewHistory = new QPushButton(L10n::text(QT_TRID_NOOP("settings.history.view")), history);
    m_viewHistory->setObjectName(QStringLiteral("historyView"));
    connect(m_viewHistory, &QPushButton::clicked, this, [this] {
        // The callback may be empty; the click then does nothing.
        if (m_openWindow) m_openWindow(QStringLiteral("history"));
    });
    historyRow->addWidget(m_viewHistory);
    m_clearHistory = new QPushButton(L10n::text(QT_TRID_NOOP("settings.history.clearAll")), history);
    m_clearHistory->setObjectName(QStringLiteral("historyClearAll"));
    connect(m_clearHistory, &QPushButton::clicked, this, &GeneralSettingsTab::confirmClearHistory);
    historyRow->addWidget(m_clearHistory);
    history->addRow(historyRow);
    column->addWidget(history);
    column->addStretch(1);

    connect(&m_appState, &AppState::settingsChanged, this, &GeneralSettingsTab::refresh);
    // Copies kept aside can change without any record changing, and they decide whether clearing
    // is possible, so both signals lead to the same refresh.
    for (auto signal : {&TranscriptionHistoryManager::recordsChanged, &TranscriptionHistoryManager::asideCopiesChanged})
        connect(&m_historyManager, signal, this, &GeneralSettingsTab::refreshHistory);
    // Neither signal has to arrive for the tab to be filled: both parts are read once here, after
    // all the controls they touch exist.
    refresh();
    refreshHistory();
}

QString GeneralSettingsTab::hotkeyText(const HotkeyConfig& hotkey) const
{
    // An empty text means the key has no name; a named key is returned as it is.
    const QString text = m_hotkeys.combinationText(hotkey);
    if (!text.isEmpty()) return text;
    // Only a settings file edited by hand holds such a key; it is shown rather than hidden.
    QString modifiers = m_hotkeys.combinationText(HotkeyConfig{kSpaceKeyCode, hotkey.modifiers});
    // Removes the last five characters and keeps the plus sign before them: "Ctrl+Shift+Space"
    // becomes "Ctrl+Shift+", and the key code's text follows. Without modifiers "Space" becomes
    // empty and the key code's text stands alone.
    modifiers.chop(QStringLiteral("Space").size());
    return modifiers + L10n::format(QT_TRID_NOOP("settings.hotkey.keyCode %lld"), hotkey.keyCode);
}

void GeneralSettingsTab::setInsertionMode(int index)
{
    const QList<InsertionMode>& modes = allCases<InsertionMode>();
    // A combo box reports -1 for no row, so the index is checked at both ends before it picks a
    // mode.
    if (index < 0 || index >= modes.size()) return;
    const InsertionMode mode = modes[index];
    m_appState.changeSettings([mode](UserSettings& settings) { settings.insertionMode = mode; });
}

void GeneralSettingsTab::setShowFloatingIndicator(bool show)
{
    m_appState.changeSettings([show](UserSettings& settings) { settings.showFloatingIndicator = show; });
}

// The login entry is changed first and the setting only after that worked, so the stored value
// does not claim an entry that could not be written.
void GeneralSettingsTab::setLaunchAtLogin(bool on)
{
    const Result<void, AutostartError> changed = m_autostart.setEnabled(on);
    if (!changed) {
        qCWarning(lcGeneralSettingsTab) << "Launch at login change failed.";
        // Two texts are nested: the error's own message is filled with the system's detail, and
        // the result becomes the reason inside the general failure sentence.
        m_loginItemError = L10n::format(QT_TRID_NOOP("settings.launchAtLogin.error %@"),
                                        L10n::format(localisationKey(changed.error()), L10n::localisedSystemTexts(changed.error().detail)));
        // The switch shows the stored value again.
        refresh();
        return;
    }
    // Cleared before the settings change, so a refresh set off by that change already finds no
    // reason and hides the red text.
    m_loginItemError.reset();
    m_appState.changeSettings([on](UserSettings& settings) { settings.launchAtLogin = on; });
}

// Copies the stored settings into the controls. It can run at any time and any number of times,
// because none of these calls sends the signals the setters listen to.
void GeneralSettingsTab::refresh()
{
    const UserSettings& settings = m_appState.settings();
    m_hotkeyBadge->setText(hotkeyText(settings.hotkey));
    m_insertionMode->setCurrentIndex(int(allCases<InsertionMode>().indexOf(settings.insertionMode)));
    m_insertionDescription->setText(localizedDescription(settings.insertionMode));
    m_showIndicator->setChecked(settings.showFloatingIndicator);
    m_launchAtLogin->setChecked(settings.launchAtLogin);
    m_loginError->setText(m_loginItemError.value_or(QString()));
    m_loginError->setVisible(m_loginItemError.has_value());
}

void GeneralSettingsTab::refreshHistory()
{
    const auto count = m_historyManager.records().size();
    m_historyCount->setText(L10n::format(QT_TRID_NOOP("settings.history.count %lld"), count));
    // Viewing needs records, whereas clearing also accepts copies kept aside: with 0 records and
    // one such copy, View is off and Clear All is on.
    m_viewHistory->setEnabled(count > 0);
    // Damaged copies of the history file kept aside are cleared with it, also from an empty history.
    const bool anything = count > 0 || m_historyManager.hasAsideCopies();
    m_clearHistory->setEnabled(anything);
    // A confirmation left open while the history emptied elsewhere has nothing left to clear.
    if (!anything && m_clearConfirmation) m_clearConfirmation->reject();
}

void GeneralSettingsTab::confirmClearHistory()
{
    // One confirmation at a time. The pointer is a QPointer, so it turns null by itself once the
    // box is deleted, and the next click can open a new one.
    if (m_clearConfirmation) return;
    // Nothing is cleared here: clearAll() is handed over as the action to run. Whether copies are
    // kept aside is read as the box opens, so its wording reflects that moment.
    m_clearConfirmation = openClearHistoryConfirmation(this, QStringLiteral("clearHistory"), m_historyManager.hasAsideCopies(),
                                                       [this] { m_historyManager.clearAll(); });
}
