// Draws every picture resource of the user interface and writes them as PNG files.
//
// Usage: pellux_artwork <output folder> [<contact sheet>]
//
// The contact sheet shows every icon composed with its mask, at its own size and magnified, on
// light and dark ground: the way to review the art after a change.
//
// Small pictures that carry their own mask are written as strips twice as wide as high: the image
// (opaque) on the left and its grey mask (black opaque, white transparent) on the right. Icons are
// drawn in a 16-unit coordinate system, so the same drawing serves the 32-pixel strip too.

#include <QConicalGradient>
#include <QDir>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdio>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

using Drawing = std::function<void(QPainter &)>;

// One palette for all artwork: a cool blue accent, leaf green, signal red, warm gold, and greys.
struct Tone {
    // The gradients run from light to dark, and edge is the outline. Drawing helpers take a whole
    // tone, so a badge changes colour without its shape being touched.
    QColor light, dark, edge;
};
const Tone blue { QColor(116, 171, 242), QColor(36, 100, 205), QColor(26, 72, 158) };
const Tone green { QColor(128, 205, 96), QColor(48, 142, 36), QColor(34, 102, 26) };
const Tone red { QColor(242, 114, 102), QColor(196, 44, 36), QColor(140, 28, 22) };
const Tone gold { QColor(255, 226, 110), QColor(236, 160, 20), QColor(168, 106, 8) };
const Tone folder { QColor(164, 202, 244), QColor(96, 150, 218), QColor(62, 108, 176) };
const Tone steel { QColor(178, 186, 198), QColor(104, 114, 130), QColor(70, 78, 92) };

// The bounds are in the painter's coordinates, not relative to the shape. Beyond them the end
// colours simply continue, so a shape may reach past the range.
QLinearGradient vertical(qreal top, qreal bottom, const QColor &from, const QColor &to)
{
    QLinearGradient g(0, top, 0, bottom);
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    return g;
}

// The width is in drawing units and grows with the painter's scale: 1.0 is one pixel in a 16-pixel
// icon and two in a 32-pixel one.
QPen edgePen(const QColor &color, qreal width = 1.0)
{
    QPen pen(color, width);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    return pen;
}

// A glossy round badge: gradient body, darker rim, soft highlight over the upper half.
void badge(QPainter &p, const QRectF &r, const Tone &tone)
{
    // The pen is centred on the outline, so the rim reaches half a unit beyond r. A badge at (1,
    // 1, 14, 14) therefore covers 0.5 to 15.5 and stays inside the icon.
    p.setPen(edgePen(tone.edge));
    p.setBrush(vertical(r.top(), r.bottom(), tone.light, tone.dark));
    p.drawEllipse(r);
    // The highlight scales with the badge: one 14 units wide gets an ellipse 8.96 wide and 6.44
    // high, starting 1.12 below the top.
    const QRectF shine(r.left() + r.width() * 0.18, r.top() + r.height() * 0.08, r.width() * 0.64, r.height() * 0.46);
    p.setPen(Qt::NoPen);
    p.setBrush(vertical(shine.top(), shine.bottom(), QColor(255, 255, 255, 150), QColor(255, 255, 255, 10)));
    p.drawEllipse(shine);
}

void whiteStroke(QPainter &p, const QPainterPath &path, qreal width)
{
    // Callers arrive with the brush of the badge still set, and drawPath would fill even an open
    // path with it.
    p.setBrush(Qt::NoBrush);
    // The shadow goes first, 0.6 wider and half a unit lower, so that the white line on top leaves
    // a dark fringe mostly below it.
    p.setPen(edgePen(QColor(0, 0, 0, 70), width + 0.6));
    p.drawPath(path.translated(0, 0.5));
    p.setPen(edgePen(Qt::white, width));
    p.drawPath(path);
}

void plusBadge(QPainter &p, const QRectF &r, const Tone &tone)
{
    badge(p, r, tone);
    const QPointF c = r.center();
    // Each arm is 0.26 of the width, so an 8-unit badge has arms of 2.08 and a stroke 1.36 thick.
    // The round caps add half the stroke at each end.
    const qreal a = r.width() * 0.26;
    QPainterPath plus;
    // Both bars belong to one path, so their common shadow is painted before any white. Stroked
    // one after the other, the second bar's shadow would darken the first.
    plus.moveTo(c.x() - a, c.y());
    plus.lineTo(c.x() + a, c.y());
    plus.moveTo(c.x(), c.y() - a);
    plus.lineTo(c.x(), c.y() + a);
    whiteStroke(p, plus, r.width() * 0.17);
}

void minusBadge(QPainter &p, const QRectF &r, const Tone &tone)
{
    badge(p, r, tone);
    const QPointF c = r.center();
    // The proportions match those of plusBadge and have to change together with them if the two
    // badges are to look alike.
    const qreal a = r.width() * 0.26;
    QPainterPath minus;
    minus.moveTo(c.x() - a, c.y());
    minus.lineTo(c.x() + a, c.y());
    whiteStroke(p, minus, r.width() * 0.17);
}

