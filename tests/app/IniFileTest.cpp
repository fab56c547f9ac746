// Settings files: the reading rules of every value form and the in-place writing.
#include "app/IniFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/SkerryErrors.h"

namespace {

class IniFileTest : public ::testing::Test {
protected:
    QTemporaryDir Dir;

    QString PathOf(const QString& name) const { return Dir.filePath(name); }
    QString WithContent(const QByteArray& content, const QString& name = QStringLiteral("test.ini")) {
        QFile file(PathOf(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return file.fileName();
    }
    QByteArray ContentOf(const QString& path) const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

struct TReadCase {
    const char* Id;
    QByteArray Content;
    QString Expected; // "<default>" when the default comes back
};

class IniFileReadStringTest : public IniFileTest, public ::testing::WithParamInterface<TReadCase> {};

TEST_P(IniFileReadStringTest, ReadsTheValueByTheRules) {
    const TIniFile ini(WithContent(GetParam().Content));
    EXPECT_EQ(ini.ReadString(QStringLiteral("CONNECTION"), QStringLiteral("SERVERNAME"),
                             QStringLiteral("<default>")),
              GetParam().Expected);
}

const QByteArray LongValue = QByteArray(3000, 'a');

INSTANTIATE_TEST_SUITE_P(
    Cases, IniFileReadStringTest,
    ::testing::Values(
        TReadCase{"Plain", "[CONNECTION]\nSERVERNAME=ftp.example.org\n", "ftp.example.org"},
        TReadCase{"NamesIgnoreCase", "[connection]\nServerName=x\n", "x"},
        TReadCase{"BlanksAroundTrimmed", "[CONNECTION]\n  SERVERNAME  =  \t host  \t\n", "host"},
        TReadCase{"OnePairOfDoubleQuotes", "[CONNECTION]\nSERVERNAME=\"\"a b\"\"\n", "\"a b\""},
        TReadCase{"SingleQuotes", "[CONNECTION]\nSERVERNAME='a b'\n", "a b"},
        TReadCase{"UnmatchedQuoteKept", "[CONNECTION]\nSERVERNAME=\"a b\n", "\"a b"},
        TReadCase{"BlanksInsideQuotesKept", "[CONNECTION]\nSERVERNAME=\" a \"\n", " a "},
        TReadCase{"EmptyValueIsNotMissing", "[CONNECTION]\nSERVERNAME=\n", ""},
        TReadCase{"MissingKey", "[CONNECTION]\nUSERNAME=x\n", "<default>"},
        TReadCase{"KeyInOtherSection", "[OTHER]\nSERVERNAME=x\n", "<default>"},
        TReadCase{"CommentedOut", "[CONNECTION]\n;SERVERNAME=x\n", "<default>"},
        TReadCase{"EmptyFile", "", "<default>"},
        TReadCase{"FirstOfDuplicates", "[CONNECTION]\nSERVERNAME=first\nSERVERNAME=second\n", "first"},
        TReadCase{"CrLfLines", "[CONNECTION]\r\nSERVERNAME=x\r\n", "x"},
        TReadCase{"Utf8", "[CONNECTION]\nSERVERNAME=s\xc3\xa4ule\n", QStringLiteral("s\u00e4ule")},
        TReadCase{"At most 2047 characters", "[CONNECTION]\nSERVERNAME=" + LongValue + "\n",
                  QString(2047, u'a')}),
    [](const auto& info) { return QString::fromLatin1(info.param.Id).remove(u' ').toStdString(); });

TEST_F(IniFileTest, AMissingFileGivesTheDefaults) {
    const TIniFile ini(PathOf(QStringLiteral("absent.ini")));
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("d")),
              QStringLiteral("d"));
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("S"), QStringLiteral("K"), true));
    EXPECT_FALSE(ini.ReadBool(QStringLiteral("S"), QStringLiteral("K"), false));
}

struct TBoolCase {
    const char* Id;
    QByteArray Line; // the PASSIVE line, or empty for none
    bool ExpectedWithDefaultTrue;
    bool ExpectedWithDefaultFalse;
};

class IniFileReadBoolTest : public IniFileTest, public ::testing::WithParamInterface<TBoolCase> {};

