#pragma once
#include <QIcon>
#include <QList>

// The pictures of the commands, drawn by the program itself so that they show on any desktop,
// with or without an icon theme. Each is a 16 by 16 image (with a sharper copy for screens
// that scale by two).

// The window's five images: 0 a house (quit), 1 a floppy disk (save), 2 an open folder (load),
// 3 a plug beside its socket, 4 a plug in its socket (connect).
QList<QIcon> MainCommandImages();

// The component's seven images, in the order of its commands: an open folder (open), a
// floppy disk (download), a red cross (delete), a tree with a tick (rename), a tree with a
// plus (new folder), a page with circular arrows (refresh), a folder with an up arrow (back).
QList<QIcon> ComponentCommandImages();