// A bookmark ribbon with a notched tail.
QPainterPath ribbon(const QRectF &r)
{
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right(), r.top());
    path.lineTo(r.right(), r.bottom());
    // The notch rises with the width of the ribbon: 8 units wide gives 3.6 units at the centre
    // line. The height must exceed that.
    path.lineTo(r.center().x(), r.bottom() - r.width() * 0.45);
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    return path;
}

void drawRibbon(QPainter &p, const QRectF &r, const Tone &tone)
{
    p.setPen(edgePen(tone.edge));
    // This gradient runs from left to right, unlike most others here, and so makes the ribbon look
    // rounded rather than lit from above.
    QLinearGradient g(r.left(), 0, r.right(), 0);
    g.setColorAt(0, tone.light);
    g.setColorAt(0.55, tone.dark);
    g.setColorAt(1, tone.dark.darker(115));
    p.setBrush(g);
    p.drawPath(ribbon(r));
    p.setPen(edgePen(QColor(255, 255, 255, 110)));
    p.drawLine(QPointF(r.left() + 1.5, r.top() + 1.5), QPointF(r.left() + 1.5, r.bottom() - 2.5));
}

QPainterPath folderShape(const QRectF &r)
{
    // The tab takes two fifths of the width. For a folder 13 units wide that is 5.2, with the
    // slope running from 4.2 to 6.2 units off the left edge. Corner sizes are fixed, so a very
    // small rectangle would fold the outline over itself.
    const qreal tab = r.width() * 0.4;
    QPainterPath path;
    path.moveTo(r.left(), r.top() + 1.5);
    path.quadTo(r.left(), r.top(), r.left() + 1.5, r.top());
    path.lineTo(r.left() + tab - 1, r.top());
    path.lineTo(r.left() + tab + 1, r.top() + 2);
    path.lineTo(r.right() - 1.5, r.top() + 2);
    path.quadTo(r.right(), r.top() + 2, r.right(), r.top() + 3.5);
    path.lineTo(r.right(), r.bottom() - 1);
    path.quadTo(r.right(), r.bottom(), r.right() - 1, r.bottom());
    path.lineTo(r.left() + 1, r.bottom());
    path.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - 1);
    path.closeSubpath();
    return path;
}

void drawFolder(QPainter &p, const QRectF &r, const Tone &tone)
{
    p.setPen(edgePen(tone.edge));
    p.setBrush(vertical(r.top(), r.bottom(), tone.light, tone.dark));
    p.drawPath(folderShape(r));
    // The front flap, a shade lighter, with a bright upper edge.
    const QRectF front(r.left(), r.top() + 4.5, r.width(), r.height() - 4.5);
    p.setBrush(vertical(front.top(), front.bottom(), tone.light.lighter(108), tone.dark.lighter(106)));
    // The edge pen set for the back is still in force and outlines the flap as well.
    p.drawRoundedRect(front, 1.2, 1.2);
    p.setPen(edgePen(QColor(255, 255, 255, 150)));
    p.drawLine(QPointF(front.left() + 1, front.top() + 1), QPointF(front.right() - 1, front.top() + 1));
}

// --- The icons, each in a 16 × 16 unit square -------------------------------------------------

void arrowIcon(QPainter &p, bool forward)
{
    badge(p, QRectF(1, 1, 14, 14), steel);
    QPainterPath arrow;
    arrow.moveTo(4.5, 8);
    arrow.lineTo(11.5, 8);
    arrow.moveTo(8.5, 5);
    arrow.lineTo(11.5, 8);
    arrow.lineTo(8.5, 11);
    // The arrow is drawn pointing right and mirrored by x' = 16 - x, which takes the tip from 11.5
    // to 4.5. Only the path is mirrored, so the badge and the downward shadow stay the same in
    // both icons.
    if (!forward)
        arrow = QTransform(-1, 0, 0, 1, 16, 0).map(arrow);
    whiteStroke(p, arrow, 1.8);
}

QPainterPath starPath(QPointF c, qreal outer, qreal inner)
{
    QPainterPath star;
    for (int i = 0; i < 10; ++i) {
        // Ten points lie 36 degrees apart, even ones on the outer radius and odd ones on the
        // inner. The start at -90 degrees points upwards because y grows downwards.
        const qreal angle = -M_PI / 2 + i * M_PI / 5;
        const qreal radius = i % 2 ? inner : outer;
        const QPointF point(c.x() + radius * std::cos(angle), c.y() + radius * std::sin(angle));
        // The first point has to open the path; a line to it would start from the origin.
        i ? star.lineTo(point) : star.moveTo(point);
    }
    star.closeSubpath();
    return star;
}

