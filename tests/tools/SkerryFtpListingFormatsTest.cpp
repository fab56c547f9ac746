// skerry-ftp ls against a server that sends the LIST output of one system family: every
// entry shows up with its kind, size and name; header and summary lines do not.
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/support/ScriptedFtpServer.h"

namespace {

struct TFormatCase {
    const char* Id;
    QByteArray Syst;               // the server's SYST reply
    QByteArray Listing;            // what LIST sends
    std::vector<QByteArray> Lines; // "d|f TAB size TAB name", sorted
};

void PrintTo(const TFormatCase& c, std::ostream* out) {
    *out << c.Id;
}

std::string CaseName(const ::testing::TestParamInfo<TFormatCase>& info) {
    return info.param.Id;
}

// The tool is built beside the test executables; SKERRY_BIN_DIR names that folder when set.
QString ToolPath() {
    const QString dir = qEnvironmentVariable("SKERRY_BIN_DIR");
    return QDir(dir.isEmpty() ? QCoreApplication::applicationDirPath() : dir)
        .filePath(QStringLiteral("skerry-ftp"));
}

const TFormatCase Cases[] = {
    {"Unix",
     "215 UNIX Type: L8\r\n",
     "total 24\r\n"
     "drwxr-xr-x  2 anna staff  4096 2024-03-09 14:05 Reports\r\n"
     "-rw-r--r--  1 anna staff  8192 2024-03-09 14:05:33.123456789 +0100 notes.txt\r\n"
     "-rw-r--r--1 1000 120  9. M\xc3\xa4rz 2023 gr\xc3\xbc\xc3\x9f"
     "e.txt\r\n"
     "-rw-r--r-- 1 anna staff 300 3\xe6\x9c\x88  9\xe6\x97\xa5 24:00 cjk.txt\r\n"
     "-rw-r--r-- 1 anna staff 7 Mar 09, 2023 14:05 comma date.txt\r\n"
     "lrwxrwxrwx 1 anna staff 7 9 Mar 14:05:33 2023 www -> /var/www/\r\n",
     {"d\t4096\tReports", "d\t7\twww",
      "f\t120\tgr\xc3\xbc\xc3\x9f"
      "e.txt",
      "f\t300\tcjk.txt", "f\t7\tcomma date.txt", "f\t8192\tnotes.txt"}},
    {"UnixOtherDates",
     "215 UNIX Type: L8\r\n",
     "drwxr-xr-x 4 anna staff 4096 29 Jul 02:27 2014 Invoices\r\n"
     "-rw-r--r-- 1 anna staff 100 4 12 07:45 month-number.txt\r\n"
     "-rw-r--r-- 1 anna staff 101 11-03  1999 month-day.txt\r\n"
     "-rw-r--r-- 1 anna staff 102 2001/05/17 09:30 slashes.txt\r\n"
     "-rw-r--r-- 1 anna staff 103 17-05-2001 09:30 day-first.txt\r\n"
     "-rw-r--r-- 1 anna staff 104 2001.05.17 dots.txt\r\n"
     "-rw-r--r-- 1 anna staff 105 17-may-01 month-name.txt\r\n"
     "-rw-r--r-- 1 anna staff 106 17. Mai, 09:30 german.txt\r\n"
     "-rw-r--r-- 1 anna staff 107 3\x8c\x8e  9\x93\xfa 14:05 shift-jis.txt\r\n"
     "-rw-r--r-- 1 anna staff 108 3\xbf\xf9  9\xc0\xcf 14:05 euc-kr.txt\r\n"
     "-rw-r--r-- 1 anna staff 109 no-date.txt\r\n"
     "-rw-r--r-- 1 anna longgroup123456 Mar  9  2023 glued.txt\r\n"
     "-rw-r--r-- 1 anna staff 12.5k Mar  9  2023 unit.txt\r\n"
     "  1234567    16 -rw-r--r-- 1 anna staff 110 Mar  9  2023 inode.txt\r\n",
     {"d\t4096\t2014 Invoices", "f\t\tglued.txt", "f\t\tunit.txt", "f\t100\tmonth-number.txt",
      "f\t101\tmonth-day.txt", "f\t102\tslashes.txt", "f\t103\tday-first.txt", "f\t104\tdots.txt",
      "f\t105\tmonth-name.txt", "f\t106\tgerman.txt", "f\t107\tshift-jis.txt", "f\t108\teuc-kr.txt",
      "f\t109\tno-date.txt", "f\t110\tinode.txt"}},
    {"UnixNumericMode",
     "215 UNIX Type: L8\r\n",
     "0040755 500 101 4096 1021234567 Reports\r\n"
     "100644 500 101 2345 1021234567 notes.txt\r\n",
     {"d\t4096\tReports", "f\t2345\tnotes.txt"}},
    {"NetWare",
     "215 NETWARE Type: L8\r\n",
     "d [RWCEAFMS] anna                      512 Mar 09 14:05    Reports\r\n"
     "- [RWCEAFMS] anna                     8192 Mar 09  2023    notes.txt\r\n",
     {"d\t512\tReports", "f\t8192\tnotes.txt"}},
    {"Dos",
     "215 Windows_NT\r\n",
     "2024-03-09  14:05       <DIR>          Reports\r\n"
     "09.03.2024  14:05         1.048.576 big.bin\r\n"
     "03-09-24  02:05PM              8192 notes.txt\r\n"
     "04/14/2000  03:47 PM    <DIR>          Old Reports\r\n"
     "2024/03/09  14:05                 77 slashes.txt\r\n",
     {"d\t\tOld Reports", "d\t\tReports", "f\t1048576\tbig.bin", "f\t77\tslashes.txt", "f\t8192\tnotes.txt"}},
    {"Os2",
     "215 OS/2\r\n",
     "        8192    A          03-09-23   14:05  notes.txt\r\n"
     "       36611    A          05-17-101  10:57  later.txt\r\n"
     "           0           DIR   03-09-23   14:05  REPORTS\r\n",
     {"d\t\tREPORTS", "f\t36611\tlater.txt", "f\t8192\tnotes.txt"}},
    {"WindowsSsh",
     "215 Windows_NT\r\n",
     "206876  Apr 04, 2000 21:06 notes.txt\r\n"
     "     0  Apr 04, 2000 21:06 Reports/\r\n",
     {"d\t\tReports", "f\t206876\tnotes.txt"}},
    {"Router",
     "215 UNIX Type: L8\r\n",
     "config.cfg  1014196  06/03/04  Thur.   10:20:03\r\n"
     "boot log.txt      512  25/12/23  Mon     08:00:00\r\n",
     {"f\t1014196\tconfig.cfg", "f\t512\tboot log.txt"}},
    {"Eplf",
     "215 UNIX Type: L8\r\n",
     "+i8675.309,m1678370733,/,\tReports\r\n"
     "+m1678370733,r,s8192,\tnotes.txt\r\n",
     {"d\t\tReports", "f\t8192\tnotes.txt"}},
    {"Vms",
     "215 VMS OpenVMS V8.4\r\n",
     "\r\n"
     "Directory DISK$USER:[ANNA]\r\n"
     "\r\n"
     "NOTES.TXT;3            12/16       9-MAR-2023 14:05:33  [STAFF,ANNA]   (RWED,RWED,RE,)\r\n"
     "A_NAME_FAR_TOO_LONG_FOR_THE_COLUMN_OF_NAMES.TXT;2\r\n"
     "                        5/6        9-MAR-2023 14:05:33  [STAFF,ANNA]   (RWED,RWED,RE,)\r\n"
     "NOTES.TXT;2            11/16       8-MAR-2023 10:00:00  [STAFF,ANNA]   (RWED,RWED,RE,)\r\n"
     "REPORTS.DIR;1           1/3        9-MAR-2023 14:05:33  [STAFF,ANNA]   (RWED,RWED,RE,E)\r\n"
     "README.TXT;1                1      9-MAR-2023\r\n"
     "BIG.DAT;1                2KB      9-MAR-2023 14:05\r\n"
     "[ANNA.SUB]OTHER.TXT;1       3      9-MAR-2023 14:05\r\n"
     "SECRET.TXT;1   %RMS-E-PRV, insufficient privilege or file protection violation\r\n"
     "\r\n"
     "Total of 8 files, 18/25 blocks.\r\n",
     {"d\t\tREPORTS", "f\t\tBIG.DAT;1", "f\t\tSECRET.TXT;1", "f\t1536\tOTHER.TXT;1",
      "f\t2560\tA_NAME_FAR_TOO_LONG_FOR_THE_COLUMN_OF_NAMES.TXT;2", "f\t512\tREADME.TXT;1",
      "f\t5632\tNOTES.TXT;2", "f\t6144\tNOTES.TXT;3"}},
    {"ZosDataSets",
     "215 MVS is the operating system of this server. FTP Server is running on z/OS.\r\n",
     "Volume Unit    Referred Ext Used Recfm Lrecl BlkSz Dsorg Dsname\r\n"
     "WYNK01 3390   2023/03/09  1   15  FB      80  3120  PO  ANNA.SOURCE\r\n"
     "WYNK02 3390   2023/03/09  2  120  VB     255 27998  PS  ANNA.DATA.LOG\r\n"
     "Migrated                                                ANNA.OLD.DATA\r\n"
     "WYNK01 ????   2023/03/09  1   15  ?       ?     ?  PS  ANNA.ODD.DATA\r\n"
     "WYNK01 3390   2023/03/09  313875  FB    1024 27648  PS  ANNA.BIG\r\n"
     "WYNK01 3390   **NONE**    ?    ?  ?       ?     ?  VSAM ANNA.KSDS\r\n"
     "T04711 Tape                                             ANNA.ARCHIVE\r\n",
     {"d\t\tANNA.SOURCE", "f\t\tANNA.ARCHIVE", "f\t\tANNA.BIG", "f\t\tANNA.DATA.LOG", "f\t\tANNA.KSDS",
      "f\t\tANNA.ODD.DATA", "f\t\tANNA.OLD.DATA"}},
    {"ZosMembers",
     "215 MVS is the operating system of this server. FTP Server is running on z/OS.\r\n",
     " Name     VV.MM   Created       Changed      Size  Init   Mod   Id\r\n"
     "NOTES     01.03 2023/03/01 2023/03/09 14:05    12    10     2 ANNA\r\n"
     "NOID      01.00 2023/03/01 2023/03/09 14:05    12    10     2\r\n"
     "NOSTATS\r\n",
     {"f\t\tNOID", "f\t\tNOSTATS", "f\t\tNOTES"}},
    {"IbmI",
     "215 OS/400 is the remote operating system. The TCP/IP version is \"V7R4M0\".\r\n",
     "ANNA           8192 03/09/23 14:05:33 *STMF      notes.txt\r\n"
     "ANNA           4096 03/09/23 14:05:33 *DIR       reports/\r\n"
     "ANNA         102400 03/09/23 14:05:33 *FILE      SALES.FILE\r\n"
     "ANNA           4000 23/02/01 10:52:19 *STMF      day-first.txt\r\n"
     "ANNA                                  *MEM       SALES.FILE/JAN.MBR\r\n",
     {"d\t\treports", "f\t\tJAN.MBR", "f\t102400\tSALES.FILE", "f\t4000\tday-first.txt",
      "f\t8192\tnotes.txt"}},
    {"ZVm",
     "215 VM is the operating system of this server.\r\n",
     "PROFILE  EXEC     V         72         27          1 2023-03-09 14:05:33 ANNA01\r\n"
     "NOTES    TEXT     F         80        120          3 2023-03-09 14:05:33 ANNA01\r\n",
     {"f\t\tNOTES.TEXT", "f\t\tPROFILE.EXEC"}},
};

} // namespace

