/*
 * Measures how well the texts of a window stand out from what is painted behind them. The window
 * is painted with its texts and again with them taken away, and the pixels that differ between the
 * two pictures are the text. Item views and headers have no single text to remove, so their cells
 * are measured in the first picture alone. Between the two pictures sizes and positions are held,
 * and texts and size limits are put back before the results are worked out. Two palettes for
 * running such measurements follow at the end.
 */
#include "common/gui/TextContrast.h"

#include "app/ThemeColours.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include <functional>
#include <memory>

namespace vz::test {

namespace {

using ThemeColours::contrastRatio;

// Kept from the moment a text is taken away until both pictures exist and can be compared.
struct Element {
    QString name;
    QRect area; // in the window
};

QString describe(const QWidget* widget, const QString& text)
{
    // Falls back to the class name for widgets without an object name; the text is cut to 40
    // characters to keep a failure message readable.
    const QString name = widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                                        : widget->objectName();
    return name + QStringLiteral(" \"") + text.left(40) + QLatin1Char('"');
}

QRect visibleArea(const QWidget* widget, const QWidget& window)
{
    // The region leaves out what parents clip away, so pixels of neighbouring widgets don't get
    // counted for a text that is partly hidden. It is in the widget's own coordinates and has to
    // be mapped to the window's, which are those of the picture.
    const QRect visible = widget->visibleRegion().boundingRect();
    return QRect(widget->mapTo(&window, visible.topLeft()), visible.size());
}

// The text of a widget and how to take it away and give it back.
struct TextSlot {
    QString text;
    std::function<void(const QString&)> set;
};

// Gives nothing for widgets without a text of their own kind here. The setters hold a bare
// pointer, so a slot must not outlive its widget.
std::optional<TextSlot> textSlot(QWidget* widget)
{
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        return TextSlot {label->text(), [label](const QString& t) { label->setText(t); }};
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        return TextSlot {button->text(), [button](const QString& t) { button->setText(t); }};
    }
    if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        return TextSlot {group->title(), [group](const QString& t) { group->setTitle(t); }};
    }
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        return TextSlot {edit->text(), [edit](const QString& t) { edit->setText(t); }};
    }
    if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) {
        return TextSlot {memo->toPlainText(), [memo](const QString& t) { memo->setPlainText(t); }};
    }
    // An editable combo box shows its text in a line edit, which is a child widget and gets a slot
    // of its own. For the others the current item's text is blanked instead of the selection being
    // changed. With nothing selected the text is empty and the caller skips it before the index of
    // -1 is used.
    if (auto* combo = qobject_cast<QComboBox*>(widget); combo && !combo->isEditable()) {
        const int index = combo->currentIndex();
        return TextSlot {combo->currentText(), [combo, index](const QString& t) { combo->setItemText(index, t); }};
    }
    return std::nullopt;
}

bool measured(const QWidget* widget)
{
    // Also drops widgets that count as visible but are scrolled or clipped out of sight.
    return widget->isVisible() && widget->isEnabled() && !widget->visibleRegion().isEmpty();
}

// The worst contrast of the text colour against the ground under each text pixel.
TextContrast compareRenders(const QString& name, const QImage& with, const QImage& without, const QRect& area)
{
    TextContrast result {name, 0, 0};
    const QRect bounded = area & with.rect();
    // The first pass finds the text's colour: smoothed edges are blends of text and ground and
    // contrast less, so the changed pixel with the highest ratio to its own ground is taken. Black
    // text with grey edges on white gives black.
    QRgb text = 0;
    double best = 0;
    for (int y = bounded.top(); y <= bounded.bottom(); ++y) {
        for (int x = bounded.left(); x <= bounded.right(); ++x) {
            const QRgb a = with.pixel(x, y);
            const QRgb b = without.pixel(x, y);
            if (a == b) {
                continue;
            }
            ++result.pixels;
            const double ratio = contrastRatio(QColor(a), QColor(b));
            if (ratio > best) {
                best = ratio;
                text = a;
            }
        }
    }
    // A text that changed no pixel keeps a ratio of 0, so it shows up as unreadable instead of
    // getting the starting value below.
    if (result.pixels == 0) {
        return result;
    }
    // The second pass holds that one colour against the ground under each changed pixel and keeps
    // the lowest ratio. 21 is the WCAG ratio of black on white, the highest there is, so the
    // minimum can start from it. Black text that runs from white onto mid-grey 0x808080 ends at
    // about 5.3.
    result.ratio = 21;
    for (int y = bounded.top(); y <= bounded.bottom(); ++y) {
        for (int x = bounded.left(); x <= bounded.right(); ++x) {
            const QRgb b = without.pixel(x, y);
            if (with.pixel(x, y) != b) {
                result.ratio = std::min(result.ratio, contrastRatio(QColor(text), QColor(b)));
            }
        }
    }
    return result;
}