void favorIcon(QPainter &p)
{
    const QPainterPath star = starPath(QPointF(8, 8.6), 7.4, 3.1);
    p.setPen(edgePen(gold.edge));
    p.setBrush(vertical(1, 15, gold.light, gold.dark));
    p.drawPath(star);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 120));
    // A smaller star, one unit higher, serves as the highlight.
    p.drawPath(starPath(QPointF(8, 7.6), 3.6, 1.6));
}

void removeFolderIcon(QPainter &p)
{
    drawFolder(p, QRectF(0.5, 2.5, 13, 10.5), folder);
    // The badge comes after the folder to cover its corner. With the rim it reaches exactly 16,
    // the edge of the icon.
    minusBadge(p, QRectF(8, 8, 7.5, 7.5), red);
}

void newFolderIcon(QPainter &p)
{
    drawFolder(p, QRectF(0.5, 2.5, 13, 10.5), folder);
    plusBadge(p, QRectF(8, 8, 7.5, 7.5), green);
}

void updateIcon(QPainter &p)
{
    badge(p, QRectF(1, 1, 14, 14), green);
    // A circling arrow: the arc runs anticlockwise from the top and ends pointing up on the right.
    const QRectF circle(4, 4.2, 8, 8);
    QPainterPath arc;
    // Without this move, arcTo would draw a line from the origin to the start of the arc.
    arc.arcMoveTo(circle, 80);
    // Angles count anticlockwise from three o'clock, so the arc ends at 80 + 275 = 355 degrees,
    // just below the rightmost point. The arrowhead covers that end, its base at the height of the
    // circle's centre.
    arc.arcTo(circle, 80, 275);
    whiteStroke(p, arc, 1.6);
    QPainterPath head;
    head.moveTo(12, 4.3);
    head.lineTo(14.2, 8.2);
    head.lineTo(9.8, 8.2);
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 60));
    // Filled shapes cannot use whiteStroke, so the same half-unit shadow is painted by hand before
    // the white.
    p.drawPath(head.translated(0, 0.5));
    p.setBrush(Qt::white);
    p.drawPath(head);
}

void infoIcon(QPainter &p)
{
    badge(p, QRectF(1, 1, 14, 14), blue);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 60));
    p.drawEllipse(QRectF(7, 4.2, 2.2, 2.2));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(6.9, 3.7, 2.2, 2.2));
    QPainterPath stem;
    stem.moveTo(8, 7.2);
    stem.lineTo(8, 11.6);
    whiteStroke(p, stem, 2.0);
}

void deleteIcon(QPainter &p)
{
    badge(p, QRectF(1, 1, 14, 14), red);
    QPainterPath cross;
    // Both diagonals share one path for the same reason as the bars of the plus.
    cross.moveTo(5.5, 5.5);
    cross.lineTo(10.5, 10.5);
    cross.moveTo(10.5, 5.5);
    cross.lineTo(5.5, 10.5);
    whiteStroke(p, cross, 1.9);
}

void addIcon(QPainter &p)
{
    drawRibbon(p, QRectF(2.5, 0.5, 8, 13.5), blue);
    plusBadge(p, QRectF(7.5, 7.5, 8, 8), green);
}

void listOptionsIcon(QPainter &p)
{
    p.setPen(edgePen(QColor(88, 94, 104)));
    p.setBrush(vertical(1, 15, QColor(252, 252, 252), QColor(214, 218, 226)));
    p.drawRoundedRect(QRectF(1.5, 2.5, 13, 11), 2, 2);
    for (int row = 0; row < 3; ++row) {
        const qreal y = 5.5 + row * 3;
        // The line of the row before left its pen set, and without this the next bullet would get
        // an outline.
        p.setPen(Qt::NoPen);
        p.setBrush(blue.dark);
        p.drawEllipse(QRectF(3.6, y - 0.9, 1.8, 1.8));
        p.setPen(edgePen(QColor(96, 100, 110), 1.1));
        p.drawLine(QPointF(6.8, y), QPointF(12.2, y));
    }
}

