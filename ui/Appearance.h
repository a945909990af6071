#pragma once

// The program's look and language, the same in every window whatever the desktop sets.

#include <QPalette>

namespace quillot {

// Qt's own texts (the OK, Yes and No buttons) in Chinese, from Qt's zh_CN translation;
// false when that translation is not installed.
bool InstallQtChineseTranslation();

// Chinese dates, day and month names in every widget, whatever the desktop's locale.
void UseChineseLocale();

// The colours of a dark desktop theme.
QPalette DarkPalette();

// Fusion with the dark palette, as a dark desktop theme gives; for looking at the windows.
void UseDarkFusionTheme();

}  // namespace quillot
