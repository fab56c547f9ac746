#pragma once
#include <QWidget>

// The middle of the browser component: the container that the remote file list fills.
class TCenterPanel : public QWidget {
    Q_OBJECT
public:
    explicit TCenterPanel(QWidget* owner);
};
