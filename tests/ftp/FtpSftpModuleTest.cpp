// Finding and loading the SFTP module: a missing or broken module file gives an error that
// names the file, and the module beside the program loads.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "ftp/FtpErrors.h"
#include "ftp/FtpSftpModule.h"
#include "tests/support/TestFiles.h"

TEST(FtpSftpModule, AModuleThatCannotLoadIsNamedInTheError) {
    QTemporaryDir folder;
    const QString missing = folder.filePath(QStringLiteral("absent/libskerry-sftp.so"));
    const QString broken = folder.filePath(QStringLiteral("libskerry-sftp.so"));
    WriteFile(broken, "not a shared library");
    struct TCase {
        QString File;
        QString Reason;
    };
    for (const TCase& c :
         {TCase{missing, missing + QStringLiteral(" does not exist")}, TCase{broken, broken}}) {
        try {
            (void)TFtpSftpModule::NewBackendFrom({c.File});
            ADD_FAILURE() << "loaded " << c.File.toStdString();
        } catch (const EFtpError& error) {
            EXPECT_TRUE(error.Message().startsWith(
                QStringLiteral("SFTP is not available: the module libskerry-sftp.so could not be loaded (")))
                << error.Message().toStdString();
            EXPECT_TRUE(error.Message().contains(c.Reason)) << error.Message().toStdString();
        }
    }
}

TEST(FtpSftpModule, TheModuleBesideTheProgramLoads) {
    EXPECT_NE(TFtpSftpModule::NewBackend(), nullptr);
}
