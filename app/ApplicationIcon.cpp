#include "app/ApplicationIcon.h"

#include <QString>

QList<int> ApplicationIconSizes() {
    return {16, 22, 24, 32, 48, 64, 128, 256};
}

QIcon ApplicationIcon() {
    QIcon icon;
    for (int size : ApplicationIconSizes())
        icon.addFile(QStringLiteral(":/icons/skerry-%1.png").arg(size), QSize(size, size));
    return icon;
}
