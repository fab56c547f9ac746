#include "app/CommandImages.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <functional>

namespace {

using TDrawing = std::function<void(QPainter&)>;

constexpr int ImageSize = 16;

const QColor Outline(60, 60, 60);
const QColor FolderBack(214, 160, 40);
const QColor FolderFront(250, 208, 90);
const QColor Green(30, 150, 50);

// Renders one drawing, made in a 16 by 16 coordinate system, at the given scale.
QPixmap Render(const TDrawing& draw, int scale) {
    QPixmap pixmap(ImageSize * scale, ImageSize * scale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    draw(painter);
    return pixmap;
}

QIcon Image(const TDrawing& draw) {
    QIcon icon;
    icon.addPixmap(Render(draw, 1));
    icon.addPixmap(Render(draw, 2));
    return icon;
}

QPen Line(const QColor& color, qreal width = 1.0) {
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void DrawHouse(QPainter& p) {
    p.setPen(Line(Outline));
    p.setBrush(QColor(240, 226, 190));
    p.drawRect(QRectF(3.5, 7.5, 9, 7));
    p.setBrush(QColor(190, 50, 40));
    p.drawPolygon(QPolygonF({{1, 8.5}, {8, 1.5}, {15, 8.5}}));
    p.setBrush(QColor(120, 75, 35));
    p.drawRect(QRectF(6.5, 10.5, 3, 4));
}

void DrawFloppyDisk(QPainter& p) {
    p.setPen(Line(QColor(20, 40, 90)));
    p.setBrush(QColor(50, 90, 170));
    p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 1.5, 1.5);
    p.setBrush(QColor(205, 210, 220));
    p.drawRect(QRectF(4.5, 1.5, 7, 4.5));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(20, 40, 90));
    p.drawRect(QRectF(9, 2.5, 1.5, 2.5));
    p.setPen(Line(QColor(20, 40, 90)));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(3.5, 8.5, 9, 6));
    p.setPen(Line(QColor(150, 160, 180)));
    p.drawLine(QPointF(5, 10.5), QPointF(11, 10.5));
    p.drawLine(QPointF(5, 12.5), QPointF(11, 12.5));
}

void DrawClosedFolder(QPainter& p) {
    p.setPen(Line(QColor(150, 100, 20)));
    p.setBrush(FolderBack);
    p.drawPolygon(QPolygonF({{1.5, 3.5}, {6, 3.5}, {7.5, 5}, {14.5, 5}, {14.5, 13.5}, {1.5, 13.5}}));
    p.setBrush(FolderFront);
    p.drawRect(QRectF(1.5, 6.5, 13, 7));
}

void DrawOpenFolder(QPainter& p) {
    p.setPen(Line(QColor(150, 100, 20)));
    p.setBrush(FolderBack);
    p.drawPolygon(QPolygonF({{1.5, 2.5}, {6, 2.5}, {7.5, 4}, {13.5, 4}, {13.5, 13.5}, {1.5, 13.5}}));
    p.setBrush(FolderFront);
    p.drawPolygon(QPolygonF({{4, 7.5}, {15.5, 7.5}, {13, 13.5}, {1.5, 13.5}}));
}

// A plug on a cable at the left and a wall socket at the right; joined or a little apart.
void DrawPlugAndSocket(QPainter& p, bool joined) {
    const qreal shift = joined ? 2.5 : 0;
    p.setPen(Line(Outline));
    p.setBrush(QColor(225, 225, 225));
    p.drawRoundedRect(QRectF(10.5, 2.5, 4.5, 11), 1, 1);
    p.setPen(Line(Outline, 1.3));
    p.drawLine(QPointF(5.5 + shift, 6), QPointF(8 + shift, 6));
    p.drawLine(QPointF(5.5 + shift, 10), QPointF(8 + shift, 10));
    p.setPen(Line(Outline));
    p.setBrush(QColor(70, 70, 70));
    p.drawRoundedRect(QRectF(1.5 + shift, 4.5, 4, 7), 1, 1);
    p.setPen(Line(QColor(70, 70, 70), 1.5));
    p.drawLine(QPointF(0, 8), QPointF(1.5 + shift, 8));
    if (!joined) {
        p.setPen(Qt::NoPen);
        p.setBrush(Outline);
        p.drawEllipse(QPointF(12.75, 6), 0.8, 0.8);
        p.drawEllipse(QPointF(12.75, 10), 0.8, 0.8);
    }
}

void DrawRedCross(QPainter& p) {
    p.setPen(Line(QColor(200, 30, 30), 3));
    p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
    p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
}

// A small folder tree in the upper left, leaving the lower right for a sign.
void DrawTree(QPainter& p) {
    p.setPen(Line(Outline));
    p.drawLine(QPointF(3, 4), QPointF(3, 12));
    p.drawLine(QPointF(3, 8), QPointF(6, 8));
    p.drawLine(QPointF(3, 12), QPointF(6, 12));
    p.setPen(Line(QColor(150, 100, 20)));
    p.setBrush(FolderFront);
    p.drawRect(QRectF(1.5, 1.5, 5, 3.5));
    p.drawRect(QRectF(6.5, 6.5, 5, 3.5));
    p.drawRect(QRectF(6.5, 10.5, 5, 3.5));
}

void DrawTreeWithTick(QPainter& p) {
    DrawTree(p);
    p.setPen(Line(Green, 2.2));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({{9, 4.5}, {11.5, 7}, {15, 1.5}}));
}

void DrawTreeWithPlus(QPainter& p) {
    DrawTree(p);
    p.setPen(Line(Green, 2.2));
    p.drawLine(QPointF(12.5, 1.5), QPointF(12.5, 7.5));
    p.drawLine(QPointF(9.5, 4.5), QPointF(15.5, 4.5));
}

void DrawPageWithArrows(QPainter& p) {
    p.setPen(Line(Outline));
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF({{2.5, 1.5}, {10, 1.5}, {13.5, 5}, {13.5, 14.5}, {2.5, 14.5}}));
    p.drawPolyline(QPolygonF({{10, 1.5}, {10, 5}, {13.5, 5}}));
    const QColor blue(30, 100, 200);
    const QRectF circle(4.5, 6, 7, 7);
    p.setPen(Line(blue, 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawArc(circle, 100 * 16, 140 * 16);
    p.drawArc(circle, 280 * 16, 140 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(blue);
    p.drawPolygon(QPolygonF({{9.2, 4.9}, {9.2, 8.1}, {6.8, 6.3}}));
    p.drawPolygon(QPolygonF({{6.8, 10.9}, {6.8, 14.1}, {9.2, 12.7}}));
}

void DrawFolderWithUpArrow(QPainter& p) {
    DrawClosedFolder(p);
    p.setPen(Line(Green, 2));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(8, 12.5), QPointF(8, 7));
    p.drawPolyline(QPolygonF({{5.2, 9.5}, {8, 6.7}, {10.8, 9.5}}));
}

} // namespace

QList<QIcon> MainCommandImages() {
    return {Image(DrawHouse), Image(DrawFloppyDisk), Image(DrawOpenFolder),
            Image([](QPainter& p) { DrawPlugAndSocket(p, false); }),
            Image([](QPainter& p) { DrawPlugAndSocket(p, true); })};
}

QList<QIcon> ComponentCommandImages() {
    return {Image(DrawOpenFolder),       Image(DrawFloppyDisk),   Image(DrawRedCross),
            Image(DrawTreeWithTick),     Image(DrawTreeWithPlus), Image(DrawPageWithArrows),
            Image(DrawFolderWithUpArrow)};
}