TEST_P(IniFileReadBoolTest, TakesTheValueAsAnInteger) {
    const TIniFile ini(WithContent("[CONNECTION]\n" + GetParam().Line + "\n"));
    EXPECT_EQ(ini.ReadBool(QStringLiteral("CONNECTION"), QStringLiteral("PASSIVE"), true),
              GetParam().ExpectedWithDefaultTrue);
    EXPECT_EQ(ini.ReadBool(QStringLiteral("CONNECTION"), QStringLiteral("PASSIVE"), false),
              GetParam().ExpectedWithDefaultFalse);
}

INSTANTIATE_TEST_SUITE_P(Cases, IniFileReadBoolTest,
                         ::testing::Values(TBoolCase{"Zero", "PASSIVE=0", false, false},
                                           TBoolCase{"One", "PASSIVE=1", true, true},
                                           TBoolCase{"Five", "PASSIVE=5", true, true},
                                           TBoolCase{"Negative", "PASSIVE=-1", true, true},
                                           TBoolCase{"HexOne", "PASSIVE=0x1", true, true},
                                           TBoolCase{"HexZero", "PASSIVE=0x0", false, false},
                                           TBoolCase{"DollarHex", "PASSIVE=$fF", true, true},
                                           TBoolCase{"DollarZero", "PASSIVE=$00", false, false},
                                           TBoolCase{"QuotedZero", "PASSIVE=\"0\"", false, false},
                                           TBoolCase{"BlanksAroundZero", "passive =  0 ", false, false},
                                           TBoolCase{"Empty", "PASSIVE=", true, false},
                                           TBoolCase{"Word", "PASSIVE=yes", true, false},
                                           TBoolCase{"WordFalse", "PASSIVE=false", true, false},
                                           TBoolCase{"TrailingLetters", "PASSIVE=0abc", true, false},
                                           TBoolCase{"HexPrefixOnly", "PASSIVE=0x", true, false},
                                           TBoolCase{"HexDigitsWithoutPrefix", "PASSIVE=ff", true, false},
                                           TBoolCase{"Missing", "", true, false}),
                         [](const auto& info) { return std::string(info.param.Id); });

TEST_F(IniFileTest, WritingReplacesInPlaceAndKeepsEverythingElse) {
    const QByteArray before = "; my sites\n"
                              "\n"
                              "[Other]\n"
                              "SERVERNAME = elsewhere\n"
                              "a line that is no entry\n"
                              "\n"
                              "[connection]\n"
                              "ServerName = \"old\"\n"
                              "# note\n"
                              "PASSWORD=kept as it is\n"
                              "[Tail]\n"
                              "Z=\xff\xfe raw bytes\n"
                              "; last words";
    TIniFile ini(WithContent(before));
    ini.WriteString(QStringLiteral("CONNECTION"), QStringLiteral("SERVERNAME"), QStringLiteral("new"));
    ini.WriteBool(QStringLiteral("CONNECTION"), QStringLiteral("PASSIVE"), false);
    ini.WriteString(QStringLiteral("NEW"), QStringLiteral("K"), QStringLiteral("v"));
    EXPECT_EQ(ContentOf(ini.FileName()), QByteArray("; my sites\n"
                                                    "\n"
                                                    "[Other]\n"
                                                    "SERVERNAME = elsewhere\n"
                                                    "a line that is no entry\n"
                                                    "\n"
                                                    "[connection]\n"
                                                    "ServerName=new\n"
                                                    "# note\n"
                                                    "PASSWORD=kept as it is\n"
                                                    "PASSIVE=0\n"
                                                    "[Tail]\n"
                                                    "Z=\xff\xfe raw bytes\n"
                                                    "; last words\n"
                                                    "[NEW]\n"
                                                    "K=v\n"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("connection"), QStringLiteral("servername"), {}),
              QStringLiteral("new"));
}

TEST_F(IniFileTest, NewLinesFollowTheFilesLineEnds) {
    TIniFile ini(WithContent("[A]\r\nX=1\r\n\r\n"));
    ini.WriteString(QStringLiteral("A"), QStringLiteral("Y"), QStringLiteral("2"));
    ini.WriteString(QStringLiteral("B"), QStringLiteral("Z"), QStringLiteral("3"));
    EXPECT_EQ(ContentOf(ini.FileName()), QByteArray("[A]\r\nX=1\r\nY=2\r\n\r\n[B]\r\nZ=3\r\n"));
}

