/*
 * Gathers the settings for one host by running the configuration files line by line through one
 * shared TState. Read starts each file, ReadFile feeds its lines to ApplyLine, and ApplyLine calls
 * ReadFile again for an Include. Host and Match lines switch State.Active on or off, and the other
 * keywords count while it is on. Order matters throughout: the first value of a keyword is kept,
 * and both Expand and Match see the values read so far.
 */
#include "ftp/SftpHostConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <glob.h>

namespace {

// A configuration line longer than this is not read (OpenSSH's own limit is 4 KiB).
constexpr qint64 MaxLineLength = 16 * 1024;
// Files named by the caller have depth 0 and each Include adds one, so depth 16 is still read and
// depth 17 is skipped. This ends the recursion when a file includes itself.
constexpr int MaxIncludeDepth = 16;

// "*" any run, "?" one character (ssh_config(5) PATTERNS).
bool GlobMatches(QStringView text, QStringView pattern, Qt::CaseSensitivity sensitivity) {
    if (pattern.isEmpty())
        return text.isEmpty();
    // The star tries every length from nothing up to the whole rest of the text. For "web1"
    // against "w*1" it skips nothing, then "e", then "eb", after which "1" meets "1".
    if (pattern.front() == QLatin1Char('*')) {
        for (qsizetype skip = 0; skip <= text.size(); ++skip)
            if (GlobMatches(text.mid(skip), pattern.mid(1), sensitivity))
                return true;
        return false;
    }
    if (text.isEmpty())
        return false;
    if (pattern.front() != QLatin1Char('?') &&
        QStringView(text.left(1)).compare(pattern.left(1), sensitivity) != 0)
        return false;
    return GlobMatches(text.mid(1), pattern.mid(1), sensitivity);
}

// A list of patterns matches when one of them does and no negated one does.
bool PatternListMatches(const QString& text, const QStringList& patterns, Qt::CaseSensitivity sensitivity) {
    // A negated match ends the search at once, wherever it stands, while a plain match must wait
    // for the rest of the list. With "*.lan !db.lan", db.lan is refused and web.lan matches. An
    // empty list or one with negated patterns alone matches nothing.
    bool matched = false;
    for (const QString& pattern : patterns) {
        if (pattern.startsWith(QLatin1Char('!'))) {
            if (GlobMatches(text, QStringView(pattern).mid(1), sensitivity))
                return false;
        } else if (GlobMatches(text, pattern, sensitivity)) {
            matched = true;
        }
    }
    return matched;
}

// Splits the arguments at blanks; a double-quoted argument keeps its blanks.
QStringList SplitArguments(const QString& text) {
    QStringList arguments;
    QString current;
    bool quoted = false;
    // Tells an empty quoted argument from no argument: "" yields one empty string, while a run of
    // blanks yields nothing. Quotes may also stand inside a word, so a"b c"d becomes the single
    // argument ab cd.
    bool any = false;
    for (const QChar character : text) {
        if (character == QLatin1Char('"')) {
            quoted = !quoted;
            any = true;
        } else if (!quoted && (character == QLatin1Char(' ') || character == QLatin1Char('\t'))) {
            if (any)
                arguments << current;
            current.clear();
            any = false;
        } else {
            current += character;
            any = true;
        }
    }
    if (any)
        arguments << current;
    return arguments;
}

} // namespace

struct TSftpHostConfig::TState {
    TContext Context;
    TSshHostOptions Options;
    bool Active = true; // lines before the first Host or Match apply to every host
    // Kept apart from the values, so that a keyword counts as given even when its value is empty,
    // and a later line cannot replace it.
    bool HostNameSet = false, HostKeyAliasSet = false, PortSet = false, UserSet = false;
};

