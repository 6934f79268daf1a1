/*
 * Builds a small window that shows the dictation status, an optional notice and a button that
 * opens a menu handed in by the caller. Five AppState signals lead to one refresh, which reads the
 * whole status afresh through MenuBarView's static helpers, so wording and icon agree with the
 * menu's. Both refresh and showNotice end by fitting the height, since either can lengthen wrapped
 * text. A request to close the window minimises it instead.
 */
#include "app/LauncherWindow.h"

#include "windows/common/AppIcons.h"
#include "windows/common/LabelStyle.h"
#include "app/MenuBarView.h"
#include "model/AppState.h"
#include "base/L10n.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

LauncherWindow::LauncherWindow(AppState& appState, QMenu* menu, QWidget* parent)
    : QWidget(parent, Qt::Window), m_appState(appState)
{
    setObjectName(QStringLiteral("launcherWindow"));
    setWindowTitle(QStringLiteral("Parlanscribe"));
    setWindowIcon(AppIcons::icon(QStringLiteral("AppIcon")));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(14);

    auto* appIcon = new QLabel(this);
    appIcon->setPixmap(AppIcons::icon(QStringLiteral("AppIcon")).pixmap(QSize(48, 48), devicePixelRatioF()));
    layout->addWidget(appIcon, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* name = new QLabel(QStringLiteral("Parlanscribe"), this);
    QFont nameFont = name->font();
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.25);
    nameFont.setWeight(QFont::DemiBold);
    name->setFont(nameFont);
    texts->addWidget(name);

    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(6);
    m_statusIcon = new QLabel(this);
    m_statusIcon->setObjectName(QStringLiteral("launcherStatusIcon"));
    m_statusIcon->setFixedSize(16, 16);
    statusRow->addWidget(m_statusIcon, 0, Qt::AlignTop);
    m_statusText = new QLabel(this);
    m_statusText->setObjectName(QStringLiteral("launcherStatus"));
    // Shown literally: a status that happens to hold markup characters must not be read as rich
    // text.
    m_statusText->setTextFormat(Qt::PlainText);
    m_statusText->setWordWrap(true);  // error descriptions can be long
    statusRow->addWidget(m_statusText, 1);
    texts->addLayout(statusRow);

    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("launcherNotice"));
    m_notice->setTextFormat(Qt::RichText);
    m_notice->setWordWrap(true);
    // Takes no room until showNotice fills it; nothing here hides it again afterwards.
    m_notice->hide();
    texts->addWidget(m_notice);

    auto* hint = new QLabel(L10n::text("launcher.noTray"), this);
    hint->setObjectName(QStringLiteral("launcherHint"));
    hint->setWordWrap(true);
    LabelStyle::fade(hint, 0.9, 0.6);
    texts->addWidget(hint);
    layout->addLayout(texts, 1);

    m_menuButton = new QToolButton(this);
    m_menuButton->setObjectName(QStringLiteral("launcherMenuButton"));
    m_menuButton->setText(L10n::text("launcher.menu"));
    m_menuButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    // The button does not take ownership of the menu, so the caller must keep it alive as long as
    // this window can open it.
    m_menuButton->setMenu(menu);
    m_menuButton->setMinimumHeight(30);
    layout->addWidget(m_menuButton, 0, Qt::AlignVCenter);

    setMinimumWidth(380);
    setMaximumWidth(480);
    connect(&m_appState, &AppState::pipelineStatusChanged, this, &LauncherWindow::refresh);
    connect(&m_appState, &AppState::modelDownloadProgressChanged, this, &LauncherWindow::refresh);
    connect(&m_appState, &AppState::isModelDownloadingChanged, this, &LauncherWindow::refresh);
    connect(&m_appState, &AppState::isModelLoadedChanged, this, &LauncherWindow::refresh);
    connect(&m_appState, &AppState::keptRecognitionProgressChanged, this, &LauncherWindow::refresh);
    // The signals tell only of later changes, so the state at construction is read once here,
    // after the labels it writes to exist.
    refresh();
}

void LauncherWindow::setStatusIcon(const QIcon& icon)
{
    // The tray glyphs are drawn for a dark panel; give them a dark disc here so they read on any theme.
    const qreal ratio = devicePixelRatioF();
    // Sized in device pixels but painted in logical ones: at a ratio of 2 the pixmap is 32 by 32,
    // while the drawing below still works in 16 by 16.
    QPixmap badge(QSize(16, 16) * ratio);
    badge.setDevicePixelRatio(ratio);
    badge.fill(Qt::transparent);
    QPainter painter(&badge);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(44, 44, 50));
    painter.drawEllipse(QRectF(0, 0, 16, 16));
    // The 12-pixel glyph sits 2 pixels in from each side of the disc (2 + 12 + 2 = 16).
    icon.paint(&painter, QRect(2, 2, 12, 12));
    // Painting ends before the label takes its copy, as a pixmap must not be handed on while a
    // painter is active on it.
    painter.end();
    m_statusIcon->setPixmap(badge);
}

void LauncherWindow::showNotice(const QString& title, const QString& body)
{
    // Both parts are escaped because the label renders rich text: a "<" in a file name or an error
    // must appear as typed. The two-argument arg() fills both places in one pass, so a "%2" inside
    // the title is left alone.
    m_notice->setText(QStringLiteral("<b>%1</b><br>%2").arg(title.toHtmlEscaped(), body.toHtmlEscaped()));
    m_notice->show();
    fitHeight();
}

void LauncherWindow::refresh()
{
    m_statusText->setText(MenuBarView::statusLine(m_appState));
    setStatusIcon(AppIcons::icon(MenuBarView::iconName(m_appState.pipelineStatus())));
    fitHeight();
}

// Only ever grows the window. If the text needs 130 pixels and the height is 110, it becomes 130;
// when a shorter status later needs 90, it stays at 130, so it does not jump with each change and
// a height chosen by the user is not reduced.
void LauncherWindow::fitHeight()
{
    // A longer status wraps; make room for it rather than letting lines overlap.
    layout()->activate();
    const int needed = heightForWidth(width());
    if (needed > height()) resize(width(), needed);
}

void LauncherWindow::closeEvent(QCloseEvent* event)
{
    // The only way back into the application: keep it, out of the way.
    event->ignore();
    showMinimized();
}