void globe(QPainter &p, const QRectF &r)
{
    // The bright centre sits up and to the left of the middle, which makes the disc look like a
    // ball lit from there.
    QRadialGradient sea(r.center() - QPointF(r.width() * 0.2, r.height() * 0.25), r.width() * 0.75);
    sea.setColorAt(0, QColor(150, 206, 255));
    sea.setColorAt(1, QColor(28, 96, 200));
    p.setPen(edgePen(blue.edge));
    p.setBrush(sea);
    p.drawEllipse(r);
    p.save();
    QPainterPath clip;
    clip.addEllipse(r);
    // The clip keeps land and grid lines inside the disc. The restore further down lifts it again,
    // so that nothing drawn afterwards is cut off.
    p.setClipPath(clip);
    // Land masses in a soft green, then the grid of meridians and parallels.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(104, 190, 84));
    QPainterPath land;
    // One unit of the land's coordinates is a fourteenth of the width. In the 14-unit globe of the
    // bookmark icon it is exactly 1.
    const qreal u = r.width() / 14;
    land.moveTo(r.left() + 2 * u, r.top() + 3 * u);
    land.cubicTo(
        r.left() + 5 * u, r.top() + 1 * u, r.left() + 7 * u, r.top() + 4 * u, r.left() + 6 * u, r.top() + 6 * u);
    land.cubicTo(
        r.left() + 5 * u, r.top() + 8 * u, r.left() + 7 * u, r.top() + 11 * u, r.left() + 5 * u, r.top() + 13 * u);
    land.cubicTo(
        r.left() + 3 * u, r.top() + 11 * u, r.left() + 1 * u, r.top() + 7 * u, r.left() + 2 * u, r.top() + 3 * u);
    land.moveTo(r.left() + 9 * u, r.top() + 2.5 * u);
    land.cubicTo(
        r.left() + 12 * u, r.top() + 3 * u, r.left() + 13 * u, r.top() + 6 * u, r.left() + 11 * u, r.top() + 8 * u);
    land.cubicTo(
        r.left() + 10 * u, r.top() + 9 * u, r.left() + 8.5 * u, r.top() + 6 * u, r.left() + 9 * u, r.top() + 2.5 * u);
    p.drawPath(land);
    p.setBrush(Qt::NoBrush);
    p.setPen(edgePen(QColor(255, 255, 255, 90), 0.8));
    // One ellipse supplies two curved meridians, and the straight line after it is the one seen
    // head-on.
    p.drawEllipse(QRectF(r.center().x() - r.width() * 0.22, r.top(), r.width() * 0.44, r.height()));
    p.drawLine(QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.bottom()));
    p.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
    p.drawLine(QPointF(r.left(), r.top() + r.height() * 0.28), QPointF(r.right(), r.top() + r.height() * 0.28));
    p.drawLine(QPointF(r.left(), r.top() + r.height() * 0.72), QPointF(r.right(), r.top() + r.height() * 0.72));
    p.restore();
    p.setPen(Qt::NoPen);
    p.setBrush(vertical(r.top(), r.center().y(), QColor(255, 255, 255, 130), QColor(255, 255, 255, 0)));
    p.drawEllipse(QRectF(r.left() + r.width() * 0.2, r.top() + 0.6, r.width() * 0.6, r.height() * 0.45));
}

void bookmarkIcon(QPainter &p)
{
    globe(p, QRectF(1, 1, 14, 14));
}

void collectionIcon(QPainter &p)
{
    drawFolder(p, QRectF(0.5, 2, 15, 12.5), folder);
    // A small ribbon on the folder's front says "bookmarks".
    drawRibbon(p, QRectF(6, 7.5, 4, 6), red);
}

void lockIcon(QPainter &p)
{
    QPainterPath shackle;
    shackle.moveTo(5, 7.5);
    shackle.lineTo(5, 5);
    // The sweep of -180 runs clockwise over the top, from (5, 5) to (11, 5). Both are side points
    // of the circle, so the legs join it without a kink.
    shackle.arcTo(QRectF(5, 2, 6, 6), 180, -180);
    shackle.lineTo(11, 7.5);
    p.setBrush(Qt::NoBrush);
    p.setPen(edgePen(QColor(96, 100, 110), 2.2));
    // The shackle is stroked twice, 2.2 wide in dark and then 0.9 in light, which leaves a dark
    // rim of 0.65 on either side. The body is painted later and hides the lower ends.
    p.drawPath(shackle);
    p.setPen(edgePen(QColor(200, 204, 212), 0.9));
    p.drawPath(shackle);
    p.setPen(edgePen(gold.edge));
    p.setBrush(vertical(7, 15, gold.light, gold.dark));
    p.drawRoundedRect(QRectF(3, 7.5, 10, 7.5), 1.5, 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(110, 66, 0));
    p.drawEllipse(QRectF(7, 9.5, 2, 2));
    p.drawRect(QRectF(7.6, 10.5, 0.8, 2.5));
}

