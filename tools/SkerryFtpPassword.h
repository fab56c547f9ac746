#pragma once
#include <QString>

// The password prompt of skerry-ftp: asked on the terminal with echo off when the address
// carries no password and standard input is a terminal.
namespace SkerryFtpPassword {
bool StandardInputIsTerminal();
// Writes prompt to the terminal, reads one line from standard input without echo and gives
// the terminal its settings back, also when a signal ends the program meanwhile. False when
// nothing could be read.
bool AskOnTerminal(const QString& prompt, QString& password);
} // namespace SkerryFtpPassword
