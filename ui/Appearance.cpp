/*
 * Keeps coloured text legible and sets up the application's look and language. ReadableOn measures
 * a colour against its background through ContrastRatio, which compares two Luminance values, and
 * shifts only the lightness until the contrast suffices. The remaining functions change
 * application-wide state: style and palette, default locale, and Qt's own translated texts.
 */
#include "ui/Appearance.h"

#include <QApplication>
#include <QColor>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <algorithm>
#include <cmath>

namespace quillot {

namespace {

// Undoes the sRGB curve per channel before weighting. The weights add up to 1, so black gives 0
// and white 1; alpha is ignored.
double Luminance(const QColor& colour) {
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

}  // namespace

// The order of the arguments does not matter. Equal colours give 1, black and white 1.05 / 0.05 =
// 21; the 0.05 also keeps black from dividing by zero.
double ContrastRatio(const QColor& first, const QColor& second) {
    const double a = Luminance(first);
    const double b = Luminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor ReadableOn(const QColor& colour, const QColor& background) {
    if (ContrastRatio(colour, background) >= kReadableContrast) return colour;
    // Towards whichever end of the lightness scale stands further from the background.
    const bool lighten =
        ContrastRatio(Qt::white, background) > ContrastRatio(Qt::black, background);
    const QColor hsl = colour.toHsl();
    float hue = 0;
    float saturation = 0;
    float lightness = 0;
    hsl.getHslF(&hue, &saturation, &lightness);
    // Small steps, so the colour moves no further than it must.
    for (int step = 1; step <= 100; ++step) {
        // From lightness 0.5, step 1 gives 0.505 or 0.495; step 100 reaches exactly 1 or 0.
        const float shifted = lighten ? lightness + (1.0F - lightness) * float(step) / 100.0F
                                      : lightness * (1.0F - float(step) / 100.0F);
        // In 8-bit steps, as the colour is drawn and written.
        const QColor exact = QColor::fromHslF(hue, saturation, shifted);
        const QColor candidate(exact.red(), exact.green(), exact.blue());
        if (ContrastRatio(candidate, background) >= kReadableContrast) return candidate;
    }
    // Reached when even the end of the scale misses the wanted contrast.
    return lighten ? QColor(Qt::white) : QColor(Qt::black);
}

QPalette DarkPalette() {
    // Without a colour group, setColor covers active, inactive and disabled widgets alike.
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(53, 53, 53));
    dark.setColor(QPalette::WindowText, QColor(220, 220, 220));
    dark.setColor(QPalette::Base, QColor(35, 35, 35));
    dark.setColor(QPalette::AlternateBase, QColor(60, 60, 60));
    dark.setColor(QPalette::Text, QColor(220, 220, 220));
    dark.setColor(QPalette::Button, QColor(53, 53, 53));
    dark.setColor(QPalette::ButtonText, QColor(220, 220, 220));
    dark.setColor(QPalette::ToolTipBase, QColor(35, 35, 35));
    dark.setColor(QPalette::ToolTipText, QColor(220, 220, 220));
    dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    return dark;
}

void UseDarkFusionTheme() {
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setPalette(DarkPalette());
}

void UseChineseLocale() {
    // Affects only QLocale objects default-constructed afterwards.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
}

bool InstallQtChineseTranslation() {
    // Static because Qt keeps just a pointer to an installed translator. After a failed load it
    // stays empty, so a later call tries again.
    static QTranslator translator;
    if (!translator.isEmpty()) return true;
    if (!translator.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        return false;
    }
    return QCoreApplication::installTranslator(&translator);
}

}  // namespace quillot