// Replaces a leading "~" and the % tokens in one pass from left to right. With home /home/u,
// "~/.ssh/%r" for user bob becomes /home/u/.ssh/bob. %h, %p and %r use the settings collected up
// to this line, so a Hostname further down does not change a path already expanded.
QString TSftpHostConfig::Expand(const QString& text, const TState& state) {
    QString result;
    QString source = text;
    if (source == QLatin1String("~") || source.startsWith(QLatin1String("~/")))
        source = state.Context.HomeDir + source.mid(1);
    const QString host = state.Options.HostName.isEmpty() ? state.Context.Host : state.Options.HostName;
    // The user asked for by the caller comes before the one in the configuration, and the local
    // user is the last resort. MatchCriteria picks its user in the same order.
    const QString user = !state.Context.User.isEmpty()   ? state.Context.User
                         : !state.Options.User.isEmpty() ? state.Options.User
                                                         : state.Context.LocalUser;
    for (qsizetype at = 0; at < source.size(); ++at) {
        // A "%" at the very end has no token after it and is copied as an ordinary character.
        if (source[at] != QLatin1Char('%') || at + 1 >= source.size()) {
            result += source[at];
            continue;
        }
        const QChar token = source[++at];
        switch (token.unicode()) {
        case '%':
            result += QLatin1Char('%');
            break;
        case 'd':
            result += state.Context.HomeDir;
            break;
        case 'u':
            result += state.Context.LocalUser;
            break;
        case 'h':
            result += host;
            break;
        case 'n':
            result += state.Context.Host;
            break;
        case 'r':
            result += user;
            break;
        case 'p':
            result += QString::number(state.Options.Port > 0 ? state.Options.Port : state.Context.Port);
            break;
        case 'l':
            result += QHostInfo::localHostName();
            break;
        default: // an unknown token stays as written
            result += QLatin1Char('%');
            result += token;
            break;
        }
    }
    return result;
}

// All criteria of the line must hold, so the first one that fails decides. "host" is compared with
// the Hostname set so far, if there is one, while "originalhost" is compared with the name the
// caller gave.
bool TSftpHostConfig::MatchCriteria(const QStringList& arguments, const TState& state) {
    const QString host = state.Options.HostName.isEmpty() ? state.Context.Host : state.Options.HostName;
    const QString user = !state.Context.User.isEmpty()   ? state.Context.User
                         : !state.Options.User.isEmpty() ? state.Options.User
                                                         : state.Context.LocalUser;
    for (qsizetype index = 0; index < arguments.size(); ++index) {
        QString criterion = arguments[index].toLower();
        const bool negated = criterion.startsWith(QLatin1Char('!'));
        if (negated)
            criterion.remove(0, 1);
        if (criterion == QLatin1String("all")) {
            if (negated)
                return false;
            continue;
        }
        if (index + 1 >= arguments.size())
            return false; // a criterion without its patterns
        // The patterns are the next argument, so the index moves twice per criterion; "all" stands
        // alone and moves it once.
        const QStringList patterns = arguments[++index].split(QLatin1Char(','), Qt::SkipEmptyParts);
        bool matched = false;
        if (criterion == QLatin1String("host"))
            matched = PatternListMatches(host, patterns, Qt::CaseInsensitive);
        else if (criterion == QLatin1String("originalhost"))
            matched = PatternListMatches(state.Context.Host, patterns, Qt::CaseInsensitive);
        else if (criterion == QLatin1String("user"))
            matched = PatternListMatches(user, patterns, Qt::CaseSensitive);
        else if (criterion == QLatin1String("localuser"))
            matched = PatternListMatches(state.Context.LocalUser, patterns, Qt::CaseSensitive);
        else
            return false; // exec, canonical, final, localnetwork, ...: not evaluated here
        // The criterion fails when the two are equal: "user bob" without a match, or "!user bob"
        // with one.
        if (matched == negated)
            return false;
    }
    return true;
}

