// Texts between the menu model (UTF-8 std::string) and Qt, and the model's colours.
#pragma once

#include <QColor>
#include <QString>

#include <cstdint>
#include <string>

namespace velmora::app {

inline QString Q(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string S(const QString& text) {
    return text.toUtf8().toStdString();
}

// A colour of the INI files and labels (0x00BBGGRR).
inline QColor colourOf(uint32_t bgr) {
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}

// A menu text without its "&" marks, as a tool tip shows it ("&&" is one "&").
QString withoutMnemonics(const QString& text);

} // namespace velmora::app
