// Line-end conversion of ASCII transfers, chunk by chunk.
#include <gtest/gtest.h>

#include "ftp/FtpLineEndConverter.h"
#include "tests/support/QtPrinters.h"

namespace {

QByteArray FromNetworkInPieces(const QByteArray& wire, qsizetype piece) {
    TFtpLineEndConverter converter;
    QByteArray result;
    for (qsizetype i = 0; i < wire.size(); i += piece) {
        // In place, with one byte of headroom before the chunk, as the client does it.
        QByteArray buffer = ' ' + wire.mid(i, piece);
        const qsizetype length =
            converter.FromNetwork(buffer.constData() + 1, buffer.size() - 1, buffer.data());
        EXPECT_LE(length, buffer.size());
        result += buffer.left(length);
    }
    return result + converter.FinishFromNetwork();
}

QByteArray ToNetworkInPieces(const QByteArray& local, qsizetype piece) {
    TFtpLineEndConverter converter;
    QByteArray result;
    QByteArray out;
    for (qsizetype i = 0; i < local.size(); i += piece) {
        const QByteArray chunk = local.mid(i, piece);
        converter.ToNetwork(chunk.constData(), chunk.size(), out);
        result += out;
    }
    return result;
}

struct TLineEndCase {
    const char* Id;
    QByteArray Wire;
    QByteArray Local;
};

class FtpLineEndsFromNetwork : public testing::TestWithParam<TLineEndCase> {};

TEST_P(FtpLineEndsFromNetwork, GiveTheLocalFormWhereverTheChunksSplit) {
    for (const qsizetype piece : {1, 2, 3, 5, 1000})
        EXPECT_EQ(FromNetworkInPieces(GetParam().Wire, piece), GetParam().Local)
            << GetParam().Id << " piece " << piece;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FtpLineEndsFromNetwork,
    testing::Values(TLineEndCase{"crlf", "a\r\nb\r\n", "a\nb\n"}, TLineEndCase{"lone_cr", "a\rb", "a\rb"},
                    TLineEndCase{"cr_cr_lf", "a\r\r\nb", "a\r\nb"}, TLineEndCase{"trailing_cr", "a\r", "a\r"},
                    TLineEndCase{"bare_lf", "a\nb", "a\nb"}, TLineEndCase{"only_crs", "\r\r\r", "\r\r\r"},
                    TLineEndCase{"empty", "", ""}, TLineEndCase{"crlf_start", "\r\nx", "\nx"}),
    [](const testing::TestParamInfo<TLineEndCase>& info) { return std::string(info.param.Id); });

class FtpLineEndsToNetwork : public testing::TestWithParam<TLineEndCase> {};

TEST_P(FtpLineEndsToNetwork, GiveCrLfWhereverTheChunksSplit) {
    for (const qsizetype piece : {1, 2, 3, 1000})
        EXPECT_EQ(ToNetworkInPieces(GetParam().Local, piece), GetParam().Wire)
            << GetParam().Id << " piece " << piece;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FtpLineEndsToNetwork,
    testing::Values(TLineEndCase{"lf", "a\r\nb\r\n", "a\nb\n"}, TLineEndCase{"crlf_kept", "a\r\nb", "a\r\nb"},
                    TLineEndCase{"lone_cr", "a\rb", "a\rb"}, TLineEndCase{"leading_lf", "\r\n\r\nx", "\n\nx"},
                    TLineEndCase{"empty", "", ""}),
    [](const testing::TestParamInfo<TLineEndCase>& info) { return std::string(info.param.Id); });

} // namespace
