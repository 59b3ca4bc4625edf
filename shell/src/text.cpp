// Engine texts in and event texts out, never splitting a character.
#include "text.h"

#include <cstring>

#include "engine/protocol.h"

namespace shell::text {

QString fromEngine(const Variant& variant, const char* block, int maxUnits) {
    if (block == nullptr) {
        return QString();
    }
    // The bound keeps the read inside the block even when the engine left no terminator.
    QString text = QString::fromUtf8(block, qsizetype(strnlen(block, ENGINE_TEXT_SIZE - 1)));
    return variant.wide ? leftUnits(text, maxUnits) : text;
}

QString leftUnits(const QString& text, int maxUnits) {
    if (maxUnits <= 0) {
        return QString();
    }
    if (text.size() <= maxUnits) {
        return text;
    }
    qsizetype n = maxUnits;
    // A cut between the two halves of a surrogate pair drops the whole character: "ab" plus an
    // emoji is four units, and a limit of 3 gives "ab".
    if (text.at(n - 1).isHighSurrogate()) {
        --n;
    }
    return text.left(n);
}

QByteArray utf8Prefix(const QString& text, int maxBytes) {
    QByteArray bytes = text.toUtf8();
    if (maxBytes <= 0) {
        return QByteArray();
    }
    if (bytes.size() <= maxBytes) {
        return bytes;
    }
    // bytes.at(n) is the first byte left out. For "aé" (61 C3 A9) and a limit of 2 that is A9, so
    // the cut moves back to 1 and leaves "a".
    qsizetype n = maxBytes;
    // A continuation byte at the cut belongs to the character before it: cut before that one.
    while (n > 0 && (static_cast<unsigned char>(bytes.at(n)) & 0xC0) == 0x80) {
        --n;
    }
    return bytes.left(n);
}

int writeEventText(const Variant& variant, const QString& controlText, char* area, int areaSize) {
    // Also supplies the terminator, since at most areaSize - 1 bytes are copied over the zeros.
    std::memset(area, 0, size_t(areaSize));
    QByteArray bytes;
    int length = 0;
    if (variant.wide) {
        QString read = leftUnits(controlText, areaSize / 2 - 1);
        bytes = utf8Prefix(read, areaSize - 1);
        // The wide length counts UTF-16 units of what really fits. With an area of 16, seven euro
        // signs pass the unit limit of 7 but need 21 bytes; 15 are kept, and recounting them gives
        // 5.
        length = int(bytes.size() == read.toUtf8().size() ? read.size()
                                                          : QString::fromUtf8(bytes).size());
    } else {
        bytes = utf8Prefix(controlText, areaSize - 1);
        length = int(bytes.size());
    }
    std::memcpy(area, bytes.constData(), size_t(bytes.size()));
    return length;
}

QByteArray commandLineText(const Variant& variant, const std::string& line) {
    QByteArray bytes = QByteArray::fromStdString(line);
    // A line that is too long is dropped whole rather than cut.
    if (variant.wide && QString::fromUtf8(bytes).size() > kBlockUnits) {
        return QByteArray();
    }
    return bytes.size() < ENGINE_COMMAND_LINE_SIZE ? bytes : QByteArray();
}

std::string engineNameFrom(const std::string& line) {
    size_t first = line.find(',');
    if (first == std::string::npos) {
        return std::string();
    }
    size_t second = line.find(',', first + 1);
    if (second == std::string::npos) {
        return std::string();
    }
    size_t end = line.find(',', second + 1);
    // For "a,b,c,d" the commas lie at 1, 3 and 5, so one character, "c", is taken; without a third
    // comma the name runs to the end. Blanks are kept.
    std::string name = line.substr(second + 1, end == std::string::npos ? end : end - second - 1);
    return name.size() > size_t(kEngineNameMax) ? std::string() : name;
}

} // namespace shell::text
