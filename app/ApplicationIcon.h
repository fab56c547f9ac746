#pragma once
#include <QIcon>
#include <QList>

// The freedesktop sizes the application icon comes in (pixels, square).
QList<int> ApplicationIconSizes();
// The application icon in all those sizes, rendered at build time from app/data/skerry.svg.
QIcon ApplicationIcon();
