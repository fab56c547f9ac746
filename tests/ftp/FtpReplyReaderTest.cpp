// The reply reader assembles RFC 959 replies from bytes fed in any pieces and refuses what is
// not a reply without crashing.
#include <gtest/gtest.h>

#include "tests/support/QtPrinters.h"

#include "ftp/FtpErrors.h"
#include "ftp/FtpReplyReader.h"

namespace {

QList<TFtpReply> ReadAll(const QByteArray& bytes, qsizetype pieceSize = 0) {
    TFtpReplyReader reader;
    if (pieceSize <= 0) {
        reader.Feed(bytes);
    } else {
        for (qsizetype i = 0; i < bytes.size(); i += pieceSize)
            reader.Feed(bytes.mid(i, pieceSize));
    }
    QList<TFtpReply> replies;
    while (reader.HasReply())
        replies.append(reader.TakeReply());
    return replies;
}

struct TReplyCase {
    const char* Id;
    QByteArray Wire;
    int Code;
    QStringList Text;
};

class FtpReplyReaderForms : public testing::TestWithParam<TReplyCase> {};

TEST_P(FtpReplyReaderForms, AssemblesOneReplyWhateverThePieces) {
    const TReplyCase& c = GetParam();
    for (const qsizetype piece : {0, 1, 2, 7}) {
        const QList<TFtpReply> replies = ReadAll(c.Wire, piece);
        ASSERT_EQ(replies.size(), 1) << c.Id << " piece " << piece;
        EXPECT_EQ(replies[0].Code, c.Code) << c.Id;
        EXPECT_EQ(replies[0].Text, c.Text) << c.Id << " piece " << piece;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, FtpReplyReaderForms,
    testing::Values(
        TReplyCase{"single", "226 Transfer complete.\r\n", 226, {"Transfer complete."}},
        TReplyCase{"lone_lf", "250 OK\n", 250, {"OK"}}, TReplyCase{"code_only", "200\r\n", 200, {""}},
        TReplyCase{"multi",
                   "211-Features:\r\n MDTM\r\n UTF8\r\n211 End\r\n",
                   211,
                   {"Features:", " MDTM", " UTF8", "End"}},
        // Inner lines may begin with other codes, with the same code and a hyphen, or be empty.
        TReplyCase{"inner_codes",
                   "230-Welcome\r\n220 not the end\r\n230-still going\r\n\r\n230 Done\r\n",
                   230,
                   {"Welcome", "220 not the end", "still going", "", "Done"}},
        TReplyCase{"inner_same_code_no_space", "214-Help\r\n214x\r\n214 End\n", 214, {"Help", "214x", "End"}},
        TReplyCase{"last_line_code_only", "211-Features\r\n UTF8\r\n211\r\n", 211, {"Features", " UTF8", ""}},
        TReplyCase{
            "utf8_text", "257 \"/\xC3\xA4\" created\r\n", 257, {QString::fromUtf8("\"/\xC3\xA4\" created")}}),
    [](const testing::TestParamInfo<TReplyCase>& info) { return std::string(info.param.Id); });

TEST(FtpReplyReader, KeepsRawLinesAndSeparatesRepliesThatArriveTogether) {
    const QList<TFtpReply> replies = ReadAll("426 Aborted.\r\n226-Abort\r\n226 done\r\n150 Opening");
    ASSERT_EQ(replies.size(), 2);
    EXPECT_EQ(replies[0].Code, 426);
    EXPECT_EQ(replies[1].Code, 226);
    EXPECT_EQ(replies[1].RawLines, (QStringList{"226-Abort", "226 done"}));
    EXPECT_EQ(replies[1].FormattedReply(), QStringLiteral("226-Abort\r\n226 done"));
}

TEST(FtpReplyReader, WaitsForTheEndOfAnOpenReply) {
    TFtpReplyReader reader;
    reader.Feed(QByteArray("211-Features\r\n UTF8\r\n"));
    EXPECT_FALSE(reader.HasReply());
    reader.Feed(QByteArray("211 End"));
    EXPECT_FALSE(reader.HasReply()); // the last line is not complete yet
    reader.Feed(QByteArray("\r\n"));
    EXPECT_TRUE(reader.HasReply());
}

TEST(FtpReplyReader, DecodesInvalidUtf8Losslessly) {
    const QList<TFtpReply> replies = ReadAll("257 \"/caf\xE9\"\r\n");
    ASSERT_EQ(replies.size(), 1);
    EXPECT_EQ(replies[0].Text[0].size(), 7);
    EXPECT_EQ(replies[0].Text[0].at(5).unicode(), 0xDCE9);
}

struct TBadCase {
    const char* Id;
    QByteArray Wire;
};

class FtpReplyReaderRefuses : public testing::TestWithParam<TBadCase> {};

TEST_P(FtpReplyReaderRefuses, WithAProtocolErrorInPrintableWords) {
    TFtpReplyReader reader;
    try {
        reader.Feed(GetParam().Wire);
        ADD_FAILURE() << GetParam().Id << " was accepted";
    } catch (const EFtpProtocolError& error) {
        for (const QChar c : error.Message())
            EXPECT_TRUE(c.unicode() >= 0x20 && c.unicode() != 0x7F) << GetParam().Id;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Bad, FtpReplyReaderRefuses,
    testing::Values(TBadCase{"letters", "abc hello\r\n"}, TBadCase{"two_digits", "22 hi\r\n"},
                    TBadCase{"four_digits", "2200 hi\r\n"}, TBadCase{"empty_line", "\r\n"},
                    TBadCase{"leading_space", " 220 hi\r\n"},
                    TBadCase{"binary", QByteArray("\x00\x01\x1b[2J\n", 7)},
                    TBadCase{"long_line_unterminated", QByteArray("220 ") + QByteArray(70 * 1024, 'x')},
                    TBadCase{"long_line", QByteArray("220 ") + QByteArray(70 * 1024, 'x') + "\r\n"}),
    [](const testing::TestParamInfo<TBadCase>& info) { return std::string(info.param.Id); });

TEST(FtpReplyReader, RefusesAReplyOfTooManyLines) {
    TFtpReplyReader reader;
    reader.Feed(QByteArray("211-start\r\n"));
    const QByteArray line(" feature\r\n");
    QByteArray many;
    for (int i = 0; i < TFtpReplyReader::MaxReplyLines; ++i)
        many += line;
    EXPECT_THROW(reader.Feed(many), EFtpProtocolError);
}

TEST(FtpReplyReader, RefusesAReplyOfTooManyBytes) {
    TFtpReplyReader reader;
    reader.Feed(QByteArray("211-start\r\n"));
    const QByteArray line = QByteArray(60 * 1024, 'y') + "\r\n";
    EXPECT_THROW(
        {
            for (int i = 0; i < 20; ++i)
                reader.Feed(line);
        },
        EFtpProtocolError);
}

// Random bytes, biased towards digits, blanks, hyphens and line ends, never crash the reader:
// they give replies or a protocol error, nothing else.
TEST(FtpReplyReader, SurvivesRandomBytes) {
    quint32 state = 12345;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 16;
    };
    const char alphabet[] = "0123456789 - \r\n\n2-1 x";
    int replies = 0;
    for (int round = 0; round < 2000; ++round) {
        TFtpReplyReader reader;
        try {
            for (int piece = 0; piece < 20; ++piece) {
                QByteArray bytes;
                const int length = int(next() % 40);
                for (int i = 0; i < length; ++i)
                    bytes.append(next() % 4 == 0 ? char(next()) : alphabet[next() % (sizeof alphabet - 1)]);
                reader.Feed(bytes);
                while (reader.HasReply()) {
                    const TFtpReply reply = reader.TakeReply();
                    EXPECT_GE(reply.Code, 0);
                    EXPECT_LE(reply.Code, 999);
                    EXPECT_EQ(reply.Text.size(), reply.RawLines.size());
                    ++replies;
                }
            }
        } catch (const EFtpProtocolError&) {
        }
    }
    EXPECT_GT(replies, 0);
}

TEST(FtpReplyReader, ResetForgetsAPartialReply) {
    TFtpReplyReader reader;
    reader.Feed(QByteArray("211-start\r\n half"));
    reader.Reset();
    reader.Feed(QByteArray("200 OK\r\n"));
    ASSERT_TRUE(reader.HasReply());
    EXPECT_EQ(reader.TakeReply().Code, 200);
}

} // namespace