void detailsIcon(QPainter &p)
{
    // A sheet of paper with a folded corner and lines of text, the info badge on top.
    QPainterPath sheet;
    sheet.moveTo(2.5, 0.5);
    sheet.lineTo(9.5, 0.5);
    sheet.lineTo(12.5, 3.5);
    sheet.lineTo(12.5, 15.5);
    sheet.lineTo(2.5, 15.5);
    sheet.closeSubpath();
    p.setPen(edgePen(QColor(120, 124, 132)));
    p.setBrush(vertical(0, 16, Qt::white, QColor(228, 232, 238)));
    p.drawPath(sheet);
    p.setBrush(QColor(210, 214, 222));
    QPainterPath fold;
    fold.moveTo(9.5, 0.5);
    fold.lineTo(9.5, 3.5);
    fold.lineTo(12.5, 3.5);
    // The path stays open on purpose: the fill closes it into a triangle, while the pen draws only
    // the two inner sides. The diagonal is already there as the edge of the sheet.
    p.drawPath(fold);
    p.setPen(edgePen(QColor(150, 158, 172), 0.8));
    // This gives lines at 5.5, 7.5 and 9.5; the badge is drawn afterwards and covers part of them.
    for (qreal y = 5.5; y < 11; y += 2)
        p.drawLine(QPointF(4.5, y), QPointF(10.5, y));
    p.save();
    // The shift comes before the scale so that it counts in full units. The info icon's 16 units
    // shrink to 8.96 and lie between 7 and 15.96, with its pens thinned alike.
    p.translate(7, 7);
    p.scale(0.56, 0.56);
    infoIcon(p);
    p.restore();
}

void launchIcon(QPainter &p)
{
    p.setPen(edgePen(QColor(100, 106, 116)));
    p.setBrush(vertical(3, 15, Qt::white, QColor(220, 224, 232)));
    p.drawRoundedRect(QRectF(1.5, 4.5, 10, 10), 1.5, 1.5);
    QPainterPath arrow;
    arrow.moveTo(6, 10);
    arrow.lineTo(13.5, 2.5);
    arrow.moveTo(9, 2.5);
    arrow.lineTo(13.5, 2.5);
    arrow.lineTo(13.5, 7);
    // The sheet's brush is still set and would fill the open arrowhead.
    p.setBrush(Qt::NoBrush);
    p.setPen(edgePen(blue.edge, 2.6));
    p.drawPath(arrow);
    p.setPen(edgePen(blue.light, 1.2));
    p.drawPath(arrow);
}

void windowIcon(QPainter &p)
{
    p.setPen(edgePen(QColor(90, 96, 106)));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(0.5, 2.5, 15, 11.5), 1.5, 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(vertical(3, 6, QColor(226, 228, 232), QColor(176, 180, 188)));
    // The bar and the pane below it start at x 1 and end at 15, just inside the outline, whose pen
    // covers 0 to 1 and 15 to 16. Wider rectangles would paint over the frame.
    p.drawRect(QRectF(1, 3, 14, 3));
    const QColor lights[] = { QColor(236, 90, 80), QColor(240, 190, 60), QColor(100, 196, 80) };
    for (int i = 0; i < 3; ++i) {
        p.setBrush(lights[i]);
        p.drawEllipse(QRectF(2 + i * 2.6, 3.6, 1.8, 1.8));
    }
    p.setBrush(vertical(6, 14, QColor(236, 243, 254), QColor(206, 220, 240)));
    p.drawRect(QRectF(1, 6, 14, 7.5));
}

void alertIcon(QPainter &p)
{
    QPainterPath triangle;
    triangle.moveTo(8, 1);
    triangle.lineTo(15.2, 14.5);
    triangle.lineTo(0.8, 14.5);
    triangle.closeSubpath();
    p.setPen(edgePen(gold.edge));
    p.setBrush(vertical(1, 15, gold.light, gold.dark));
    p.drawPath(triangle);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 40, 0));
    QPainterPath mark;
    // The mark tapers from 2 units at the top to 1 at the bottom, above a separate dot.
    mark.moveTo(7, 5.2);
    mark.lineTo(9, 5.2);
    mark.lineTo(8.5, 10.2);
    mark.lineTo(7.5, 10.2);
    mark.closeSubpath();
    p.drawPath(mark);
    p.drawEllipse(QRectF(7.1, 11.2, 1.8, 1.8));
}