// A cell's ground is its most frequent colour; its text the pixel that
// contrasts most with it.
TextContrast measureCell(const QString& name, const QImage& image, const QRect& area)
{
    TextContrast result {name, 0, 0};
    const QRect bounded = area & image.rect();
    QHash<QRgb, int> counts;
    for (int y = bounded.top(); y <= bounded.bottom(); ++y) {
        for (int x = bounded.left(); x <= bounded.right(); ++x) {
            ++counts[image.pixel(x, y)];
        }
    }
    QRgb ground = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            ground = it.key();
        }
    }
    // In a cell of 100 pixels with 80 white, 15 black and 5 grey, white is the ground, 20 pixels
    // count as text and black sets the ratio at 21. A cell of one colour leaves both values at 0.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.key() != ground) {
            result.pixels += it.value();
            result.ratio = std::max(result.ratio, contrastRatio(QColor(it.key()), QColor(ground)));
        }
    }
    return result;
}

void measureItemView(
    QAbstractItemView* view, const QWidget& window, const QImage& image, std::vector<TextContrast>& results)
{
    const QAbstractItemModel* model = view->model();
    if (!model || !view->isEnabled()) {
        return;
    }
    QWidget* viewport = view->viewport();
    const QRect shown = viewport->visibleRegion().boundingRect();
    // A std::function because the lambda has to call itself by name, which it does through the
    // reference it captures.
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int row = 0; row < model->rowCount(parent); ++row) {
            for (int column = 0; column < model->columnCount(parent); ++column) {
                const QModelIndex index = model->index(row, column, parent);
                const QString text = index.data(Qt::DisplayRole).toString();
                // Both rectangles are in viewport coordinates. Cells scrolled out of sight come
                // out empty and are skipped, and a cell partly in sight is measured on its visible
                // part.
                const QRect cell = view->visualRect(index) & shown;
                if (text.trimmed().isEmpty() || cell.isEmpty()) {
                    continue;
                }
                const QRect area(viewport->mapTo(&window, cell.topLeft()), cell.size());
                results.push_back(measureCell(describe(view, text), image, area));
            }
            // Children hang from the row's first column. They are walked even if the row's own
            // cells were skipped, because a parent may be scrolled away while its children are
            // still in view.
            const QModelIndex first = model->index(row, 0, parent);
            if (model->hasChildren(first)) {
                walk(first);
            }
        }
    };
    walk(QModelIndex());
}

void measureHeader(QHeaderView* header, const QWidget& window, const QImage& image, std::vector<TextContrast>& results)
{
    const QAbstractItemModel* model = header->model();
    if (!model || !measured(header)) {
        return;
    }
    const int count = header->count();
    for (int section = 0; section < count; ++section) {
        const QString text = model->headerData(section, header->orientation(), Qt::DisplayRole).toString();
        if (header->isSectionHidden(section) || text.trimmed().isEmpty()) {
            continue;
        }
        // Already takes the header's scrolling into account, so it can be negative for a section
        // that begins left of or above the viewport.
        const int position = header->sectionViewportPosition(section);
        const QRect cell = header->orientation() == Qt::Horizontal
            ? QRect(position, 0, header->sectionSize(section), header->height())
            : QRect(0, position, header->width(), header->sectionSize(section));
        // One pixel less on each side keeps the lines between sections from counting as text: a
        // section at x 100, 80 wide and 20 high, is measured from (101, 1) over 78 by 18.
        const QRect visible = cell.adjusted(1, 1, -1, -1) & header->viewport()->rect();
        results.push_back(measureCell(describe(header, text), image,
            QRect(header->viewport()->mapTo(&window, visible.topLeft()), visible.size())));
    }
}

} // namespace