void TSftpHostConfig::ApplyLine(const QString& rawLine, bool system, int depth, TState& state) {
    const QString line = rawLine.trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
        return;
    // "Keyword value", "Keyword=value" and "Keyword = value".
    qsizetype split = 0;
    while (split < line.size() && !line[split].isSpace() && line[split] != QLatin1Char('='))
        ++split;
    const QString keyword = line.left(split).toLower();
    QString rest = line.mid(split).trimmed();
    if (rest.startsWith(QLatin1Char('=')))
        rest = rest.mid(1).trimmed();
    const QStringList arguments = SplitArguments(rest);
    // Host and Match come before the check of Active, because they must be able to switch a
    // skipped block back on. Host is compared with the name as given, so an earlier Hostname has
    // no influence on it.
    if (keyword == QLatin1String("host")) {
        state.Active = PatternListMatches(state.Context.Host, arguments, Qt::CaseInsensitive);
        return;
    }
    if (keyword == QLatin1String("match")) {
        state.Active = MatchCriteria(arguments, state);
        return;
    }
    if (!state.Active || arguments.isEmpty())
        return;
    if (keyword == QLatin1String("include")) {
        for (const QString& pattern : arguments) {
            QString path = Expand(pattern, state);
            // The directory for user files may itself begin with "~", so it is expanded as well
            // before the pattern is appended.
            if (QDir::isRelativePath(path))
                path = (system ? QStringLiteral("/etc/ssh") : Expand(state.Context.UserSshDir, state)) +
                       QLatin1Char('/') + path;
            glob_t found{};
            // A pattern without matches gives a nonzero result and reads nothing. With no flags
            // set glob sorts the names, and that order settles which file's value comes first and
            // is kept.
            if (::glob(QFile::encodeName(path).constData(), 0, nullptr, &found) == 0) {
                for (size_t index = 0; index < found.gl_pathc; ++index)
                    ReadFile(QFile::decodeName(found.gl_pathv[index]), system, depth + 1, state);
            }
            ::globfree(&found);
        }
    } else if (keyword == QLatin1String("hostname") && !state.HostNameSet) {
        state.HostNameSet = true;
        QString name = arguments.first();
        // %h stands for the name the caller gave: for host web, "%h.lan" becomes web.lan. Expand
        // is not used here, since its %h means the Hostname once that is set.
        name.replace(QLatin1String("%h"), state.Context.Host);
        name.replace(QLatin1String("%%"), QLatin1String("%"));
        state.Options.HostName = name;
    } else if (keyword == QLatin1String("hostkeyalias") && !state.HostKeyAliasSet) {
        state.HostKeyAliasSet = true;
        state.Options.HostKeyAlias = arguments.first();
    } else if (keyword == QLatin1String("port") && !state.PortSet) {
        state.PortSet = true;
        bool valid = false;
        const int port = arguments.first().toInt(&valid);
        if (valid && port > 0 && port < 65536)
            state.Options.Port = port;
    } else if (keyword == QLatin1String("user") && !state.UserSet) {
        state.UserSet = true;
        state.Options.User = arguments.first();
    } else if (keyword == QLatin1String("identityfile")) {
        if (arguments.first().compare(QLatin1String("none"), Qt::CaseInsensitive) == 0)
            return;
        const QString path = Expand(arguments.first(), state);
        // Compared after expansion, so "~/.ssh/key" and "%d/.ssh/key" count as one file and the
        // key is listed once, at its first place.
        if (!state.Options.IdentityFiles.contains(path))
            state.Options.IdentityFiles << path;
    }
}

void TSftpHostConfig::ReadFile(const QString& path, bool system, int depth, TState& state) {
    if (depth > MaxIncludeDepth)
        return;
    QFile file(path);
    // Missing files, directories and unreadable files are passed over without an error, so the
    // remaining files still count.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return;
    // Host and Match of an included file end with it; the including block goes on after it.
    const bool active = state.Active;
    while (!file.atEnd())
        ApplyLine(QString::fromUtf8(file.readLine(MaxLineLength)), system, depth, state);
    state.Active = active;
}

TSshHostOptions TSftpHostConfig::Read(const QStringList& userFiles, const QStringList& systemFiles,
                                      const TContext& context) {
    TState state;
    state.Context = context;
    // User files come before system files, and so their values win. IdentityFile lines from the
    // system files are added after the user's.
    for (const QString& path : userFiles) {
        state.Active = true;
        ReadFile(path, false, 0, state);
    }
    for (const QString& path : systemFiles) {
        state.Active = true;
        ReadFile(path, true, 0, state);
    }
    return state.Options;
}