void colorWheelIcon(QPainter &p)
{
    const QRectF r(1, 1, 14, 14);
    QConicalGradient hues(r.center(), 90);
    // Seven stops cover six hues, because the last, 360 % 360 = 0, repeats the red of the first
    // and closes the wheel without a seam.
    for (int i = 0; i <= 6; ++i)
        hues.setColorAt(i / 6.0, QColor::fromHsv((i * 60) % 360, 230, 255));
    p.setPen(edgePen(QColor(80, 80, 90)));
    p.setBrush(hues);
    p.drawEllipse(r);
    // White fades out from the centre to the rim, so the colours grow fuller outwards.
    QRadialGradient white(r.center(), 7);
    white.setColorAt(0, QColor(255, 255, 255, 255));
    white.setColorAt(1, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(white);
    p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
}

// A serif "A" over a row of colour swatches: fonts and colours.
void fontColorIcon(QPainter &p)
{
    const QColor swatches[] = { QColor(226, 64, 56), QColor(246, 170, 40), QColor(250, 222, 70), QColor(92, 182, 70),
        QColor(52, 130, 220), QColor(142, 84, 200) };
    // Six swatches, each 2.33 wide, run from 1 to 14.98 and so fill the row with an even margin.
    for (int i = 0; i < 6; ++i) {
        p.setPen(edgePen(swatches[i].darker(140), 0.5));
        p.setBrush(vertical(11, 15.5, swatches[i].lighter(125), swatches[i]));
        p.drawRoundedRect(QRectF(1 + i * 2.33, 11.5, 2.33, 4), 0.6, 0.6);
    }
    // Where this font is not installed Qt substitutes another, so the picture can differ from
    // machine to machine.
    QFont font(u"DejaVu Serif"_s);
    font.setBold(true);
    font.setPixelSize(13);
    QPainterPath letter;
    letter.addText(0, 0, font, u"A"_s);
    const QRectF box = letter.boundingRect();
    // The letter is laid out at the origin, measured and then moved, which centres it at x 8 with
    // its foot at 10.8 whatever the font's metrics. The swatches begin below, at 11.5.
    letter.translate(8 - box.center().x(), 10.8 - box.bottom());
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 60));
    p.drawPath(letter.translated(0, 0.6));
    p.setPen(edgePen(QColor(20, 24, 34), 0.4));
    p.setBrush(vertical(0, 11, QColor(90, 96, 110), QColor(20, 24, 34)));
    p.drawPath(letter);
}

// --- Rendering ----------------------------------------------------------------------------------

QImage render(int size, const Drawing &draw)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it has to be cleared before anything is blended onto
    // it.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // This maps the 16 drawing units to the wanted size: factor 1 for 16 pixels, 2 for 32.
    p.scale(size / 16.0, size / 16.0);
    draw(p);
    // The result has plain, not premultiplied, colours, so a half-covered edge pixel keeps its
    // full colour beside its alpha.
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Image on the left (opaque, colours kept under transparent pixels), mask on the right.
QImage strip(int size, const Drawing &draw)
{
    const QImage icon = render(size, draw);
    QImage out(size * 2, size, QImage::Format_RGB32);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const QRgb pixel = icon.pixel(x, y);
            const int alpha = qAlpha(pixel);
            // A pixel with alpha 64 keeps its full colour on the left and gets grey 255 - 64 = 191
            // on the right. A pixel with alpha 0 has no colour to keep and becomes white in both
            // halves.
            out.setPixel(x, y, alpha ? qRgb(qRed(pixel), qGreen(pixel), qBlue(pixel)) : qRgb(255, 255, 255));
            out.setPixel(size + x, y, qRgb(255 - alpha, 255 - alpha, 255 - alpha));
        }
    }
    return out;
}

QImage opaqueHalf(const QImage &strip)
{
    // A strip is twice as wide as high, so its height is also the side of the icon.
    return strip.copy(0, 0, strip.height(), strip.height());
}

QImage maskHalf(const QImage &strip)
{
    return strip.copy(strip.height(), 0, strip.height(), strip.height()).convertToFormat(QImage::Format_Grayscale8);
}

QImage gradientBand(int width, int height, const QGradientStops &stops, const QColor &bottomLine = {})
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 0, height);
    g.setStops(stops);
    p.fillRect(image.rect(), g);
    // The default colour is invalid and means that no line is wanted.
    if (bottomLine.isValid()) {
        p.setPen(bottomLine);
        // The line takes the last row of pixels, y 17 in a band 18 high, and replaces the gradient
        // there.
        p.drawLine(0, height - 1, width, height - 1);
    }
    return image;
}

// A groove across the window, fading out towards both ends; bulge adds a soft ridge in the middle.
QImage groove(int width, int height, bool bulge)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The ends use the same colour with alpha 0, so the line fades without a change of tint. At a
    // width of 490 it is at full strength from 58.8 to 431.2.
    auto fade = [width](const QColor &color) {
        QLinearGradient g(0, 0, width, 0);
        QColor clear = color;
        clear.setAlpha(0);
        g.setColorAt(0, clear);
        g.setColorAt(0.12, color);
        g.setColorAt(0.88, color);
        g.setColorAt(1, clear);
        return g;
    };
    const qreal mid = height / 2.0;
    if (bulge) {
        QRadialGradient glow(width / 2.0, mid, width / 2.0);
        glow.setColorAt(0, QColor(255, 255, 255, 150));
        glow.setColorAt(1, QColor(255, 255, 255, 0));
        p.setTransform(
            QTransform::fromScale(1, height / qreal(width)) * QTransform::fromTranslate(0, mid - mid * height / width));
        p.fillRect(QRectF(0, 0, width, width), glow);
        // The two lines below are placed in pixels and would be squashed by the transform of the
        // glow.
        p.resetTransform();
    }
    // A grey row directly above a white one reads as a groove. At a height of 12 they are rows 5
    // and 6.
    p.fillRect(QRectF(0, mid - 1, width, 1), fade(QColor(150, 150, 150)));
    p.fillRect(QRectF(0, mid, width, 1), fade(QColor(255, 255, 255)));
    p.end();
    QImage out(width, height, QImage::Format_RGB32);
    // The picture has no mask, so it is laid on solid grey, the same grey that tabPicture uses as
    // its ground.
    out.fill(QColor(236, 236, 236));
    QPainter o(&out);
    o.drawImage(0, 0, image);
    return out;
}

