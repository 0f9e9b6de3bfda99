#pragma once

#include <QString>

class QLabel;

namespace vz {

// An error text beside its stop sign. The room it has is fixed by the page, so a long text (a trust refusal
// names a key and a version) grows the label upwards into the free rows above it, top-aligned so its first
// line is always read; what still does not fit stays whole in the tooltip and the accessible description.
class ErrorTextFit {
public:
    // `label` and `icon` as laid out for a short text; the label may grow up to `roomTop` (a y of their parent)
    // while its bottom stays where it is.
    ErrorTextFit(QLabel* label, QLabel* icon, int roomTop);

    // Shows `text` (or hides both when `show` is false). `roomTop` may move down when a control above appears.
    void show(bool show, const QString& text, int roomTop);
    void show(bool show, const QString& text) { this->show(show, text, m_roomTop); }

private:
    QLabel* m_label;
    QLabel* m_icon;
    int m_roomTop;
    int m_bottom;
    int m_shortHeight;
    int m_iconOffset;
};

} // namespace vz
