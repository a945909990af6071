#pragma once

// The program's look and language, the same in every window whatever the desktop sets.

#include <QColor>
#include <QPalette>

namespace quillot {

// Qt's own texts (the OK, Yes and No buttons) in Chinese, from Qt's zh_CN translation;
// false when that translation is not installed.
bool InstallQtChineseTranslation();

// Chinese dates, day and month names in every widget, whatever the desktop's locale.
void UseChineseLocale();

// The colours of a dark desktop theme.
QPalette DarkPalette();

// The contrast of two opaque colours as WCAG 2 measures it, from 1 to 21.
double ContrastRatio(const QColor& first, const QColor& second);

// The contrast every text of ours keeps against what lies behind it.
inline constexpr double kReadableContrast = 4.5;

// `colour`'s hue, darkened on a light background or lightened on a dark one just as far as
// it takes to reach kReadableContrast; `colour` itself where it is readable already. Our
// captions keep their meaning (green, red, blue) under any palette.
QColor ReadableOn(const QColor& colour, const QColor& background);

// Fusion with the dark palette, as a dark desktop theme gives; for looking at the windows.
void UseDarkFusionTheme();

}  // namespace quillot
