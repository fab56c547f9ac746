#pragma once
#include <QString>

// The password prompt of skerry-ftp: asked on the terminal with echo off when the address
// carries no password and standard input is a terminal.
namespace SkerryFtpPassword {
bool StandardInputIsTerminal();
// Writes prompt to the terminal, reads one line from standard input without echo and gives
// the terminal its settings back, also when a signal ends the program meanwhile. False when
// nothing could be read. With echo, the line is read as typed (an answer that is no secret).
bool AskOnTerminal(const QString& prompt, QString& password, bool echo = false);
// Writes text to the terminal (standard error when there is none), for what goes with a
// question.
void TellOnTerminal(const QString& text);
} // namespace SkerryFtpPassword