TEST_F(IniFileTest, WritingCreatesAMissingFileAndReadsBack) {
    TIniFile ini(PathOf(QStringLiteral("new.ini")));
    ini.WriteString(QStringLiteral("CONNECTION"), QStringLiteral("HOMEDIR"),
                    QStringLiteral("/pub/\u00fcber"));
    ini.WriteBool(QStringLiteral("CONNECTION"), QStringLiteral("PASSIVE"), true);
    EXPECT_EQ(ContentOf(ini.FileName()), QByteArray("[CONNECTION]\nHOMEDIR=/pub/\xc3\xbc"
                                                    "ber\nPASSIVE=1\n"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("CONNECTION"), QStringLiteral("HOMEDIR"), {}),
              QStringLiteral("/pub/\u00fcber"));
}

TEST_F(IniFileTest, AFileThatCannotBeWrittenRaisesUnableToWrite) {
    const QString path = PathOf(QStringLiteral("missing-folder/site.ini"));
    TIniFile ini(path);
    try {
        ini.WriteString(QStringLiteral("CONNECTION"), QStringLiteral("SERVERNAME"), QStringLiteral("x"));
        FAIL() << "no error raised";
    } catch (const EIniFileError& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("Unable to write to ") + path);
    }
    EXPECT_FALSE(QFile::exists(path));
}

// Whatever is written reads back as it was: a value that the reading rules would change
// (blanks at its ends, a pair of enclosing quotes) is written quoted, any other as it stands.
TEST_F(IniFileTest, EveryValueReadsBackAsWritten) {
    const struct {
        const char* Id;
        QString Value;
        QByteArray Line; // as it stands in the file
    } cases[] = {
        {"Plain", QStringLiteral("/pub"), "K=/pub"},
        {"Empty", QString(), "K="},
        {"TrailingBlank", QStringLiteral("/My Docs "), "K=\"/My Docs \""},
        {"LeadingTab", QStringLiteral("\tx"), "K=\"\tx\""},
        {"OnlyBlanks", QStringLiteral("   "), "K=\"   \""},
        {"DoubleQuoted", QStringLiteral("\"a\""), "K=\"\"a\"\""},
        {"SingleQuoted", QStringLiteral("'a'"), "K=\"'a'\""},
        {"LoneQuote", QStringLiteral("\""), "K=\""},
        {"QuoteInside", QStringLiteral("a\"b"), "K=a\"b"},
        {"MixedQuotes", QStringLiteral("\"a'"), "K=\"a'"},
        {"NoBreakSpaceAtTheEnd", QStringLiteral("x\u00a0"), "K=\"x\xc2\xa0\""},
    };
    for (const auto& c : cases) {
        TIniFile ini(PathOf(QStringLiteral("%1.ini").arg(QLatin1String(c.Id))));
        ini.WriteString(QStringLiteral("S"), QStringLiteral("K"), c.Value);
        EXPECT_EQ(ContentOf(ini.FileName()), "[S]\n" + c.Line + "\n") << c.Id;
        EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("<default>")),
                  c.Value)
            << c.Id;
    }
}

// A value holding CR or LF would become lines of its own and could set other keys: it is
// refused with a message naming the key, and the file stays as it was.
TEST_F(IniFileTest, AValueWithALineBreakIsNeverWritten) {
    const QByteArray before = "[CONNECTION]\nHOMEDIR=/pub\nPASSIVE=1\n";
    TIniFile ini(WithContent(before));
    for (const QString& value : {QStringLiteral("/x\nPASSIVE=0"), QStringLiteral("/x\rTLS=0"),
                                 QStringLiteral("/x\r\n[OPTIONS]\r\nFILECOMMANDS=1")}) {
        try {
            ini.WriteString(QStringLiteral("CONNECTION"), QStringLiteral("HOMEDIR"), value);
            ADD_FAILURE() << "no error raised";
        } catch (const EIniFileError& error) {
            EXPECT_EQ(error.Message(),
                      QStringLiteral("The value for HOMEDIR holds a line break; nothing was written"));
        }
    }
    EXPECT_EQ(ContentOf(ini.FileName()), before);
}

} // namespace
