#pragma once
#include <QByteArray>
#include <QString>

// One settings file of the INI kind, read and written key by key the way the classic profile
// functions do it:
// - section and key names match without regard to letter case;
// - a value is read without the blanks around it and without one pair of enclosing quotes
//   (double or single), and at most its first 2,047 characters are read;
// - a Boolean is written as "1" or "0" and read as an integer (decimal, or hexadecimal after
//   "0x" or "$"), any non-zero number meaning true; missing or non-numeric gives the default;
// - writing a key replaces its value in place, or adds the key (and its section) when absent,
//   keeps every other byte of the file and reaches the disk before the call returns;
// - a value that would not read back as it stands (blanks at its ends, a pair of enclosing
//   quotes) is written inside double quotes, so that it reads back exactly;
// - a value holding CR or LF is never written: it would become lines of its own, which could
//   set other keys.
// Files are UTF-8. Nothing is cached: every call reads the file anew.
class TIniFile {
public:
    static constexpr int MaxValueLength = 2047;

    explicit TIniFile(const QString& fileName);

    QString FileName() const { return FFileName; }

    QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
    bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;
    // Both raise EIniFileError "Unable to write to %s" when the file cannot be written, and
    // (WriteString) when the value holds a line break, naming the key.
    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteBool(const QString& section, const QString& key, bool value);
    // Raises EIniFileError naming the key when the value cannot be written (a line break), so
    // that a caller can check every value before it writes any.
    static void CheckValue(const QString& key, const QString& value);

private:
    QString FFileName;

    QByteArray ReadContent() const;
    void WriteContent(const QByteArray& content);
};
