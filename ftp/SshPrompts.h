#pragma once
#include <QString>

// What the user answers about a host key that is not in known_hosts.
enum TSshHostKeyDecision { hdRefuse, hdTrustOnce, hdTrustAlways };

// One question of a keyboard-interactive login (RFC 4256).
struct TSshLoginPrompt {
    QString Name;
    QString Instruction;
    QString Prompt;
    bool Echo = false;
};
