#pragma once

#include <QGroupBox>
#include <QList>

class QButtonGroup;
class QRadioButton;

namespace vz {

// A framed group of exclusive radio buttons selected by index, stacked top down.
class RadioGroup : public QGroupBox {
    Q_OBJECT

public:
    RadioGroup(const QString& caption, const QStringList& items, QWidget* parent = nullptr);

    int itemIndex() const; // -1 when none is selected
    void setItemIndex(int index); // an index outside the items clears the selection

    QRadioButton* button(int index) const { return m_buttons.at(index); }
    int count() const { return static_cast<int>(m_buttons.size()); }

private:
    void updateTabStops();

    QButtonGroup* m_group;
    QList<QRadioButton*> m_buttons;
};

} // namespace vz
