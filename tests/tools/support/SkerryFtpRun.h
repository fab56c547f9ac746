#pragma once
// Runs the skerry-ftp program built beside the test executables (SKERRY_BIN_DIR names that
// folder when set), with or without a terminal of its own.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct TSkerryFtpRun {
    int Exit = -1;
    QByteArray Out;
    QByteArray Err; // with a terminal: empty, everything shown is in Out
};

QString SkerryFtpPath();
// Standard input gets input and is then closed.
TSkerryFtpRun RunSkerryFtp(const QStringList& arguments, const QProcessEnvironment& environment,
                           const QByteArray& input = QByteArray());
// On a pseudo terminal (standard input, output and error): each time the terminal shows the
// first prompt of answers not yet answered, its answer and a line end are typed. Out holds
// everything the terminal showed, typed answers that echo included.
TSkerryFtpRun RunSkerryFtpOnTerminal(const QStringList& arguments, const QProcessEnvironment& environment,
                                     const QList<QPair<QByteArray, QByteArray>>& answers);