// The ends of a tab: an 8-pixel left edge at x 0 and a long right slope from x 9 on (36 × 19).
// The body in between is filled by the program itself; neighbouring tabs overlap on the slope.
QPainterPath tabOutline()
{
    // The path stays open along the bottom, so stroking it draws no base line. The top runs at y
    // 0.5, where a pen one unit wide fills exactly the first row of pixels.
    QPainterPath path;
    path.moveTo(0, 19);
    path.cubicTo(3.5, 19, 3.5, 18, 4, 14);
    path.lineTo(5, 4);
    path.cubicTo(5.4, 1, 6.6, 0.5, 9, 0.5);
    path.lineTo(17, 0.5);
    path.cubicTo(21, 0.5, 23, 1.5, 25, 5);
    path.lineTo(30, 15);
    path.cubicTo(31.5, 18, 33, 19, 36, 19);
    return path;
}

QImage tabPicture()
{
    QImage image(36, 19, QImage::Format_RGB32);
    image.fill(QColor(236, 236, 236));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRectF(0, 0, 36, 19), vertical(0, 19, QColor(246, 246, 246), QColor(236, 236, 236)));
    p.setBrush(Qt::NoBrush);
    p.setPen(edgePen(QColor(255, 255, 255), 1.0));
    // The white copy, shifted by 0.8 to the right and down, goes first. The grey outline then
    // covers part of it and leaves a light inner edge.
    p.drawPath(tabOutline().translated(0.8, 0.8));
    // The outline fades towards the top, where the tab's body (filled by the program) has none.
    p.setPen(QPen(QBrush(vertical(0, 19, QColor(196, 196, 196), QColor(118, 118, 118))), 1.0));
    p.drawPath(tabOutline());
    return image;
}

QImage tabMask()
{
    QImage image(36, 19, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape = tabOutline();
    // The mask needs a filled shape, so the outline is closed along the bottom from (36, 19) back
    // to (0, 19).
    shape.lineTo(0, 19);
    shape.closeSubpath();
    // The pen is as wide as the one in tabPicture; without it the outer half of the outline would
    // fall outside the mask.
    p.setPen(edgePen(Qt::black, 1.0));
    p.setBrush(Qt::black);
    p.drawPath(shape);
    p.end();
    return image.convertToFormat(QImage::Format_Grayscale8);
}

// The id and name form the file name, so changing either renames the output. make draws the
// picture anew at every call and keeps nothing between calls.
struct Picture {
    int id;
    const char *name;
    std::function<QImage()> make;
};

// Taking a plain function lets the table pass an icon by name; only icons that need an argument or
// another size call strip themselves.
QImage iconStrip(void (*draw)(QPainter &))
{
    return strip(16, draw);
}

// Positions run from 0 to 1 and must be given in rising order, as QGradient expects of its stops.
QGradientStops stops(std::initializer_list<std::pair<qreal, QColor>> list)
{
    QGradientStops result;
    for (const auto &stop : list)
        result.append({ stop.first, stop.second });
    return result;
}

// The entries hold functions, not images, so nothing is painted before main has set up the
// application. Entries 188 and 189 are the two halves of one drawing, and lock3 keeps its own
// alpha instead of a mask.
const Picture pictures[] = {
    { 168, "GoForwardsmall", [] { return strip(16, [](QPainter &p) { arrowIcon(p, true); }); } },
    { 169, "GoBacksmall", [] { return strip(16, [](QPainter &p) { arrowIcon(p, false); }); } },
    { 170, "FavorMark", [] { return iconStrip(favorIcon); } },
    { 171, "removeFolder", [] { return iconStrip(removeFolderIcon); } },
    { 172, "UpdateMark", [] { return iconStrip(updateIcon); } },
    { 173, "EditMark", [] { return iconStrip(infoIcon); } },
    { 174, "DeleteMark", [] { return iconStrip(deleteIcon); } },
    { 175, "AddMark", [] { return iconStrip(addIcon); } },
    { 176, "NewFoldersmall", [] { return iconStrip(newFolderIcon); } },
    { 177, "Cat_bar",
        [] {
            return gradientBand(16, 18,
                stops({ { 0, QColor(250, 250, 250) }, { 0.08, QColor(242, 242, 242) }, { 1, QColor(214, 214, 214) } }),
                QColor(166, 166, 166));
        } },
    { 178, "Main_BGradient",
        [] {
            return gradientBand(16, 330, stops({ { 0, QColor(236, 236, 236) }, { 1, QColor(206, 206, 206) } }));
        } },
    { 179, "Divider", [] { return groove(490, 12, false); } },
    { 180, "Main_TGradient",
        [] {
            return gradientBand(
                16, 30, stops({ { 0, QColor(200, 200, 200) }, { 1, QColor(172, 172, 172) } }), QColor(128, 128, 128));
        } },
    { 181, "Tabs_p", tabPicture },
    { 182, "Tabs_m", tabMask },
    { 183, "Divider_Buldge", [] { return groove(518, 6, true); } },
    { 184, "list_options", [] { return iconStrip(listOptionsIcon); } },
    { 186, "lock3", [] { return render(16, lockIcon); } },
    { 187, "BookmarkIcon", [] { return iconStrip(bookmarkIcon); } },
    { 188, "bookmark_collection_mask", [] { return maskHalf(iconStrip(collectionIcon)); } },
    { 189, "bookmark_collection", [] { return opaqueHalf(iconStrip(collectionIcon)); } },
    { 190, "BMDetails", [] { return iconStrip(detailsIcon); } },
    { 191, "launch", [] { return iconStrip(launchIcon); } },
    { 192, "Fontcolor", [] { return strip(32, fontColorIcon); } },
    { 193, "window", [] { return iconStrip(windowIcon); } },
    { 194, "TinyAlert", [] { return iconStrip(alertIcon); } },
    { 195, "color_wheel", [] { return iconStrip(colorWheelIcon); } },
};

// Reverses strip: the grey of the right half becomes alpha again, so a mask value of 191 gives 255
// - 191 = 64.
QImage composeStrip(const QImage &strip)
{
    const int size = strip.height();
    QImage image = strip.copy(0, 0, size, size).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const QRgb pixel = image.pixel(x, y);
            image.setPixel(
                x, y, qRgba(qRed(pixel), qGreen(pixel), qBlue(pixel), 255 - qGray(strip.pixel(size + x, y))));
        }
    return image;
}

