#pragma once

#include <QColor>

class QLabel;
class QPalette;
class QPushButton;
class QWidget;

// The guide's look: accent colours tuned for light and dark themes, the text styles of its
// screens and its two button kinds. Everything derives from the widget's palette, so the screens
// follow the desktop theme.
namespace OnboardingStyle {

enum class Accent { Blue, Green, Orange, Red, Gray };

// Fill of symbols and prominent buttons.
QColor fill(Accent accent, const QPalette& palette);
// Text in that accent, readable on the window background.
QColor text(Accent accent, const QPalette& palette);
bool isDark(const QPalette& palette);

enum class Font { LargeTitle, Title, Title3, Headline, Body, Caption };
void setFont(QWidget* widget, Font font);

// The window text faded to the secondary or tertiary level.
void secondary(QLabel* label);
void tertiary(QLabel* label);
void colour(QLabel* label, Accent accent);

// A large filled button in the accent colour: the step's main action.
QPushButton* prominentButton(const char* key, const QString& objectName, QWidget* parent,
                             Accent accent = Accent::Blue);
void setButtonAccent(QPushButton* button, Accent accent);
// A large button in the desktop's own style: a secondary way on.
QPushButton* borderedButton(const char* key, const QString& objectName, QWidget* parent);

}  // namespace OnboardingStyle