std::vector<TextContrast> measureTextContrast(QWidget& window, QImage* painted)
{
    if (QWidget* focused = QApplication::focusWidget()) {
        focused->clearFocus(); // no focus frame or cursor that comes and goes with a text
    }
    // Listed once; the loops below match widgets and geometries by index, so the list must stay as
    // it is.
    const QList<QWidget*> widgets = window.findChildren<QWidget*>();
    // The same opaque format for both pictures makes their pixels directly comparable. Widget
    // coordinates are used as pixel positions, which fits a device pixel ratio of 1.
    const QImage with = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (painted) {
        *painted = with;
    }
    std::vector<TextContrast> results;

    // Sizes held, so taking a text away moves nothing.
    struct Held {
        QWidget* widget;
        QSize minimum;
        QSize maximum;
    };
    // setFixedSize() overwrites both the minimum and the maximum, so both are remembered for the
    // way back.
    std::vector<Held> held;
    for (QWidget* widget : widgets) {
        held.push_back({widget, widget->minimumSize(), widget->maximumSize()});
        widget->setFixedSize(widget->size());
    }
    std::vector<QRect> geometries;
    for (QWidget* widget : widgets) {
        geometries.push_back(widget->geometry());
    }
    std::vector<Element> elements;
    std::vector<std::function<void()>> restore;
    for (QWidget* widget : widgets) {
        // The direct children of an item view, such as its viewport and headers, are left to the
        // last loop.
        if (!measured(widget) || qobject_cast<QAbstractItemView*>(widget->parentWidget())) {
            continue;
        }
        std::optional<TextSlot> slot = textSlot(widget);
        if (!slot || slot->text.trimmed().isEmpty()) {
            continue;
        }
        // Name and area are taken while the text is still there.
        elements.push_back({describe(widget, slot->text), visibleArea(widget, window)});
        slot->set(QString());
        // Holds its own copy of the slot, old text included, as the local one ends with this pass
        // of the loop.
        restore.push_back([slot = *slot] { slot.set(slot.text); });
    }
    // A group box without its title lays its contents out anew at once; put them back.
    for (qsizetype i = 0; i < widgets.size(); ++i) {
        widgets.at(i)->setGeometry(geometries.at(std::size_t(i)));
    }
    const QImage without = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // A widget that still moved changes pixels that aren't text, which would spoil the comparison.
    // It is reported with a ratio of 0, so a test that asks for a minimum ratio fails and names
    // it.
    for (qsizetype i = 0; i < widgets.size(); ++i) {
        if (widgets.at(i)->geometry() != geometries.at(std::size_t(i))) {
            results.push_back({describe(widgets.at(i), QStringLiteral("moved when the texts were taken away")), 0, 0});
        }
    }
    // Texts go back while the sizes are still held, and only then are the limits restored, so no
    // layout gets to work with empty texts and free sizes.
    for (const auto& put : restore) {
        put();
    }
    for (const Held& h : held) {
        h.widget->setMinimumSize(h.minimum);
        h.widget->setMaximumSize(h.maximum);
    }
    for (const Element& element : elements) {
        results.push_back(compareRenders(element.name, with, without, element.area));
    }
    // Cell positions come from the live views but colours from the first picture, so this has to
    // follow the restoring above.
    for (QWidget* widget : widgets) {
        if (auto* view = qobject_cast<QAbstractItemView*>(widget); view && measured(view)) {
            // A header is an item view too, so it has to be recognised first; it is in the widget
            // list on its own beside the view it belongs to.
            if (auto* header = qobject_cast<QHeaderView*>(view)) {
                measureHeader(header, window, with, results);
            } else {
                measureItemView(view, window, with, results);
            }
        }
    }
    return results;
}

QPalette lightPalette()
{
    // The caller owns a style made by the factory. The palette is returned by value and outlives
    // it.
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    return fusion->standardPalette();
}

QPalette darkPalette()
{
    QPalette p;
    const QColor window(0x2d, 0x2d, 0x30);
    const QColor base(0x1e, 0x1e, 0x1e);
    const QColor text(0xee, 0xee, 0xee);
    const QColor button(0x3c, 0x3c, 0x40);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, window);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(0xa0, 0xa0, 0xa0));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::red);
    // The bevel shades are derived from the button colour, so they keep their order if it changes.
    // Its brightest channel is 64, which gives 96 for Light, 80 for Midlight, and about 53 for Mid
    // and 43 for Dark.
    p.setColor(QPalette::Light, button.lighter(150));
    p.setColor(QPalette::Midlight, button.lighter(125));
    p.setColor(QPalette::Mid, button.darker(120));
    p.setColor(QPalette::Dark, button.darker(150));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Highlight, QColor(0x26, 0x4f, 0x78));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0x8f, 0xc1, 0xff));
    const QColor disabled(0x80, 0x80, 0x80);
    // Has to come after the calls above: setColor() without a group sets the colour for all
    // groups, Disabled included, and would overwrite these.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, disabled);
    }
    return p;
}

} // namespace vz::test
