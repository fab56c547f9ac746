#pragma once
#include <QString>

// True when the text holds a character a reader would not see for what it is: an ASCII
// control character (NUL, ESC, CR, LF, tab ...) or a bidirectional formatting character that
// makes a name read differently from what it is.
inline bool HasHiddenCharacter(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7f || (u >= 0x202a && u <= 0x202e) || (u >= 0x2066 && u <= 0x2069) ||
            u == 0x200e || u == 0x200f || u == 0x061c)
            return true;
    }
    return false;
}
