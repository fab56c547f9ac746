#include "platform/TextFormat.h"

namespace {

// Reads "%N:s" starting after the '%' at pos; returns the argument index or -1.
int ReadIndexedPlaceholder(const QString& pattern, qsizetype& pos) {
    qsizetype cursor = pos;
    int index = 0;
    bool hasDigit = false;
    while (cursor < pattern.size() && pattern[cursor].isDigit() && cursor - pos < 6) {
        index = index * 10 + pattern[cursor].digitValue();
        hasDigit = true;
        ++cursor;
    }
    if (!hasDigit || cursor + 1 >= pattern.size() || pattern[cursor] != u':' ||
        pattern[cursor + 1].toLower() != u's')
        return -1;
    pos = cursor + 2;
    return index;
}

} // namespace

QString FormatText(const QString& pattern, const QStringList& args) {
    QString result;
    result.reserve(pattern.size() + 32);
    int nextArg = 0;
    for (qsizetype pos = 0; pos < pattern.size();) {
        const QChar ch = pattern[pos];
        if (ch != u'%' || pos + 1 >= pattern.size()) {
            result += ch;
            ++pos;
            continue;
        }
        const QChar kind = pattern[pos + 1];
        if (kind == u'%') {
            result += u'%';
            pos += 2;
        } else if (kind.toLower() == u's' && nextArg < args.size()) {
            result += args[nextArg++];
            pos += 2;
        } else {
            qsizetype cursor = pos + 1;
            const int index = ReadIndexedPlaceholder(pattern, cursor);
            if (index >= 0 && index < args.size()) {
                result += args[index];
                nextArg = index + 1;
                pos = cursor;
            } else {
                result += ch;
                ++pos;
            }
        }
    }
    return result;
}
