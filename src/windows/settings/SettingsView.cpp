/*
 * Joins a strip of tab buttons to a stack of pages, with AppState deciding which one is shown. A
 * click only stores the chosen tab; the change signal then leads to showSelectedTab(), which
 * checks the button and switches the page, so a change made elsewhere takes the same path. The
 * table of tabs drives the buttons, the page order and the icons, and the tab's enum value links
 * them as button id and map key. The constructor must fill buttons and pages before the first
 * showSelectedTab().
 */
#include "windows/settings/SettingsView.h"

#include "model/AppState.h"
#include "base/L10n.h"
#include "windows/common/Divider.h"
#include "windows/settings/AboutTab.h"
#include "windows/settings/GeneralSettingsTab.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

struct TabRow {
    SettingsTab tab;
    const char* labelKey;
    const char* icon;  // freedesktop icon name
    const char* objectName;
};
// The order of rows is the order on screen. Every tab that can be selected needs a row, since its
// button is looked up by tab value and used directly.
constexpr TabRow kTabs[] = {
    {SettingsTab::General, QT_TRID_NOOP("settings.tab.general"), "preferences-system", "settingsTab_general"},
    {SettingsTab::Transcription, QT_TRID_NOOP("settings.tab.transcription"), "audio-input-microphone", "settingsTab_transcription"},
    {SettingsTab::Dictionary, QT_TRID_NOOP("settings.tab.dictionary"), "accessories-dictionary", "settingsTab_dictionary"},
    {SettingsTab::Tts, QT_TRID_NOOP("settings.tab.tts"), "audio-volume-high", "settingsTab_tts"},
    {SettingsTab::About, QT_TRID_NOOP("settings.tab.about"), "help-about", "settingsTab_about"},
};
static_assert(std::size(kTabs) == 5);

constexpr int kIconSize = 22;

// A theme icon redrawn in one colour, so the outlined symbols suit light and dark windows alike.
QIcon tinted(const char* name, const QColor& color, qreal ratio)
{
    // The outlined variant is preferred, then the plain icon; if the theme has neither, the button
    // shows its text alone.
    QIcon icon = QIcon::fromTheme(QLatin1String(name) + QStringLiteral("-symbolic"));
    if (icon.isNull()) icon = QIcon::fromTheme(QLatin1String(name));
    if (icon.isNull()) return {};
    QPixmap pixmap = icon.pixmap(QSize(kIconSize, kIconSize), ratio);
    QPainter painter(&pixmap);
    // SourceIn keeps the icon's transparency and replaces its colours, so the shape remains and a
    // half-transparent edge stays half transparent.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // The rectangle is in device pixels while the painter counts in points: at ratio 2 it is 44
    // wide on a 22-point pixmap. The excess is clipped and the whole icon is covered.
    painter.fillRect(pixmap.rect(), color);
    painter.end();
    return QIcon(pixmap);
}

}  // namespace

// The login entry moves into the member here, leaving services.autostart empty, which is why the
// general tab is given *m_autostart. It must not be null.
SettingsView::SettingsView(Services services, Options options, QWidget* parent)
    : QWidget(parent), m_appState(services.appState), m_autostart(std::move(services.autostart)),
      m_onAppear(std::move(options.onAppear))
{
    setObjectName(QStringLiteral("settings"));
    setWindowTitle(L10n::text(QT_TRID_NOOP("window.settings.title")));
    setFixedSize(kWidth, kHeight);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("settingsTabs"));
    auto* stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(8, 6, 8, 6);
    stripLayout->setSpacing(2);
    stripLayout->addStretch(1);
    m_tabs = new QButtonGroup(this);
    // Checking one button unchecks the others, so showSelectedTab() never has to clear the
    // previous one.
    m_tabs->setExclusive(true);
    for (const TabRow& row : kTabs) {
        auto* button = new QToolButton(strip);
        button->setObjectName(QLatin1String(row.objectName));
        button->setText(L10n::text(row.labelKey));
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIconSize(QSize(kIconSize, kIconSize));
        button->setMinimumWidth(84);
        // The enum value is the button's id; the click handler casts it back, and the lookups
        // below use it as well.
        m_tabs->addButton(button, int(row.tab));
        stripLayout->addWidget(button);
    }
    stripLayout->addStretch(1);
    column->addWidget(strip);
    column->addWidget(new Divider(this));  // under the tab strip

    m_pages = new QStackedWidget(this);
    m_pageOf[SettingsTab::General] = new GeneralSettingsTab(services.appState, services.historyManager, *m_autostart,
                                                            services.hotkeys, std::move(options.openWindow), m_pages);
    m_pageOf[SettingsTab::Transcription] =
        new TranscriptionSettingsTab(services.appState, std::move(options.llmActions), options.modelInUse, m_pages);
    // Runs a builder at once, with the stack as parent. A missing builder or a null result gives a
    // blank page, so each tab has a page and the map holds no null.
    const auto hosted = [this](const std::function<QWidget*(QWidget*)>& build) {
        QWidget* page = build ? build(m_pages) : nullptr;
        return page ? page : new QWidget(m_pages);
    };
    m_pageOf[SettingsTab::Dictionary] = hosted(options.dictionaryTab);
    m_pageOf[SettingsTab::Tts] = hosted(options.speechTab);
    m_pageOf[SettingsTab::About] = new AboutTab(services.updateManager, m_pages);
    for (const TabRow& row : kTabs) m_pages->addWidget(m_pageOf[row.tab]);
    column->addWidget(m_pages, 1);

    // Only a click writes the field; opening the window never does.
    connect(m_tabs, &QButtonGroup::idClicked, this, [this](int id) { m_appState.setSelectedSettingsTab(SettingsTab(id)); });
    // Setting a button checked sends no idClicked, so this way back from the state cannot start a
    // loop.
    connect(&m_appState, &AppState::selectedSettingsTabChanged, this, &SettingsView::showSelectedTab);
    paintTabIcons();
    showSelectedTab();
}

QWidget* SettingsView::page(SettingsTab tab) const
{
    // at() throws for a tab without a page, where operator[] would quietly add a null one.
    return m_pageOf.at(tab);
}

QToolButton* SettingsView::tabButton(SettingsTab tab) const
{
    return qobject_cast<QToolButton*>(m_tabs->button(int(tab)));
}

void SettingsView::showSelectedTab()
{
    const SettingsTab tab = m_appState.selectedSettingsTab();
    m_tabs->button(int(tab))->setChecked(true);
    m_pages->setCurrentWidget(m_pageOf.at(tab));
}

void SettingsView::paintTabIcons()
{
    // The colour is fixed into the pixmaps, unlike text, which follows the palette by itself.
    // changeEvent() therefore has to draw them again after a theme change.
    const QColor color = palette().color(QPalette::WindowText);
    for (const TabRow& row : kTabs) m_tabs->button(int(row.tab))->setIcon(tinted(row.icon, color, devicePixelRatioF()));
}

void SettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Called on every show event, not once per window, so the callback has to bear being repeated;
    // it may also be empty.
    if (m_onAppear) m_onAppear();
}

void SettingsView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) paintTabIcons();
}
