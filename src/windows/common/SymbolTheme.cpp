/*
 * Replaces only an empty or "hicolor" fallback theme, so any other fallback already set is kept.
 */
#include "windows/common/SymbolTheme.h"

#include <QIcon>

void useSymbolThemeFallback()
{
    const QString fallback = QIcon::fallbackThemeName();
    if (fallback.isEmpty() || fallback == QLatin1String("hicolor")) QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
}
