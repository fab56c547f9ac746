#include "view/FtpCenterPanel.h"

#include <QVBoxLayout>

TCenterPanel::TCenterPanel(QWidget* owner) : QWidget(owner) {
    // A child that adds itself to this layout fills the panel.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}