void writeSheet(const QString &file)
{
    // A cell is 32 × 6 + 16 = 208 pixels wide and high, whatever the size of the icon in it.
    const int zoom = 6, cell = 32 * zoom + 16;
    QList<QImage> icons;
    for (const Picture &picture : pictures) {
        const QImage image = picture.make();
        // The shape decides how a picture is treated: twice as wide as high means a strip, and
        // square means ready to draw. Bands, grooves and tab pictures fit neither test and are
        // left out.
        if (image.width() == 2 * image.height() && image.height() <= 32)
            icons.append(composeStrip(image));
        else if (image.width() == image.height() && image.height() <= 32)
            icons.append(image);
    }
    // Three icons go in a row, each with a light and a dark cell. Adding 2 rounds the rows up, so
    // 20 icons need 7 rows and give a sheet of 1248 × 1456.
    QImage sheet(cell * 2 * 3, cell * ((icons.size() + 2) / 3), QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    for (int i = 0; i < icons.size(); ++i) {
        const QImage &icon = icons[i];
        for (int ground = 0; ground < 2; ++ground) {
            // Icon 4, counted from 0, stands in column 1 of row 1: its light cell begins at (416,
            // 208) and its dark one at (624, 208).
            const QPoint at((i % 3) * cell * 2 + ground * cell, (i / 3) * cell);
            p.fillRect(QRect(at, QSize(cell, cell)), ground ? QColor(60, 62, 66) : QColor(236, 236, 236));
            p.drawImage(at + QPoint(4, 4), icon);
            // The enlarged copy goes below the small one; for a 16-pixel icon it starts 28 pixels
            // down and measures 96. Without a smoothing hint, single pixels stay visible as
            // blocks.
            p.drawImage(QRect(at + QPoint(8, 12 + icon.height()), icon.size() * zoom), icon);
        }
    }
    p.end();
    sheet.save(file, "PNG");
}

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform plugin while the application object is built, so this has to come
    // first. It lets the tool run without a display and overrides a value set outside.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Drawing text needs this object. It also takes Qt's own options out of argc and argv, which
    // is why the arguments are counted only afterwards.
    QGuiApplication app(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: pellux_artwork <output folder> [<contact sheet>]\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // An existing folder counts as success, so the tool can run again over its earlier output.
    if (!out.mkpath(u"."_s)) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    for (const Picture &picture : pictures) {
        // The first entry becomes 168-GoForwardsmall.png.
        const QString file = out.filePath(u"%1-%2.png"_s.arg(picture.id).arg(QLatin1String(picture.name)));
        // The first failure ends the run with status 1; pictures written before it stay in the
        // folder.
        if (!picture.make().save(file, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    // The sheet draws the pictures afresh and does not read the files back. Its path is used as
    // given, not relative to the output folder.
    if (argc == 3)
        writeSheet(QString::fromLocal8Bit(argv[2]));
    return 0;
}
