#pragma once
#include <QString>
#include <QStringList>

// What OpenSSH's client configuration (ssh_config(5): ~/.ssh/config, then the system's
// /etc/ssh/ssh_config) says about one host, for the settings the SFTP client applies itself:
// libssh reads the files too (Hostname, Port, User, ciphers, proxies), but it does not use
// HostKeyAlias and keeps IdentityFile lines where this client's own key login cannot see them.
struct TSshHostOptions {
    QString HostName;          // empty: the host as given
    QString HostKeyAlias;      // the name known_hosts holds the key under; empty: none
    QStringList IdentityFiles; // in file order, "~" and %d %u %h %r %p %n %l %% expanded
    int Port = 0;              // 0: not set
    QString User;              // empty: not set
};

// A reader of those files with OpenSSH's rules: "keyword [=] arguments" lines, double quotes
// around an argument with spaces, keywords in any letter case, "#" comments; "Host" blocks
// by pattern lists ("*", "?", "!" negates); "Match" blocks by all, host, originalhost, user
// and localuser (any other criterion, exec included, never matches here); "Include" of file
// globs (relative to ~/.ssh in the user's file, to /etc/ssh in the system's), at most 16
// deep. The first value obtained for a keyword wins; IdentityFile lines add up.
class TSftpHostConfig {
public:
    struct TContext {
        QString Host;      // as the user gave it
        QString User;      // the remote user asked for; empty: the config's or the local user
        int Port = 22;     // for %p
        QString LocalUser; // for %u, Match localuser
        QString HomeDir;   // for "~" and %d
        QString UserSshDir = QStringLiteral("~/.ssh"); // where relative includes of user files go
    };
    // Reads the files in order (a missing file counts as empty).
    static TSshHostOptions Read(const QStringList& userFiles, const QStringList& systemFiles,
                                const TContext& context);

private:
    struct TState;
    static void ReadFile(const QString& path, bool system, int depth, TState& state);
    static void ApplyLine(const QString& line, bool system, int depth, TState& state);
    static bool MatchCriteria(const QStringList& arguments, const TState& state);
    static QString Expand(const QString& text, const TState& state);
};