class SkerryFtpListingFormats : public ::testing::TestWithParam<TFormatCase> {};

TEST_P(SkerryFtpListingFormats, LsShowsEveryEntry) {
    const TFormatCase& c = GetParam();
    TScriptedFtpServer server;
    server.On(QStringLiteral("SYST"), TScriptedAction::Answer(c.Syst));
    server.On(QStringLiteral("LIST"), TScriptedAction::Transfer(c.Listing));

    QProcess tool;
    tool.start(ToolPath(),
               {QStringLiteral("ls"),
                QStringLiteral("ftp://anna:secret@%1:%2/pub").arg(server.Host()).arg(server.Port())});
    ASSERT_TRUE(tool.waitForStarted(10000)) << ToolPath().toStdString();
    ASSERT_TRUE(tool.waitForFinished(60000));
    const QByteArray err = tool.readAllStandardError();
    ASSERT_EQ(tool.exitCode(), 0) << err.toStdString();

    QList<QByteArray> lines = tool.readAllStandardOutput().split('\n');
    lines.removeAll(QByteArray());
    std::sort(lines.begin(), lines.end());
    std::vector<QByteArray> shown(lines.begin(), lines.end());
    EXPECT_EQ(shown, c.Lines) << err.toStdString();
    EXPECT_TRUE(server.Commands().contains(QStringLiteral("LIST")));
}

INSTANTIATE_TEST_SUITE_P(Families, SkerryFtpListingFormats, ::testing::ValuesIn(Cases), CaseName);
